// The desktop parts made, wired to the two windows, and the main window started in order.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktop_parts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <cstdio>

#include "capture/camera_session.h"
#include "common/background.h"
#include "desktop/bring_to_front.h"
#include "desktop/desktop_log.h"
#include "desktop/history_parts.h"
#include "desktop/judge_parts.h"
#include "desktop/menu_hint.h"
#include "desktop/quiet_watch.h"
#include "desktop/settings_window.h"
#include "desktop/tray.h"
#include "desktop/warning_parts.h"
#include "settings/settings_words.h"
#include "startup/application_title.h"
#include "startup/desktop_session.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/warning_screens.h"

namespace desktop {

QString pausedTitle(const QDateTime& until) {
    const QString resume = QStringLiteral(" · 메뉴의 '다시 시작'으로 다시 지켜봅니다");
    if (!until.isValid()) return kPausedTitle + QStringLiteral(": 다시 시작할 때까지") + resume;
    return kPausedTitle +
           QStringLiteral(": %1까지").arg(until.toLocalTime().toString(QStringLiteral("HH:mm"))) +
           resume;
}

DesktopParts::DesktopParts(TForm1& mainWindow, TForm2& warning, judges::JudgeInUse& judgeInUse,
                           const DesktopOptions& givenOptions, SingleInstance* instance,
                           QObject* parent)
    : QObject(parent),
      mainWindow(mainWindow),
      judges(judgeInUse),
      options(givenOptions),
      singleInstance(instance),
      lockWatch(busOrEnvironment(options.sessionBus, true),
                busOrEnvironment(options.systemBus, false)),
      programMenu(pauseState, mainWindow),
      warningWindow(warning) {
    // Every part exists and is wired before anything can reach it: the
    // events that drive them (the lock state, a later start, the camera)
    // all come through the event loop, which runs only after this.
    programMenu.setCameraDescription(options.cameraDescription);
    programMenu.setLoginOptions(options.loginOptions);
    connect(&programMenu, &ProgramMenu::showRequested, this, &DesktopParts::showMainWindow);
    desktopTray = std::make_unique<Tray>(programMenu);
    connect(desktopTray.get(), &Tray::shown, this, &DesktopParts::trayShown);
    connect(&programMenu, &ProgramMenu::notice, this, [this](const QString& text, bool problem) {
        if (desktopTray->isShown()) return;  // the tray's balloon says it
        auto* box =
            new QMessageBox(problem ? QMessageBox::Warning : QMessageBox::Information,
                            startup::applicationTitle(), text, QMessageBox::Ok, &this->mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The main window offers the same menu, for desktops without a tray.
    mainWindow.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&mainWindow, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        programMenu.menu()->popup(this->mainWindow.mapToGlobal(at));
    });

    judgeParts = std::make_unique<JudgeParts>(judges, programMenu, mainWindow, options.judge,
                                              options.loginOptions);
    connect(judgeParts.get(), &JudgeParts::settingsUnreadable, this,
            &DesktopParts::tellSettingsProblem);

    connect(&lockWatch, &LockWatch::lockedChanged, &pauseState, &PauseState::setLocked);
    connect(&pauseState, &PauseState::changed, this, &DesktopParts::pauseChanged);
    // The warning's keys: Esc pauses as the menu's shortest pause does,
    // Ctrl+Q ends the program.
    connect(&warning, &TForm2::pauseRequested, &pauseState,
            [this] { pauseState.pauseFor(std::chrono::minutes(15)); });
    connect(&warning, &TForm2::quitRequested, qApp, &QCoreApplication::quit);
    // Queued: the window may still be inside its show event.
    connect(&mainWindow, &TForm1::cameraConnected, this, &DesktopParts::cameraConnected,
            Qt::QueuedConnection);
    if (instance) instance->setActivationHandler([this] { return activationRequested(); });
    if (options.allScreens) everyScreen = std::make_unique<WarningScreens>(warning);
    warningParts = std::make_unique<WarningParts>(
        mainWindow, programMenu, judges.faceJudgeOptions().settingsPath,
        WarningParts::Given{options.warnAfterSeconds, options.warningEnds, options.warningStyle});
    mainWindow.warningControl().setEveryScreen(options.allScreens);
    connect(warningParts.get(), &WarningParts::changed, this, &DesktopParts::quietChanged);
    quietChanged();
    auto* settingsEntry = new QAction(QStringLiteral("설정…"), programMenu.menu());
    connect(settingsEntry, &QAction::triggered, this, &DesktopParts::showSettings);
    programMenu.addEntry(settingsEntry);
    if (!options.historyPath.isEmpty()) {
        historyParts = std::make_unique<HistoryParts>(mainWindow, programMenu, options.historyPath,
                                                      judges.faceJudgeOptions().settingsPath);
        connect(historyParts.get(), &HistoryParts::settingsUnreadable, this,
                &DesktopParts::tellSettingsProblem);
    }

    // The camera starts once the lock state is known, or after a short wait
    // for it (a bus that is slow to answer).
    lockStateWait.setSingleShot(true);
    connect(&lockStateWait, &QTimer::timeout, this, [this] {
        qCDebug(lcDesktop) << "start: no lock state after" << kLockStateWaitMs
                           << "ms; starting as unlocked";
        begin();
    });
    connect(&lockWatch, &LockWatch::settled, this, &DesktopParts::begin);
    lockStateWait.start(kLockStateWaitMs);

    // No tray a while after start: where the menu is gets said once, and
    // a start for the tray shows the window after all.
    trayWait.setSingleShot(true);
    connect(&trayWait, &QTimer::timeout, this, [this] {
        if (desktopTray->isShown()) return;
        tellWhereTheMenuIs(this->mainWindow, QDBusConnection::sessionBus());
        if (!options.inTray) return;
        qCDebug(lcDesktop) << "start: no tray within" << kTrayWaitMs << "ms; showing the window";
        showMainWindow();
    });
}

DesktopParts::~DesktopParts() {
    // Later starts are answered as before (shown) once these parts are gone.
    if (singleInstance) singleInstance->setActivationHandler(nullptr);
}

CheckedBus DesktopParts::busOrEnvironment(const std::optional<CheckedBus>& bus, bool session) {
    if (bus) return *bus;
    return CheckedBus(session ? startup::sessionBusAddress(startup::SessionEnvironment::current())
                              : systemBusAddress(),
                      kBusCheckBound);
}

DesktopParts::Stage DesktopParts::stage() const { return mainWindow.startState().stage; }

bool DesktopParts::judgeSettled() const { return judgeParts->settled(); }

void DesktopParts::begin() {
    if (stage() != Stage::WaitingForLockState) return;
    lockStateWait.stop();
    if (pauseState.isSuspended()) {
        qCDebug(lcDesktop) << "start: the screen is locked (or watching paused); the camera waits";
        mainWindow.startState().stage = Stage::Held;
        return;
    }
    startMainWindow();
}

void DesktopParts::startMainWindow() {
    if (options.inTray) {
        // For the tray (at login): the camera starts without the window,
        // which the tray shows on request, or this start after a while
        // without a tray.
        mainWindow.FormShow();
    } else {
        mainWindow.showOnceConnected();
    }
    if (!desktopTray->isShown()) trayWait.start(kTrayWaitMs);
    const capture::CameraSession& cameraSession = mainWindow.cameraSession();
    programMenu.setCameraStreaming(cameraSession.isStreaming());
    connect(&cameraSession, &capture::CameraSession::streamingChanged, &programMenu,
            &ProgramMenu::setCameraStreaming);
}

void DesktopParts::tellSettingsProblem(const settings::Problem& problem) {
    // Once, however many of its settings could not be read; once watching,
    // so that nothing comes before the camera message.
    if (settingsProblemTold) return;
    if (stage() != Stage::Watching) {
        if (!settingsProblem) settingsProblem = problem;
        return;
    }
    settingsProblemTold = true;
    emit programMenu.notice(
        settings::inKorean(problem) + QStringLiteral(" 저장된 설정 대신 기본값을 씁니다."), true);
}

void DesktopParts::cameraConnected() {
    if (settingsProblem) tellSettingsProblem(*settingsProblem);
    if (pauseState.isSuspended()) pauseChanged();
    if (WindowWish& wish = mainWindow.startState().wish; wish == WindowWish::Front) {
        wish = WindowWish::None;
        bringToFront(mainWindow);
    }
}

void DesktopParts::pauseChanged() {
    switch (stage()) {
        case Stage::Held:
            if (!pauseState.isSuspended()) startMainWindow();
            break;
        case Stage::Watching:
            // The history first: watching on again may find no video yet.
            if (historyParts) {
                historyParts->setNotWatching(pauseState.isSuspended(), pauseState.isLocked());
            }
            mainWindow.setSuspended(pauseState.isSuspended(),
                                    pauseState.isLocked() ? kLockedTitle
                                    : pauseState.isOnBattery() && !pauseState.isPaused()
                                        ? kBatteryTitle
                                        : pausedTitle(pauseState.pausedUntil()));
            break;
        case Stage::WaitingForLockState:  // begin() looks at it
        case Stage::Connecting:           // applied once connected
        case Stage::WaitingOnScreen:
        case Stage::CameraMessage:
            break;
    }
}

void DesktopParts::trayShown() {
    programMenu.setTrayShown(true);
    trayWait.stop();
}

void DesktopParts::showMainWindow() {
    if (stage() == Stage::Watching) {
        bringToFront(mainWindow);
    } else {
        toFrontOnceConnected();
    }
}

void DesktopParts::toFrontOnceConnected() { mainWindow.startState().wish = WindowWish::Front; }

SingleInstance::Activation DesktopParts::activationRequested() {
    using Activation = SingleInstance::Activation;
    // Before the camera is connected, the only modal window is the camera
    // message.
    if (stage() == Stage::Connecting && QApplication::activeModalWidget()) {
        mainWindow.startState().stage = Stage::CameraMessage;
    }
    switch (stage()) {
        case Stage::Watching:
            bringToFront(mainWindow);
            return Activation::Shown;
        case Stage::CameraMessage:
            if (QWidget* message = QApplication::activeModalWidget()) {
                message->raise();
                message->activateWindow();
            }
            return Activation::CameraMessageShown;
        case Stage::Held:
            toFrontOnceConnected();
            return pauseState.isLocked() ? Activation::ShownOnceUnlocked
                                         : Activation::ShownOnceConnected;
        case Stage::WaitingForLockState:
        case Stage::Connecting:
        case Stage::WaitingOnScreen:
            break;
    }
    toFrontOnceConnected();
    return Activation::ShownOnceConnected;
}

void DesktopParts::quietChanged() {
    const warning::QuietWhen quiet = warningParts->quietWhen();
    if ((quiet.sharing || quiet.battery) && !quietWatch) {
        quietWatch = std::make_unique<QuietWatch>(busOrEnvironment(options.sessionBus, true),
                                                  busOrEnvironment(options.systemBus, false));
        connect(quietWatch.get(), &QuietWatch::onBatteryChanged, this, &DesktopParts::quietChanged);
        connect(quietWatch.get(), &QuietWatch::inhibitedChanged, this, &DesktopParts::quietChanged);
    }
    mainWindow.warningControl().setSharing(quietWatch && quietWatch->notificationsInhibited());
    // On battery, watching pauses: the camera is let go, the tray says why.
    pauseState.setOnBattery(quiet.battery && quietWatch && quietWatch->onBattery());
}

void DesktopParts::setAllScreens(bool on) {
    options.allScreens = on;
    mainWindow.warningControl().setEveryScreen(on);
    if (on && !everyScreen) everyScreen = std::make_unique<WarningScreens>(warningWindow);
    if (!on) everyScreen.reset();
}

void DesktopParts::showSettings() {
    if (!shownSettings) {
        shownSettings = std::make_unique<SettingsWindow>(
            judges, programMenu, *warningParts,
            SettingsWindow::Screens{options.allScreens, [this](bool on) { setAllScreens(on); }});
    }
    shownSettings->refresh();
    shownSettings->show();
    shownSettings->raise();
    shownSettings->activateWindow();
}

}  // namespace desktop
