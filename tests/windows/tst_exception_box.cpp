// The box for exceptions that escape an event handler, and the application
// title that message boxes carry.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>
#include <utility>

#include "startup/application_title.h"
#include "startup/exception_box.h"
#include "startup/handler_guard.h"

class ExceptionBoxTest : public QObject {
    Q_OBJECT

private slots:
    void applicationTitleFromPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("build output") << "build/sitback"
                                      << "sitback";
        QTest::newRow("mixed case, extension") << "/usr/bin/SitBack.exe"
                                               << "Sitback";
        QTest::newRow("cut at the first full stop") << "a.b.c"
                                                    << "a";
        QTest::newRow("leading full stop") << "/tmp/.hidden"
                                           << "";
        QTest::newRow("no folder") << "TOOL"
                                   << "Tool";
        QTest::newRow("first character kept as it is") << "/opt/xRay"
                                                       << "xray";
    }
    void applicationTitleFromPath() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(startup::applicationTitleFromPath(path), title);
    }

    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty stays empty") << ""
                                           << "";
        QTest::newRow("letter gets a stop") << "Out of memory"
                                            << "Out of memory.";
        QTest::newRow("already a stop") << "Done."
                                        << "Done.";
        QTest::newRow("question mark sorts after") << "Why?"
                                                   << "Why?.";
        QTest::newRow("comma sorts before") << "a,"
                                            << "a,";
        QTest::newRow("exclamation sorts before") << "Stop!"
                                                  << "Stop!";
        QTest::newRow("hangul sorts after") << QStringLiteral("오류") << QStringLiteral("오류.");
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(startup::exceptionBoxText(message), text);
    }

    // Two timers whose handlers fail on every tick. While the box for the
    // first failure is open, the other timer's ticks still run their handler
    // but open no second box; after the box is closed both timers go on, and
    // the next failure shows a box again. Each tick is delivered by hand, so
    // nothing depends on how fast the machine is.
    void failingHandlersShowOneBoxAndTimersGoOn_data() {
        QTest::addColumn<bool>("standardException");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("std::exception") << true << "Tick failed.";
        QTest::newRow("anything else") << false << "Unknown error.";
    }
    void failingHandlersShowOneBoxAndTimersGoOn() {
        QFETCH(bool, standardException);
        QFETCH(QString, expectedText);

        int samplingRuns = 0, countdownRuns = 0;
        QTimer sampling, countdown;
        for (auto [timer, runs] :
             {std::pair{&sampling, &samplingRuns}, {&countdown, &countdownRuns}}) {
            connect(timer, &QTimer::timeout, this, [&, runs = runs] {
                startup::runGuarded([&] {
                    ++*runs;
                    if (standardException) throw std::runtime_error("Tick failed");
                    throw 42;
                });
            });
            timer->start(kNeverByItself);
        }

        // The user, once the first box is up: three countdown ticks go by,
        // then OK.
        struct {
            QString text, title;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
            int countdownRunsWhileOpen = -1;
            int boxesOpen = 0;
        } seen;
        QTimer::singleShot(0, this, [&] {
            QMessageBox* box = openBox();
            if (!box) return;
            seen.text = box->text();
            seen.title = box->windowTitle();
            seen.icon = box->icon();
            seen.buttons = box->standardButtons();
            for (int i = 0; i < 3; ++i) tick(countdown);
            seen.countdownRunsWhileOpen = countdownRuns;
            seen.boxesOpen = visibleBoxes();
            box->button(QMessageBox::Ok)->click();
        });
        tick(sampling);  // returns once the box it opens is answered

        QCOMPARE(samplingRuns, 1);
        QCOMPARE(seen.text, expectedText);
        QCOMPARE(seen.title, startup::applicationTitle());
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen.countdownRunsWhileOpen, 3);
        QCOMPARE(seen.boxesOpen, 1);
        QVERIFY(!startup::exceptionBoxOpen());
        QVERIFY(sampling.isActive());
        QVERIFY(countdown.isActive());

        // The next failure starts afresh: a box again.
        bool secondBox = false;
        QTimer::singleShot(0, this, [&] {
            if (QMessageBox* box = openBox()) {
                secondBox = true;
                box->button(QMessageBox::Ok)->click();
            }
        });
        tick(countdown);
        QVERIFY(secondBox);
        QCOMPARE(countdownRuns, 4);
        QVERIFY(!startup::exceptionBoxOpen());
    }

    // However the box is closed, the next failure gets a box of its own.
    void nextBoxAfterAnyClose_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK button") << "ok";
        QTest::newRow("Escape key") << "escape";
        QTest::newRow("window system's close") << "close";
    }
    void nextBoxAfterAnyClose() {
        QFETCH(QString, how);
        int boxes = 0, closedAsAsked = 0;
        auto answerWhenOpen = [&] {
            QTimer::singleShot(0, this, [&] {
                QMessageBox* box = openBox();
                if (!box) return;
                ++boxes;
                if (how == QLatin1String("escape")) {
                    QTest::keyClick(box, Qt::Key_Escape);
                } else if (how == QLatin1String("close")) {
                    box->close();
                } else {
                    box->button(QMessageBox::Ok)->click();
                }
                closedAsAsked += !box->isVisible();
                // Whatever did not close it, OK does: the test must not hang.
                if (box->isVisible()) box->button(QMessageBox::Ok)->click();
            });
        };
        for (int failure = 1; failure <= 2; ++failure) {
            answerWhenOpen();
            startup::runGuarded([] { throw std::runtime_error("Failed"); });
            QVERIFY(!startup::exceptionBoxOpen());
            QCOMPARE(boxes, failure);
            QCOMPARE(closedAsAsked, failure);
        }
    }

private:
    // A timer interval that never runs out during a test: ticks come from tick().
    static constexpr int kNeverByItself = 24 * 60 * 60 * 1000;

    // Delivers one tick of a running timer now, as the event loop would.
    static void tick(QTimer& timer) {
        QTimerEvent event(timer.timerId());
        QCoreApplication::sendEvent(&timer, &event);
    }

    static QMessageBox* openBox() {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    }

    static int visibleBoxes() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += qobject_cast<QMessageBox*>(widget) && widget->isVisible();
        }
        return count;
    }
};

QTEST_MAIN(ExceptionBoxTest)
#include "tst_exception_box.moc"
