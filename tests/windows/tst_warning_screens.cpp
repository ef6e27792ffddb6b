// The warning on every screen, on two screens of different sizes (the
// offscreen platform, configured by two_screens.json).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "support/forms_fixture.h"
#include "windows/Unit2.h"
#include "windows/warning_screens.h"

class WarningScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm2> form;
    std::unique_ptr<WarningScreens> screens;

    QLabel* labelOf(QWidget* window) {
        return window->findChild<QLabel*>(QStringLiteral("Label1"));
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    void init() {
        form = std::make_unique<TForm2>();
        Form2 = form.get();
        Countdown = 0;
        screens = std::make_unique<WarningScreens>(*form);
    }
    void cleanup() {
        screens.reset();
        Form2 = nullptr;
        form.reset();
    }

    // One more window, on the other screen, covering it: black, frameless,
    // on top, with the warning's text centred on that screen.
    void coversTheOtherScreen() {
        QCOMPARE(screens->windows().size(), std::size_t{1});
        QWidget* other = screens->windows().front();
        QScreen* right = QGuiApplication::screens().at(1);
        QVERIFY(!other->isVisible());

        form->show();
        form->Timer1->start();
        QVERIFY(other->isVisible());
        QCOMPARE(other->screen(), right);
        QCOMPARE(other->geometry(), right->geometry());
        QVERIFY(other->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(other->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(other->palette().color(QPalette::Window), QColor(Qt::black));
        QLabel* label = labelOf(other);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
        QCOMPARE(label->pos(), QPoint(1024 / 2 - 177 / 2, 600 / 2 - 13 / 2));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QVERIFY(other->windowHandle()->windowStates() & Qt::WindowFullScreen);
        // The line of keys under the countdown, centred on that screen too.
        auto* keys = other->findChild<QLabel*>(QStringLiteral("Label2"));
        QVERIFY(keys);
        // The keys centred under the countdown's text, which starts at
        // its box's left edge: one axis for both lines.
        QCOMPARE(keys->x() + keys->width() / 2, textAxis(*label));
        QVERIFY(keys->y() > label->geometry().bottom());
    }

    // The keys work on the other screen's window too: a person looking at
    // that screen may have clicked it.
    void keysOnTheOtherScreen_data() { addWarningKeyRows(); }
    void keysOnTheOtherScreen() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pause);
        QSignalSpy pauses(form.get(), SIGNAL(pauseRequested()));
        QSignalSpy quits(form.get(), SIGNAL(quitRequested()));
        QVERIFY(pauses.isValid());
        QVERIFY(quits.isValid());
        form->show();
        form->Timer1->start();
        QWidget* other = screens->windows().front();
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other));

        QTest::keyClick(other, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pauses.count(), pause ? 1 : 0);
        QCOMPARE(quits.count(), pause ? 0 : 1);
    }

    // The countdown runs on every screen together, and they all go with it.
    void countsDownTogetherAndHides() {
        form->show();
        form->Timer1->start();
        QWidget* other = screens->windows().front();
        for (const char* text : {"2", "1", "0"}) {
            QVERIFY(QMetaObject::invokeMethod(form->Timer1, "timeout"));
            QCOMPARE(labelOf(other)->text(),
                     QString::fromLatin1(text) + QStringLiteral("초후에 원래대로 돌아옵니다."));
            QVERIFY(other->isVisible());
        }
        QVERIFY(QMetaObject::invokeMethod(form->Timer1, "timeout"));
        QVERIFY(!form->isVisible());
        QVERIFY(!other->isVisible());

        // The next showing brings it back with a fresh countdown.
        form->show();
        QVERIFY(other->isVisible());
        QCOMPARE(labelOf(other)->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
    }

    void closedWarningTakesTheOthersAlong() {
        form->show();
        QWidget* other = screens->windows().front();
        QVERIFY(other->isVisible());
        form->close();
        QVERIFY(!other->isVisible());
    }
};

QTEST_MAIN(WarningScreensTest)
#include "tst_warning_screens.moc"
