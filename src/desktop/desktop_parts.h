#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What fits the program into a desktop, wired to its two windows: the pause
// (from the program's menu) and the screen lock turn watching off and on
// again; the tray, whenever there is one, shows the state and offers the
// menu, which the main window offers as its context menu too; a later start
// in the same session brings the main window to the front; and, on request,
// the warning covers every screen.
//
// Start-up order: every part is made and wired first; the main window's
// camera is started only from the event loop, once the lock watch knows
// whether the screen is locked (or after a short wait for it). A screen
// locked at start holds the start until it is unlocked, so the camera is not
// taken behind a lock screen. A later start's request that comes while the
// camera is still connecting is answered "shown once connected" and kept,
// and the window is brought up once the camera is connected; while the
// camera message is up, that message is brought to the front instead.
//
// The judge: as judge_parts.h says (given, else stored, else the skin
// judge; a choice in the menu used at once and stored; a face judge that
// cannot run told).
//
// Without a tray and without options little of this shows: the windows
// behave as they would on their own, a locked screen turns the camera off,
// and a while after start a notification and the main window's tooltip say
// where the menu is (menu_hint.h).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "desktop/lock_watch.h"
#include "desktop/pause_state.h"
#include "desktop/program_menu.h"
#include "desktop/single_instance.h"
#include "settings/settings_store.h"
#include "warning/warning_policy.h"
#include "windows/start_state.h"

class TForm1;
class TForm2;
class WarningScreens;
namespace judges {
class JudgeInUse;
}

namespace desktop {

class HistoryParts;
class JudgeParts;
class Tray;
class QuietWatch;
class SettingsWindow;
class WarningParts;

struct DesktopOptions {
    bool inTray = false;        // start with the main window hidden, in the tray
    bool allScreens = false;    // the warning on every screen
    QString cameraDescription;  // for the menu
    QStringList loginOptions;   // what start at login repeats (loginEntryOptions())
    // The judge given on the command line; unset: the choice stored in the
    // settings file (read off the UI thread), else the skin judge.
    std::optional<common::JudgeKind> judge;
    // The buses, with their checks under way since start-up; unset: those
    // of the environment, checked from now.
    std::optional<CheckedBus> sessionBus;
    std::optional<CheckedBus> systemBus;
    // Where the history is kept; empty: none is (history_parts.h).
    QString historyPath;
    // The warning's delay, ending and style given on the command line;
    // unset: the stored ones (warning_parts.h).
    std::optional<int> warnAfterSeconds;
    std::optional<warning::WarningEnds> warningEnds;
    std::optional<warning::WarningStyle> warningStyle;
};

// The title bar while not watching: paused (kPausedTitle first, then
// until when and how to resume; see pausedTitle()), the screen locked, or
// on battery.
inline const QString kPausedTitle = QStringLiteral("일시 정지");
inline const QString kLockedTitle = QStringLiteral("화면 잠김");
inline const QString kBatteryTitle = QStringLiteral("배터리 사용 중");
// Paused until `until` (local time), or until resumed when it is not valid.
QString pausedTitle(const QDateTime& until);

class DesktopParts : public QObject {
    Q_OBJECT

public:
    // Where the start of the main window's camera is (the main window's
    // record).
    using Stage = StartStage;

    // How long start-up waits for the lock state before taking the camera:
    // short enough that a screen saver or logind that never answers still
    // lets the window show within a second.
    static constexpr int kLockStateWaitMs = 800;
    // How long --in-tray waits for a tray before it shows the window, and
    // any start before it says where the menu is without one.
    static constexpr int kTrayWaitMs = 5000;

    // Makes and wires the parts; the main window starts from the event loop.
    // `instance` may be null.
    DesktopParts(TForm1& mainWindow, TForm2& warning, judges::JudgeInUse& judges,
                 const DesktopOptions& options, SingleInstance* instance,
                 QObject* parent = nullptr);
    ~DesktopParts() override;

    PauseState& pause() { return pauseState; }
    ProgramMenu& menu() { return programMenu; }
    Tray* tray() const { return desktopTray.get(); }
    WarningScreens* warningScreens() const { return everyScreen.get(); }
    HistoryParts* history() const { return historyParts.get(); }
    WarningParts& warning() const { return *warningParts; }
    QuietWatch* quiet() const { return quietWatch.get(); }
    // The settings window, once it was asked for.
    SettingsWindow* settingsWindow() const { return shownSettings.get(); }
    void showSettings();
    // The warning on every screen, or on its own, from now on.
    void setAllScreens(bool on);
    Stage stage() const;
    // The judge to start with is known: given, or read from the settings.
    bool judgeSettled() const;

private:
    static CheckedBus busOrEnvironment(const std::optional<CheckedBus>& bus, bool session);

    void begin();
    void startMainWindow();
    void cameraConnected();
    void pauseChanged();
    void trayShown();
    SingleInstance::Activation activationRequested();
    void showMainWindow();
    // The window to the front once the camera is connected.
    void toFrontOnceConnected();
    // The warning's quiet rule or what the desktop says changed.
    void quietChanged();
    // The settings file could not be read: told once, in Korean.
    void tellSettingsProblem(const settings::Problem& problem);

    TForm1& mainWindow;
    judges::JudgeInUse& judges;
    DesktopOptions options;
    SingleInstance* singleInstance;  // may be null
    PauseState pauseState;
    LockWatch lockWatch;
    ProgramMenu programMenu;
    std::unique_ptr<Tray> desktopTray;
    std::unique_ptr<WarningScreens> everyScreen;
    std::unique_ptr<HistoryParts> historyParts;
    std::unique_ptr<WarningParts> warningParts;
    std::unique_ptr<QuietWatch> quietWatch;  // made once sharing or battery is asked for
    std::unique_ptr<SettingsWindow> shownSettings;
    TForm2& warningWindow;
    QTimer lockStateWait;
    QTimer trayWait;
    std::unique_ptr<JudgeParts> judgeParts;
    std::optional<settings::Problem> settingsProblem;  // to tell once watching
    bool settingsProblemTold = false;
};

}  // namespace desktop
