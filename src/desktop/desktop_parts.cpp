// The desktop parts made, wired to the two windows, and the main window started in order.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktop_parts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <cstdio>

#include "common/background.h"
#include "desktop/desktop_log.h"
#include "desktop/history_parts.h"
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
        auto* box = new QMessageBox(problem ? QMessageBox::Warning : QMessageBox::Information,
                                    applicationTitle(), text, QMessageBox::Ok, &this->mainWindow);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    // The main window offers the same menu, for desktops without a tray.
    mainWindow.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&mainWindow, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        programMenu.menu()->popup(this->mainWindow.mapToGlobal(at));
    });

    // The judge, switched in the menu or given, and the face judge's
    // calibration: the judge in use holds them, the menu shows what it tells.
    using judges::JudgeInUse;
    connect(&judges, &JudgeInUse::judgeChanged, &programMenu, [this](common::JudgeKind kind) {
        programMenu.setFaceCalibrated(false);
        programMenu.setJudge(kind);
    });
    connect(&judges, &JudgeInUse::faceCalibratedChanged, &programMenu,
            &ProgramMenu::setFaceCalibrated);
    connect(&judges, &JudgeInUse::calibrationOutcome, &programMenu,
            &ProgramMenu::tellCalibrationOutcome);
    connect(&judges, &JudgeInUse::judgeProblem, this, &DesktopParts::judgeProblem);
    connect(&programMenu, &ProgramMenu::judgeRequested, this, &DesktopParts::chooseJudge);
    connect(&programMenu, &ProgramMenu::calibrateRequested, &judges, &JudgeInUse::calibrate);
    connect(&judges, &JudgeInUse::calibrationSuggested, this, &DesktopParts::offerCalibration);
    connect(&judgeStore, &common::SavesInTurn::saved, this, [this](const QString& problem) {
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
            programMenu.judgeNotStored(problem);
        }
    });
    if (options.judge) {
        judges.setJudge(*options.judge);
        judgeRead = true;
    } else {
        connect(&storedJudge, &QFutureWatcherBase::finished, this, [this] {
            const settings::SettingsStore::Judge stored = storedJudge.result();
            if (!stored.problem.isEmpty()) {
                std::fprintf(stderr, "sitback: %s; the skin judge is used\n",
                             qPrintable(stored.problem));
                tellSettingsProblem(stored.problem);
            }
            if (stored.kind && !judgeChosen) judges.setJudge(*stored.kind);
            judgeRead = true;
        });
        storedJudge.setFuture(common::inBackground([path = judges.faceJudgeOptions().settingsPath] {
            return settings::SettingsStore(path).judge();
        }));
    }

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
    return CheckedBus(
        session ? sessionBusAddress(SessionEnvironment::current()) : systemBusAddress(),
        kBusCheckBound);
}

void DesktopParts::begin() {
    if (startStage != Stage::WaitingForLockState) return;
    lockStateWait.stop();
    if (pauseState.isSuspended()) {
        qCDebug(lcDesktop) << "start: the screen is locked (or watching paused); the camera waits";
        startStage = Stage::Held;
        return;
    }
    startMainWindow();
}

void DesktopParts::startMainWindow() {
    startStage = Stage::Connecting;
    if (options.inTray) {
        // For the tray (at login): the camera starts without the window,
        // which the tray shows on request, or this start after a while
        // without a tray.
        mainWindow.FormShow();
    } else {
        mainWindow.show();
    }
    if (!desktopTray->isShown()) trayWait.start(kTrayWaitMs);
    if (capture::CameraPreview* camera = mainWindow.preview()) {
        programMenu.setCameraStreaming(camera->isStreaming());
        connect(camera, &capture::CameraPreview::streamingChanged, &programMenu,
                &ProgramMenu::setCameraStreaming);
        connect(camera, &capture::CameraPreview::connectFinished, this, [this](bool connected) {
            if (!connected && startStage == Stage::Connecting) {
                startStage = Stage::CameraMessage;
            }
        });
    }
}

void DesktopParts::tellSettingsProblem(const QString& problem) {
    // Once, however many of its settings could not be read; once watching,
    // so that nothing comes before the camera message.
    if (settingsProblemTold) return;
    if (startStage != Stage::Watching) {
        if (settingsProblem.isEmpty()) settingsProblem = problem;
        return;
    }
    settingsProblemTold = true;
    emit programMenu.notice(settings::koreanSettingsProblem(problem) +
                                QStringLiteral(" 저장된 설정 대신 기본값을 씁니다."),
                            true);
}

