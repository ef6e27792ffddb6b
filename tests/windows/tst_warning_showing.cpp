// The warning as the sampling tick shows it, on two screens of different
// sizes (the offscreen platform, configured by two_screens.json): it covers
// the screen it is on with its message centred there, and raising it again
// on every too-close tick takes the keyboard, which it gives back when it
// hides.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

#include "support/forms_fixture.h"
#include "support/still_frames.h"
#include "support/test_sources.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

class WarningShowingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<judges::JudgeInUse> judgeInUse;
    std::unique_ptr<TForm1> form1;

    // The main window on a picture of someone far too close, and the
    // warning its ticks raise; from then on the ticks are run by hand.
    void startTooClose() {
        const QString path = dir.filePath(QStringLiteral("near.png"));
        QVERIFY(stillFrame(QRect(0, 0, 162, 122)).save(path));
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judgeInUse, capture::CameraChoice{0, stillSource(path)});
        Form1 = form1.get();
        form1->showOnceConnected();
        QTRY_VERIFY_WITH_TIMEOUT(form2->isVisible(), 10000);
        form1->Timer1->stop();
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(dir.isValid());
    }

    void init() { makeWarning(form2); }
    void cleanup() {
        releaseForms(form1, form2);
        judgeInUse.reset();
    }

    // On either screen the warning covers that whole screen in the
    // full-screen state, and its countdown is centred there by the
    // integer halves of that screen's size; the keys line sits under it.
    void centredOnTheScreenItCovers_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QPoint>("labelAt");
        QTest::newRow("left, 1280 x 800, primary")
            << 0 << QPoint(1280 / 2 - 177 / 2, 800 / 2 - 13 / 2);
        QTest::newRow("right, 1024 x 600") << 1 << QPoint(1024 / 2 - 177 / 2, 600 / 2 - 13 / 2);
    }
    void centredOnTheScreenItCovers() {
        QFETCH(int, screen);
        QFETCH(QPoint, labelAt);
        QScreen* covered = QGuiApplication::screens().at(screen);
        form2->setScreen(covered);
        startTooClose();

        for (int showing = 1; showing <= 2; ++showing) {
            QCOMPARE(form2->screen(), covered);
            QCOMPARE(form2->geometry(), covered->geometry());
            QVERIFY(form2->windowHandle()->windowStates() & Qt::WindowFullScreen);
            QCOMPARE(form2->Label1->pos(), labelAt);
            QCOMPARE(form2->Label1->size(), QSize(177, 13));
            auto* keys = form2->findChild<QLabel*>(QStringLiteral("Label2"));
            QVERIFY(keys);
            // The keys centred under the countdown's text, which starts at
            // its box's left edge: one axis for both lines.
            QCOMPARE(keys->x() + keys->width() / 2, textAxis(*form2->Label1));
            QVERIFY(keys->y() > form2->Label1->geometry().bottom());

            // To the end of the countdown, and the next tick shows it again.
            for (int tick = 0; tick < 4; ++tick) form2->Timer1Timer();
            QVERIFY(!form2->isVisible());
            form1->Timer1Timer();
            QVERIFY(form2->isVisible());
        }
    }

    // Re-raised by every too-close tick, the warning takes the keyboard from
    // whatever of ours is open, so that its keys always work: a menu
    // closes; a message box, the main window or another window of ours
    // gives it up, and has it again once the warning hides. Only a box
    // modal to the whole program (which blocks the warning's input) keeps
    // it.
    void reRaisingTakesTheKeyboard_data() {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("box modal to the program") << QStringLiteral("modal box") << true;
        QTest::newRow("box modal to the main window") << QStringLiteral("window box") << false;
        QTest::newRow("box not modal") << QStringLiteral("box") << false;
        QTest::newRow("window of ours") << QStringLiteral("window") << false;
        QTest::newRow("menu") << QStringLiteral("menu") << false;
        QTest::newRow("main window") << QStringLiteral("main window") << false;
    }
    void reRaisingTakesTheKeyboard() {
        QFETCH(QString, other);
        QFETCH(bool, keeps);
        startTooClose();

        QMessageBox box(QMessageBox::Critical, QStringLiteral("sitback"),
                        QStringLiteral("Something went wrong."), QMessageBox::Ok, form1.get());
        QWidget window;
        QMenu menu;
        menu.addAction(QStringLiteral("15분 동안 일시 정지"));
        QWidget* inUse = form1.get();
        if (other == QStringLiteral("menu")) {
            menu.popup(QPoint(100, 100));
            QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(&menu));
        } else {
            if (other.contains(QStringLiteral("box"))) inUse = &box;
            if (other == QStringLiteral("window")) inUse = &window;
            if (other == QStringLiteral("modal box")) box.setWindowModality(Qt::ApplicationModal);
            if (other == QStringLiteral("window box")) box.setWindowModality(Qt::WindowModal);
            if (other == QStringLiteral("box")) box.setModal(false);
            inUse->show();
            inUse->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(inUse));
        }

        for (int tick = 0; tick < 3; ++tick) {
            form1->Timer1Timer();
            QVERIFY(form2->isVisible());
            // Whatever activation the tick asked for has happened now.
            QCoreApplication::processEvents();
        }
        QVERIFY(!menu.isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        if (keeps) {
            QCOMPARE(QApplication::activeWindow(), inUse);
        } else {
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(form2.get()));
            // Gone, the warning gives the keyboard back (a menu is closed).
            form2->Dismiss();
            QVERIFY(!form2->isVisible());
            if (other != QStringLiteral("menu")) {
                QTRY_COMPARE(QApplication::activeWindow(), inUse);
                QVERIFY(inUse->isVisible());
            }
        }
        box.close();
    }
};

QTEST_MAIN(WarningShowingTest)
#include "tst_warning_showing.moc"
