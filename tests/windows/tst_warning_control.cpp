// The tick's warning step on the real warning window, on a clock of the
// test's own: the default as it always was, a delay, and a warning that
// ends when the person sits back (its text, no countdown, its keys).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "support/warning_rig.h"
#include "windows/Unit2.h"
#include "windows/warning_control.h"

using namespace std::chrono_literals;
using warning::WarningEnds;

class WarningControlTest : public QObject, WarningRig {
    Q_OBJECT

private slots:
    void init() { makeWarningRig(); }
    void cleanup() { releaseWarningRig(); }

    // No rule chosen: the first too-close tick shows the warning with its
    // countdown running, and later ones leave it alone.
    void defaultShowsAtOnceWithItsCountdown() {
        QVERIFY(tickAt(0ms, true));
        QVERIFY(form2->isVisible());
        QVERIFY(form2->Timer1->isActive());
        QCOMPARE(Countdown, 3);
        QCOMPARE(form2->Label1->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
        form2->Timer1Timer();
        QVERIFY(!tickAt(100ms, true));
        QCOMPARE(Countdown, 2);
        // Fine ticks never end it: its countdown does.
        QVERIFY(!tickAt(2000ms, false));
        QVERIFY(form2->isVisible());
    }

    void delayHoldsTheWarningBack() {
        control.setRule({2s, WarningEnds::Countdown}, form2.get());
        for (int at = 0; at < 2000; at += 100) {
            QVERIFY(!tickAt(std::chrono::milliseconds(at), true));
            QVERIFY(!form2->isVisible());
        }
        QVERIFY(tickAt(2000ms, true));
        QVERIFY(form2->isVisible());
        QVERIFY(form2->Timer1->isActive());
    }

    // Ending when back: a line saying so, no countdown; it stays while too
    // close and goes a second after the last too-close tick.
    void backEndsItWithoutACountdown() {
        control.setRule({0s, WarningEnds::Back}, form2.get());
        QVERIFY(tickAt(0ms, true));
        QVERIFY(form2->isVisible());
        QVERIFY(!form2->Timer1->isActive());
        QCOMPARE(form2->Label1->text(), QString::fromUtf8(kUntilBackText));
        QVERIFY(form2->Label1->fontMetrics().horizontalAdvance(form2->Label1->text()) <=
                form2->Label1->width());
        for (int at = 100; at <= 10000; at += 100) {
            QVERIFY(!tickAt(std::chrono::milliseconds(at), true));
        }
        QVERIFY(form2->isVisible());
        QVERIFY(!tickAt(10500ms, false));
        QVERIFY(form2->isVisible());
        QVERIFY(!tickAt(11000ms, false));
        QVERIFY(!form2->isVisible());
        // Ready for a next showing, as after a countdown.
        QCOMPARE(Countdown, 3);
        QCOMPARE(form2->Label1->text(), QStringLiteral("3초후에 원래대로 돌아옵니다."));
    }

    // Its keys work as ever: Esc asks for the pause, Ctrl+Q for the end.
    void backWarningAnswersItsKeys_data() { addWarningKeyRows(); }
    void backWarningAnswersItsKeys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, pause);
        QSignalSpy pauses(form2.get(), &TForm2::pauseRequested);
        QSignalSpy quits(form2.get(), &TForm2::quitRequested);
        control.setRule({0s, WarningEnds::Back}, form2.get());
        QVERIFY(tickAt(0ms, true));
        form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form2.get()));
        QTest::keyClick(form2.get(), static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(pauses.size(), pause ? 1 : 0);
        QCOMPARE(quits.size(), pause ? 0 : 1);
    }

    // A change of ending ends a warning up, so it never waits for an end it
    // no longer has; a change of delay alone leaves it.
    void changedEndingEndsTheWarningUp() {
        control.setRule({0s, WarningEnds::Back}, form2.get());
        QVERIFY(tickAt(0ms, true));
        control.setRule({5s, WarningEnds::Back}, form2.get());
        QVERIFY(form2->isVisible());
        control.setRule({5s, WarningEnds::Countdown}, form2.get());
        QVERIFY(!form2->isVisible());
        QVERIFY(!form2->Timer1->isActive());
    }
};

QTEST_MAIN(WarningControlTest)
#include "tst_warning_control.moc"