void DesktopParts::cameraConnected() {
    if (startStage != Stage::Connecting) return;
    startStage = Stage::Watching;
    if (!settingsProblem.isEmpty()) tellSettingsProblem(settingsProblem);
    if (pauseState.isSuspended()) pauseChanged();
    if (showWhenConnected) {
        showWhenConnected = false;
        bringToFront(mainWindow);
    }
}

void DesktopParts::pauseChanged() {
    switch (startStage) {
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
        case Stage::CameraMessage:
            break;
    }
}

void DesktopParts::trayShown() {
    programMenu.setTrayShown(true);
    trayWait.stop();
}

void DesktopParts::showMainWindow() {
    if (startStage == Stage::Watching) {
        bringToFront(mainWindow);
    } else {
        showWhenConnected = true;
    }
}

SingleInstance::Activation DesktopParts::activationRequested() {
    using Activation = SingleInstance::Activation;
    // Before the camera is connected, the only modal window is the camera
    // message.
    if (startStage == Stage::Connecting && QApplication::activeModalWidget()) {
        startStage = Stage::CameraMessage;
    }
    switch (startStage) {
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
            showWhenConnected = true;
            return pauseState.isLocked() ? Activation::ShownOnceUnlocked
                                         : Activation::ShownOnceConnected;
        case Stage::WaitingForLockState:
        case Stage::Connecting:
            break;
    }
    showWhenConnected = true;
    return Activation::ShownOnceConnected;
}

void DesktopParts::chooseJudge(common::JudgeKind kind) {
    judgeChosen = true;
    // The judge in use tells the menu (judgeChanged); a judge that cannot
    // run leaves it as it was.
    const bool changed = judges.judge() != kind;
    judges.setJudge(kind);
    if (judges.judge() != kind) return;  // it cannot run: judgeProblem() said why
    // The face judge chosen, uncalibrated: a calibration is offered once.
    if (changed && kind == common::JudgeKind::Face && !calibrationOffered) {
        judges.suggestCalibrationIfNone();
    }
    judgeStore.save([path = judges.faceJudgeOptions().settingsPath, kind] {
        return settings::SettingsStore(path).storeJudge(kind);
    });
    // From now on a start at login takes the stored choice, as this run.
    QStringList loginOptions = options.loginOptions;
    if (const qsizetype at = loginOptions.indexOf(QStringLiteral("--judge")); at >= 0) {
        loginOptions.remove(at, 2);
    }
    programMenu.setLoginOptions(loginOptions);
}

void DesktopParts::offerCalibration() {
    if (calibrationOffered) return;
    calibrationOffered = true;
    auto* question = new QMessageBox(QMessageBox::Question, applicationTitle(),
                                     QStringLiteral("얼굴 판단을 보정할까요?"),
                                     QMessageBox::Yes | QMessageBox::No, &mainWindow);
    question->setInformativeText(
        QStringLiteral("아직 보정하지 않아 보통 얼굴 크기로 거리를 판단합니다. 보정하면 평소 앉는 "
                       "거리에 맞춰 판단합니다. 평소처럼 앉아 화면을 바라본 채로 '예'를 누르세요. "
                       "나중에 메뉴의 '보정'으로 해도 됩니다."));
    question->setDefaultButton(QMessageBox::Yes);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to nothing, as the face judge's other notes.
    question->setModal(false);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes) judges.calibrate();
    });
    // The default reference may take the person for too close: no warning
    // covers the question.
    judges.holdWarningWhileAsking(question);
    question->show();
}

void DesktopParts::judgeProblem(const QString& problem, const QString& shown) {
    std::fprintf(stderr, "sitback: %s; watching with the skin judge\n", qPrintable(problem));
    auto* box = new QMessageBox(QMessageBox::Warning, applicationTitle(),
                                QStringLiteral("얼굴로 판단할 수 없어 피부색으로 판단합니다."),
                                QMessageBox::Ok, &mainWindow);
    box->setInformativeText(shown);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A note, modal to nothing: a modal one would block the warning's keys
    // (modal to the program) or the main window's close (modal to it).
    box->setModal(false);
    box->show();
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
