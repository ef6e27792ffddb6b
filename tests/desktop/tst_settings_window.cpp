// The settings window: each change applied at once and stored, by keyboard
// alone; changes made in the menu shown; fits 1366 x 768 at scale 2
// (the offscreen platform on such a screen: 683 x 384 at a device pixel
// ratio of 2, small_screen.json).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "desktop/pause_state.h"
#include "desktop/program_menu.h"
#include "desktop/settings_window.h"
#include "desktop/warning_parts.h"
#include "support/menu_rig.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

using namespace std::chrono_literals;

class SettingsWindowTest : public QObject, MenuRig {
    Q_OBJECT

    std::unique_ptr<desktop::SettingsWindow> window;
    bool everyScreen = false;

    template <typename T>
    T* control(const QString& labelPart) const {
        for (T* widget : window->findChildren<T*>()) {
            if constexpr (std::is_same_v<T, QCheckBox>) {
                if (widget->text().contains(labelPart)) return widget;
            }
        }
        return nullptr;
    }
    // The control with the keyboard after Tab pressed until `wanted` has it.
    bool tabTo(QWidget* wanted) {
        for (int i = 0; i < 40; ++i) {
            if (QApplication::focusWidget() == wanted) return true;
            QTest::keyClick(
                QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                Qt::Key_Tab);
        }
        return QApplication::focusWidget() == wanted;
    }

private slots:
    void init() {
        makeForms();
        makeParts();
        everyScreen = false;
        window = std::make_unique<desktop::SettingsWindow>(
            *judgeInUse, *menu, *parts,
            desktop::SettingsWindow::Screens{false, [this](bool on) { everyScreen = on; }});
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup() {
        window.reset();
        releaseRig();
    }

    void fitsASmallScreenAtScaleTwo() {
        QScreen* screen = window->screen();
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        const QRect room = screen->availableGeometry();
        QCOMPARE(room.size(), QSize(683, 384));
        window->adjustSize();
        QVERIFY2(window->frameGeometry().width() <= room.width() &&
                     window->frameGeometry().height() + 40 <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2")
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())));
        // Every text in Korean.
        QCOMPARE(window->windowTitle(), QStringLiteral("sitback 설정"));
        for (int i = 0; i < window->tabs()->count(); ++i) {
            QVERIFY(!window->tabs()->tabText(i).contains(
                QRegularExpression(QStringLiteral("[a-z]{3}"))));
        }
    }

    // The warning's tab by keyboard: to it with Ctrl+Tab, Tab to the delay, an
    // arrow key chooses; the change is used and stored at once.
    void keyboardChangesTheWarning() {
        // It opens on the first control; Ctrl+Tab goes to the next tab,
        // Alt and a tab's number to that one.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(window->tabs()->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::AltModifier);
        QTRY_COMPARE(window->tabs()->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
        QTRY_COMPARE(window->tabs()->currentIndex(), 1);
        const QList<QComboBox*> boxes = window->tabs()->currentWidget()->findChildren<QComboBox*>();
        QCOMPARE(boxes.size(), 3);
        QComboBox* delay = boxes.at(0);
        QVERIFY(tabTo(delay));
        QTest::keyClick(delay, Qt::Key_Down);
        QCOMPARE(form1->warningControl().rule().warnAfter, 2s);
        QComboBox* style = boxes.at(2);
        QVERIFY(tabTo(style));
        QTest::keyClick(style, Qt::Key_Down);
        QCOMPARE(form1->warningControl().style(), warning::WarningStyle::Dim);
        QCheckBox* battery = control<QCheckBox>(QStringLiteral("배터리"));
        QVERIFY(battery);
        QVERIFY(tabTo(battery));
        QTest::keyClick(battery, Qt::Key_Space);
        QVERIFY(form1->warningControl().quietRule().battery);
        QCheckBox* every = control<QCheckBox>(QStringLiteral("모든 화면"));
        QVERIFY(tabTo(every));
        QTest::keyClick(every, Qt::Key_Space);
        QVERIFY(everyScreen);
        QTRY_VERIFY(settingsText().contains("warn-after=2") &&
                    settingsText().contains("warning-style=dim") &&
                    settingsText().contains("quiet-when=battery"));
        // Esc closes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    // A choice in the menu shows in the window.
    void followsTheMenu() {
        for (QAction* action : parts->menu()->actions()) {
            if (action->text() == QStringLiteral("물러나 앉으면 경고 끝내기")) action->trigger();
        }
        const QList<QComboBox*> boxes = window->findChildren<QComboBox*>();
        bool shown = false;
        for (QComboBox* box : boxes) shown |= box->currentText() == QStringLiteral("물러나 앉으면");
        QVERIFY(shown);
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "tst_settings_window.moc"
