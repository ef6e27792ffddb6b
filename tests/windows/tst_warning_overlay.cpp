// The dimming and the frame, and the notice, as the tick shows them on two
// screens (offscreen): input passes through, the focus is never taken, one
// window a screen with every screen asked for, the countdown's four
// seconds or until the person is back; and a notice once a spell.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "support/warning_rig.h"
#include "windows/Unit2.h"
#include "windows/warning_control.h"
#include "windows/warning_notice.h"
#include "windows/warning_overlay.h"

using namespace std::chrono_literals;
using warning::WarningEnds;
using warning::WarningStyle;

class WarningOverlayTest : public QObject, WarningRig {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }
    void init() { makeWarningRig(); }
    void cleanup() { releaseWarningRig(); }

    void passesInputAndKeepsOffTheFocus_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("every");
        QTest::newRow("dim, primary") << int(WarningStyle::Dim) << false;
        QTest::newRow("dim, every screen") << int(WarningStyle::Dim) << true;
        QTest::newRow("border, every screen") << int(WarningStyle::Border) << true;
    }
    void passesInputAndKeepsOffTheFocus() {
        QFETCH(int, style);
        QFETCH(bool, every);
        QWidget person;
        person.setWindowTitle(QStringLiteral("person's window"));
        person.show();
        person.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&person));

        control.setEveryScreen(every);
        control.setStyle(static_cast<WarningStyle>(style), form2.get());
        QVERIFY(tickAt(0ms, true));
        QVERIFY(!form2->isVisible());
        WarningOverlay* overlay = control.overlay();
        QVERIFY(overlay && overlay->isShown());
        const std::vector<QWidget*> windows = overlay->windows();
        QCOMPARE(windows.size(), every ? 2U : 1U);
        QList<QScreen*> covered;
        for (QWidget* window : windows) {
            QVERIFY(window->isVisible());
            QVERIFY(window->windowFlags() & Qt::WindowTransparentForInput);
            QVERIFY(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
            QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
            QCOMPARE(window->geometry(), window->screen()->geometry());
            covered << window->screen();
            // The frame has nothing of its own inside it.
            if (style == int(WarningStyle::Border)) {
                QVERIFY(!window->mask().contains(window->rect().center()));
                QVERIFY(window->mask().contains(QPoint(2, 2)));
            }
        }
        QVERIFY(covered.contains(QGuiApplication::primaryScreen()));
        // Raised again and again while too close, it leaves the keyboard
        // where it was.
        for (int at = 100; at <= 1000; at += 100) tickAt(std::chrono::milliseconds(at), true);
        QCOMPARE(QApplication::activeWindow(), &person);
    }

    // Four one-second ticks, as the full warning; the tick shows it again
    // after that while too close.
    void countsDownFourSeconds() {
        control.setStyle(WarningStyle::Dim, form2.get());
        QVERIFY(tickAt(0ms, true));
        WarningOverlay* overlay = control.overlay();
        QCOMPARE(overlay->countdown(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->countdown(), 0, 10000);
        QVERIFY(overlay->isShown());
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isShown(), 10000);
        QVERIFY(overlay->windows().empty());
        QVERIFY(tickAt(5000ms, true));
    }

    void untilBack() {
        control.setRule({0s, WarningEnds::Back}, form2.get());
        control.setStyle(WarningStyle::Border, form2.get());
        QVERIFY(tickAt(0ms, true));
        QVERIFY(control.overlay()->isShown());
        QVERIFY(!tickAt(900ms, false));
        QVERIFY(control.overlay()->isShown());
        QVERIFY(!tickAt(1000ms, false));
        QVERIFY(!control.overlay()->isShown());
    }

    // A change of style ends the warning up in the old one.
    void newStyleEndsTheOld() {
        QVERIFY(tickAt(0ms, true));
        QVERIFY(form2->isVisible());
        control.setStyle(WarningStyle::Dim, form2.get());
        QVERIFY(!form2->isVisible());
        QVERIFY(tickAt(100ms, true));
        control.setStyle(WarningStyle::Full, form2.get());
        QVERIFY(!control.overlay());
    }

    // One notice a spell, and none sooner than a minute after the last.
    void noticeOnceASpell() {
        control.setStyle(WarningStyle::Notice, form2.get());
        QVERIFY(tickAt(0ms, true));
        QSignalSpy sent(control.notice(), &WarningNotice::sent);
        for (int at = 100; at <= 20000; at += 100) {
            QVERIFY(!tickAt(std::chrono::milliseconds(at), true));
        }
        QVERIFY(!form2->isVisible());
        // A new spell 30 s later: too soon.
        tickAt(21000ms, false);
        QVERIFY(!tickAt(30000ms, true));
        // Another a minute after the first: sent.
        tickAt(40000ms, false);
        QVERIFY(tickAt(61000ms, true));
        QCOMPARE(sent.size(), 1);
    }

    // Another program full screen, the person asked for quiet then: a
    // notice instead of the black window, which comes back once it is not;
    // a warning up when it starts ends.
    void quietOverAFullScreenProgram() {
        bool fullScreen = true;
        control.fullScreenNow = [&fullScreen] { return fullScreen; };
        control.setQuietWhen({true, false, false});
        QVERIFY(tickAt(0ms, true));
        QVERIFY(!form2->isVisible());
        QVERIFY(control.notice());
        fullScreen = false;
        QVERIFY(tickAt(100ms, true));
        QVERIFY(form2->isVisible());
        fullScreen = true;
        QVERIFY(!tickAt(200ms, true));
        QVERIFY(!form2->isVisible());
        // Not asked for: the full screen makes no difference.
        control.setQuietWhen({});
        QVERIFY(tickAt(300ms, true));
        QVERIFY(form2->isVisible());
    }

    // The screen shared (the desktop holds notifications back): the same.
    void quietWhileSharing() {
        control.setQuietWhen({false, true, false});
        control.setSharing(true);
        QVERIFY(tickAt(0ms, true));
        QVERIFY(!form2->isVisible());
        control.setSharing(false);
        QVERIFY(tickAt(100ms, true));
        QVERIFY(form2->isVisible());
    }
};

QTEST_MAIN(WarningOverlayTest)
#include "tst_warning_overlay.moc"
