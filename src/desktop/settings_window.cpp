// The settings window: the menu's choices and the warning's, in three tabs, applied at once.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "desktop/program_menu.h"
#include "desktop/warning_parts.h"
#include "judges/judge_in_use.h"

namespace desktop {

namespace {
// The menu's entries the window works through.
const QString kAtLoginEntry = QStringLiteral("로그인할 때 시작");
// Entries are looked up by this exact text, so it must match the menu's wording letter for letter.
// If it matches nothing, menuEntry() returns null and refresh() hides both history controls.
const QString kNoHistoryEntry = QStringLiteral("기록 남기지 않기");
const QString kHistoryEntry = QStringLiteral("기록 보기");
}  // namespace

// The three parts are held by reference and must outlive the window. In the body, `menu`,
// `warning` and `screens` mean the parameters, and `screens` has already been moved from, so the
// lambdas reach the members through `this->`.
SettingsWindow::SettingsWindow(judges::JudgeInUse& judgeInUse, ProgramMenu& menu,
                               WarningParts& warning, Screens screens, QWidget* parent)
    : QDialog(parent),
      judges(judgeInUse),
      menu(menu),
      warning(warning),
      screens(std::move(screens)) {
    setWindowTitle(QStringLiteral("sitback 설정"));
    // Closing this window must not count as closing the program's last one, which would make Qt
    // quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    pages = new QTabWidget(this);

    // The judge.
    auto* judgePage = new QWidget(pages);
    auto* judgeForm = new QFormLayout(judgePage);
    judge = new QComboBox(judgePage);
    // Each item carries its enum value as data. The handlers and refresh() go by that data, so
    // items can be reordered or reworded without changing what they select.
    judge->addItem(QStringLiteral("피부색"), static_cast<int>(common::JudgeKind::Skin));
    judge->addItem(QStringLiteral("얼굴"), static_cast<int>(common::JudgeKind::Face));
    // addRow() makes the field the label's buddy, so Alt+J moves to the box. Every underlined
    // letter in this window, the tabs' digits included, is different; a letter used twice on one
    // visible page would only move the focus between its owners.
    judgeForm->addRow(QStringLiteral("판단 방식(&J):"), judge);
    calibrate = new QPushButton(QStringLiteral("보정(&C)"), judgePage);
    calibrate->setToolTip(
        QStringLiteral("좋은 거리에 앉아 화면을 본 다음 누르세요 (10초까지 걸립니다)."));
    judgeForm->addRow(QStringLiteral("얼굴 판단:"), calibrate);
    camera = new QLabel(judgePage);
    camera->setWordWrap(true);
    judgeForm->addRow(QStringLiteral("카메라:"), camera);
    pages->addTab(judgePage, QStringLiteral("판단(&1)"));

    // The warning.
    auto* warningPage = new QWidget(pages);
    auto* warningForm = new QFormLayout(warningPage);
    delay = new QComboBox(warningPage);
    for (const int seconds : warning::kOfferedWarnAfterSeconds) {
        // The number of seconds is also the item's data: 0 reads "바로", while 5 would read "5초 뒤".
        delay->addItem(
            seconds == 0 ? QStringLiteral("바로") : QStringLiteral("%1초 뒤").arg(seconds),
            seconds);
    }
    warningForm->addRow(QStringLiteral("경고(&W):"), delay);
    ending = new QComboBox(warningPage);
    ending->addItem(QStringLiteral("4초 뒤에"), static_cast<int>(warning::WarningEnds::Countdown));
    ending->addItem(QStringLiteral("물러나 앉으면"), static_cast<int>(warning::WarningEnds::Back));
    warningForm->addRow(QStringLiteral("끝내기(&E):"), ending);
    style = new QComboBox(warningPage);
    style->addItem(QStringLiteral("화면 전체를 가리기"),
                   static_cast<int>(warning::WarningStyle::Full));
    style->addItem(QStringLiteral("화면을 어둡게 하기"),
                   static_cast<int>(warning::WarningStyle::Dim));
    style->addItem(QStringLiteral("가장자리에 테두리"),
                   static_cast<int>(warning::WarningStyle::Border));
    style->addItem(QStringLiteral("알림만 보내기"),
                   static_cast<int>(warning::WarningStyle::Notice));
    warningForm->addRow(QStringLiteral("모양(&S):"), style);
    quietFullscreen = new QCheckBox(QStringLiteral("전체 화면 프로그램 위에서(&F)"), warningPage);
    quietSharing = new QCheckBox(QStringLiteral("화면 공유·방해 금지 중에(&H)"), warningPage);
    quietBattery = new QCheckBox(QStringLiteral("배터리로 돌 때 (지켜보지 않음)(&B)"), warningPage);
    auto* quiet = new QVBoxLayout;
    quiet->setSpacing(2);
    for (QCheckBox* box : {quietFullscreen, quietSharing, quietBattery}) quiet->addWidget(box);
    warningForm->addRow(QStringLiteral("알림만:"), quiet);
    everyScreen = new QCheckBox(QStringLiteral("모든 화면에 경고 (이번 실행)(&A)"), warningPage);
    warningForm->addRow(QStringLiteral("화면:"), everyScreen);
    pages->addTab(warningPage, QStringLiteral("경고(&2)"));

    // Start at login and the history.
    auto* otherPage = new QWidget(pages);
    auto* otherForm = new QFormLayout(otherPage);
    atLogin = new QCheckBox(QStringLiteral("로그인할 때 시작(&L)"), otherPage);
    otherForm->addRow(atLogin);
    keepHistory = new QCheckBox(QStringLiteral("기록 남기기(&K)"), otherPage);
    otherForm->addRow(keepHistory);
    showHistory = new QPushButton(QStringLiteral("기록 보기(&V)"), otherPage);
    otherForm->addRow(showHistory);
    pages->addTab(otherPage, QStringLiteral("기타(&3)"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    // Close has the reject role, so the button takes the same path as Esc.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);

    // Each change at once, as the menu makes it.
    connect(judge, &QComboBox::activated, this, [this] {
        emit this->menu.judgeRequested(
            static_cast<common::JudgeKind>(judge->currentData().toInt()));
        // Read back which judge is in use, so that the box does not keep showing a choice that was
        // not taken up.
        refresh();
    });
    connect(calibrate, &QPushButton::clicked, &menu, &ProgramMenu::calibrateRequested);
    connect(delay, &QComboBox::activated, this,
            [this] { this->warning.chooseWarnAfter(delay->currentData().toInt()); });
    connect(ending, &QComboBox::activated, this, [this] {
        this->warning.chooseEnds(static_cast<warning::WarningEnds>(ending->currentData().toInt()));
    });
    connect(style, &QComboBox::activated, this, [this] {
        this->warning.chooseStyle(static_cast<warning::WarningStyle>(style->currentData().toInt()));
    });
    for (QCheckBox* box : {quietFullscreen, quietSharing, quietBattery}) {
        connect(box, &QCheckBox::toggled, this, [this] {
            if (refreshing) return;
            // All three boxes go out as one value, in the order fullscreen, sharing, battery.
            // Without the check above, refresh() setting them one by one would send a mix of new
            // and old states.
            this->warning.chooseQuietWhen({quietFullscreen->isChecked(), quietSharing->isChecked(),
                                           quietBattery->isChecked()});
        });
    }
    connect(everyScreen, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing || !this->screens.setEveryScreen) return;
        // Stored before the call because refresh() reads the box's state from here; a refresh set
        // off by the call would otherwise put the old state back.
        this->screens.everyScreen = on;
        this->screens.setEveryScreen(on);
    });
    connect(atLogin, &QCheckBox::toggled, this, [this](bool on) {
        QAction* entry = menuEntry(kAtLoginEntry);
        // trigger() flips a checkable entry, so it may run only when entry and box differ. With
        // the entry already on and the box just turned on, triggering would switch it off again.
        if (refreshing || !entry || entry->isChecked() == on) return;
        entry->trigger();
    });
    connect(keepHistory, &QCheckBox::toggled, this, [this](bool on) {
        QAction* entry = menuEntry(kNoHistoryEntry);
        // The entry says the opposite of the box. Ticking the box (on = true) wants the entry
        // unchecked; if it already is, false == !true holds and nothing is triggered.
        if (refreshing || !entry || entry->isChecked() == !on) return;
        entry->trigger();
    });
    connect(showHistory, &QPushButton::clicked, this, [this] {
        if (QAction* entry = menuEntry(kHistoryEntry)) entry->trigger();
    });

    // Changes made elsewhere show here too.
    connect(&menu, &ProgramMenu::changed, this, &SettingsWindow::refresh);
    connect(&warning, &WarningParts::changed, this, &SettingsWindow::refresh);
    connect(&judges, &judges::JudgeInUse::judgeChanged, this, &SettingsWindow::refresh);
    if (QAction* entry = menuEntry(kAtLoginEntry)) {
        // The entry can also be toggled without this window, and the box then follows. This needs
        // the entry to be in the menu when the window is built.
        connect(entry, &QAction::toggled, this, &SettingsWindow::refresh);
    }
    refresh();
    // Ctrl+Tab and Ctrl+Shift+Tab turn the tabs wherever the keyboard is
    // (a tab widget turns them only for its own children otherwise).
    const auto turn = [this](int by) {
        // Adding count() keeps the sum from going negative. With three tabs, back from the first
        // is (0 - 1 + 3) % 3 = 2, and on from the last is (2 + 1 + 3) % 3 = 0.
        pages->setCurrentIndex((pages->currentIndex() + by + pages->count()) % pages->count());
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [turn] { turn(1); });
    // Qt reports Shift+Tab as Key_Backtab, so a shortcut on Key_Tab with Shift might not match.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this),
            &QShortcut::activated, this, [turn] { turn(-1); });
    judge->setFocus();
}

