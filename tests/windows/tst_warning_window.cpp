// The warning window on its own: countdown, self-hiding, closing, its keys.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "support/forms_fixture.h"
#include "windows/Unit2.h"

class WarningWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { makeWarning(form); }
    void cleanup() {
        Form2 = nullptr;
        form.reset();
    }

    void designValues() {
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(form->Timer1->interval(), 1000);
        // Window lists name it by the program.
        QCOMPARE(form->windowTitle(), QStringLiteral("sitback 경고"));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(form->Label1->geometry(), QRect(344, 312, 177, 13));
        QCOMPARE(form->Label1->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
        QCOMPARE(form->Label1->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::black));
    }

    // Shown: 3, then one tick a second reads 2, 1, 0; the fourth tick hides
    // the window, stops the timer and leaves 3 for the next showing.
    void countsDownAndHides() {
        form->show();
        form->Timer1->start();
        QCOMPARE(Countdown, 3);
        QVERIFY(form->isWindow() && form->windowState() & Qt::WindowFullScreen);

        const QStringList expected = {
            QStringLiteral("2초후에 원래대로 돌아옵니다."),
            QStringLiteral("1초후에 원래대로 돌아옵니다."),
            QStringLiteral("0초후에 원래대로 돌아옵니다."),
        };
        for (const QString& text : expected) {
            form->Timer1Timer();
            QCOMPARE(form->Label1->text(), text);
            QVERIFY(form->isVisible());
        }
        form->Timer1Timer();
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(Countdown, 3);
        QCOMPARE(form->Label1->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
    }

    // Showing a window that is already visible is not a new showing.
    void showingAgainWhileVisibleKeepsCountdown() {
        form->show();
        form->Timer1Timer();
        form->Timer1Timer();
        QCOMPARE(Countdown, 1);
        form->show();
        form->raise();
        QCOMPARE(Countdown, 1);
    }

    // The window system's close only hides it; the running timer goes on and
    // its tick at 0 still resets the countdown as usual.
    void closeOnlyHides() {
        form->show();
        form->Timer1->start();
        form->Timer1Timer();
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(Countdown, 2);

        form->Timer1Timer();
        form->Timer1Timer();
        QCOMPARE(Countdown, 0);
        form->Timer1Timer();
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(Countdown, 3);
    }

    // The real timer drives the same countdown, once a second and never
    // early (a coarse timer may fire 5 % early). Its tick is delivered by
    // hand, as the event loop would deliver it.
    void timerDrivesCountdown() {
        form->show();
        form->Timer1->start();
        QCOMPARE(form->Timer1->timerType(), Qt::PreciseTimer);
        QTimerEvent tick(form->Timer1->timerId());
        QCoreApplication::sendEvent(form->Timer1, &tick);
        QCOMPARE(Countdown, 2);
        QCOMPARE(form->Label1->text(), QStringLiteral("2초후에 원래대로 돌아옵니다."));
        QVERIFY(form->isVisible());
    }

    // Every showing, not only the first, is a full-screen (panels covered
    // too), frameless, stay-on-top window over its whole screen with a
    // fresh countdown, even when it is shown again right after it hid
    // itself; each showing gets a native window of its own.
    void everyShowingIsFullScreenOnTop() {
        WId previous = 0;
        for (int showing = 1; showing <= 3; ++showing) {
            form->show();
            form->Timer1->start();
            QCOMPARE(Countdown, 3);
            QWindow* window = form->windowHandle();
            QVERIFY(window);
            QVERIFY(window->windowStates() & Qt::WindowFullScreen);
            QCOMPARE(form->geometry(), form->screen()->geometry());
            QVERIFY(window->flags() & Qt::FramelessWindowHint);
            QVERIFY(window->flags() & Qt::WindowStaysOnTopHint);
            QVERIFY(form->winId() != previous);
            previous = form->winId();
            for (int tick = 0; tick < 4; ++tick) form->Timer1Timer();
            QVERIFY(!form->isVisible());
        }
    }

    // A line under the countdown names the keys; it is not green, so the
    // countdown stays the one green text.
    void keysLine() {
        auto* keys = form->findChild<QLabel*>(QStringLiteral("Label2"));
        QVERIFY(keys);
        QVERIFY(keys->text().contains(QStringLiteral("Esc")));
        QVERIFY(keys->text().contains(QStringLiteral("Ctrl+Q")));
        QVERIFY(keys->palette().color(QPalette::WindowText) != QColor(0, 255, 0));
        QVERIFY(keys->geometry().top() >= form->Label1->geometry().bottom());
    }

    // While the warning shows, Esc asks for a pause and Ctrl+Q for the end;
    // the warning itself stays until what was asked for happens.
    void keysAskForPauseOrQuit_data() { addWarningKeyRows(); }
    void keysAskForPauseOrQuit() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pause);
        // By name, so that a warning without these signals fails here.
        QSignalSpy pauses(form.get(), SIGNAL(pauseRequested()));
        QSignalSpy quits(form.get(), SIGNAL(quitRequested()));
        QVERIFY(pauses.isValid());
        QVERIFY(quits.isValid());
        form->show();
        form->Timer1->start();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        QTest::keyClick(form.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pauses.count(), pause ? 1 : 0);
        QCOMPARE(quits.count(), pause ? 0 : 1);
        QVERIFY(form->isVisible());
    }

    // With no pause to ask for (nothing connected), Esc still gets the
    // person out: it ends the showing as the countdown's last tick would.
    void escapeWithoutPauseEndsTheShowing() {
        form->show();
        form->Timer1->start();
        form->Timer1Timer();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(!form->Timer1->isActive());
        QCOMPARE(Countdown, 3);
        QCOMPARE(form->Label1->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
    }

private:
    std::unique_ptr<TForm2> form;
};

QTEST_MAIN(WarningWindowTest)
#include "tst_warning_window.moc"
