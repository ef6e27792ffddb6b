// The box for exceptions that escape an event handler, and the application
// title that message boxes carry.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

#include "application_title.h"
#include "exception_box.h"
#include "handler_guard.h"

// Checks how a path becomes an application title, how an exception's message becomes box text, and
// how the box behaves while timers keep failing. Qt Test runs each slot once per row of its _data
// partner, fetching the columns by name. The last test needs a live event loop: two timers throw
// inside the guard while a third inspects the first box and dismisses each one, and the results
// are compared after the timers have stopped.
class ExceptionBoxTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fit one rule: take the last path component, cut it at its first full stop, then
    // capitalise the first letter and lower the rest. So "SitBack.exe" gives "Sitback", and
    // ".hidden" is cut at position 0, leaving nothing.
    void applicationTitleFromPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("build output") << "build/sitback"
                                      << "Sitback";
        QTest::newRow("mixed case, extension") << "/usr/bin/SitBack.exe"
                                               << "Sitback";
        QTest::newRow("cut at the first full stop") << "a.b.c"
                                                    << "A";
        QTest::newRow("leading full stop") << "/tmp/.hidden"
                                           << "";
        QTest::newRow("no folder") << "TOOL"
                                   << "Tool";
    }
    void applicationTitleFromPath() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // The leading :: is needed: this slot has the same name and would hide the global
        // function.
        QCOMPARE(::applicationTitleFromPath(path), title);
    }

    // The expected texts fit a comparison of the last character's code with that of the full stop,
    // 46: '?' is 63 and gains a stop, while ',' at 44 and '!' at 33 do not.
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
        QCOMPARE(exceptionBoxText(message), text);
    }

    // Two timers whose handlers fail on every run (a timer is not re-entered
    // while its own handler shows the box, but the other one keeps firing):
    // one box at a time, and both timers go on after it is dismissed.
    void failingHandlersShowOneBoxAndTimersGoOn_data() {
        QTest::addColumn<bool>("standardException");
        QTest::addColumn<QString>("expectedText");
        QTest::newRow("std::exception") << true << "Tick failed.";
        QTest::newRow("anything else") << false << "";
    }
    void failingHandlersShowOneBoxAndTimersGoOn() {
        QFETCH(bool, standardException);
        QFETCH(QString, expectedText);

        int ticks = 0;
        QTimer sampling, countdown;
        for (QTimer* timer : {&sampling, &countdown}) {
            timer->setInterval(20);
            connect(timer, &QTimer::timeout, this, [&] {
                runGuarded([&] {
                    ++ticks;
                    if (standardException) throw std::runtime_error("Tick failed");
                    // An int carries no message, hence the empty text expected in this row.
                    throw 42;
                });
            });
        }

        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        int boxesOpen = 0;
        int ticksWhileFirstOpen = 0;
        int answered = 0;
        QTimer answer;  // plays the user, dismissing each box it finds
        // Much longer than the 20 ms ticks, so the other timer can fire several times before a box
        // is dismissed.
        answer.setInterval(150);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Only the first box is recorded; later ones are just counted and dismissed. The
            // values are copied out because the checks run after the box has gone.
            if (answered++ == 0) {
                text = box->text();
                title = box->windowTitle();
                icon = box->icon();
                buttons = box->standardButtons();
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    boxesOpen += qobject_cast<QMessageBox*>(w) && w->isVisible();
                }
                ticksWhileFirstOpen = ticks;
            }
            box->button(QMessageBox::Ok)->click();
        });

        sampling.start();
        countdown.start();
        answer.start();
        // After the first box is dismissed the next tick starts afresh and
        // fails again: a second box.
        QTRY_VERIFY_WITH_TIMEOUT(answered >= 2, 5000);
        QVERIFY(sampling.isActive());
        QVERIFY(countdown.isActive());
        // The failing timers stop first so that no new box can open. The answering timer must run
        // on until the last box is dismissed, or the wait below would time out.
        sampling.stop();
        countdown.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!exceptionBoxOpen(), 2000);
        answer.stop();

        QCOMPARE(text, expectedText);
        QCOMPARE(title, applicationTitle());
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boxesOpen, 1);
        // Two handlers each stuck after one run would give at most 2, so a third tick proves that
        // one ran again.
        QVERIFY(ticksWhileFirstOpen > 2);  // handlers ran on while the box was open
    }
};

QTEST_MAIN(ExceptionBoxTest)
#include "tst_exception_box.moc"