SettingsWindow::~SettingsWindow() = default;

// Looks through the menu's top level only, not its submenus, and returns the first match or null;
// callers must check.
QAction* SettingsWindow::menuEntry(const QString& text) const {
    for (QAction* action : menu.menu()->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

void SettingsWindow::refresh() {
    // setChecked() calls the toggled() handlers before it returns, so the flag has to stay set
    // until the last box is filled in. An early return from this function would leave the check
    // boxes without effect.
    refreshing = true;
    const auto select = [](QComboBox* box, int value) {
        const int at = box->findData(value);
        if (at >= 0) {
            box->setCurrentIndex(at);
            return;
        }
        // A delay the list does not offer (given or stored): shown as it is.
        box->addItem(QStringLiteral("%1초 뒤").arg(value), value);
        // The added item stays in the list, so the next refresh finds it by its data instead of
        // adding it twice.
        box->setCurrentIndex(box->count() - 1);
    };
    select(judge, static_cast<int>(judges.judge()));
    calibrate->setEnabled(judges.judge() == common::JudgeKind::Face);
    QString cameraText;
    for (QAction* action : menu.menu()->actions()) {
        // The camera's name is taken from the menu: the first visible, disabled entry that is
        // neither a separator nor the menu's very first entry. Another disabled entry placed ahead
        // of it would be shown as the camera instead.
        if (!action->isEnabled() && action->isVisible() && !action->isSeparator() &&
            action != menu.menu()->actions().constFirst()) {
            cameraText = action->text();
            break;
        }
    }
    camera->setText(cameraText.isEmpty()
                        ? QStringLiteral("첫 번째 카메라")
                        : cameraText + QStringLiteral("\n(바꾸려면 --camera N으로 시작)"));
    select(delay, warning.warnAfterSeconds());
    select(ending, static_cast<int>(warning.ends()));
    select(style, static_cast<int>(warning.style()));
    const warning::QuietWhen quiet = warning.quietWhen();
    quietFullscreen->setChecked(quiet.fullscreen);
    quietSharing->setChecked(quiet.sharing);
    quietBattery->setChecked(quiet.battery);
    everyScreen->setChecked(screens.everyScreen);
    // Without a function to apply the choice, the box shows the state but cannot be changed.
    everyScreen->setEnabled(static_cast<bool>(screens.setEveryScreen));
    if (QAction* entry = menuEntry(kAtLoginEntry)) atLogin->setChecked(entry->isChecked());
    QAction* noHistory = menuEntry(kNoHistoryEntry);
    // The history controls follow the menu entry: where it is absent or hidden, both go.
    keepHistory->setVisible(noHistory && noHistory->isVisible());
    showHistory->setVisible(noHistory && noHistory->isVisible());
    if (noHistory) keepHistory->setChecked(!noHistory->isChecked());
    refreshing = false;
}

}  // namespace desktop
