// The program's menu: its entries, their state, and start at login off the UI thread.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/program_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QWidget>

#include <chrono>
#include <utility>

#include "common/background.h"
#include "desktop/pause_state.h"
#include "settings/settings_words.h"

namespace desktop {

ProgramMenu::ProgramMenu(PauseState& pause, QWidget& mainWindow, QObject* parent)
    : QObject(parent),
      pause(pause),
      mainWindow(mainWindow),
      entries(std::make_unique<QMenu>()),
      history(std::make_unique<QMenu>()) {
    stateLine = entries->addAction(QString());
    stateLine->setEnabled(false);
    cameraLine = entries->addAction(QString());
    cameraLine->setEnabled(false);
    cameraLine->setVisible(false);
    entries->addSeparator();
    showHide = entries->addAction(QString());
    connect(showHide, &QAction::triggered, this, &ProgramMenu::toggleMainWindow);
    entries->addSeparator();
    const auto pauseFor = [this](int minutes) {
        return [this, minutes] { this->pause.pauseFor(std::chrono::minutes(minutes)); };
    };
    connect(entries->addAction(QStringLiteral("15분 동안 일시 정지")), &QAction::triggered, this,
            pauseFor(15));
    connect(entries->addAction(QStringLiteral("1시간 동안 일시 정지")), &QAction::triggered, this,
            pauseFor(60));
    connect(entries->addAction(QStringLiteral("다시 시작할 때까지 일시 정지")), &QAction::triggered,
            this, [this] { this->pause.pauseUntilResumed(); });
    resumeAction = entries->addAction(QStringLiteral("다시 시작"));
    connect(resumeAction, &QAction::triggered, this, [this] { this->pause.resume(); });
    entries->addSeparator();
    // The judge: one of two, checked by setJudge() once it is in use. A
    // click only asks for it: the check mark stays with the judge in use
    // until setJudge() says it changed (a judge that cannot run never is).
    auto* judges = new QActionGroup(entries.get());
    skinJudge = entries->addAction(QStringLiteral("피부색으로 판단"));
    faceJudge = entries->addAction(QStringLiteral("얼굴로 판단"));
    for (QAction* action : {skinJudge, faceJudge}) {
        action->setCheckable(true);
        judges->addAction(action);
    }
    skinJudge->setChecked(true);
    const auto request = [this](common::JudgeKind kind) {
        return [this, kind] {
            emit judgeRequested(kind);
            refresh();
        };
    };
    connect(skinJudge, &QAction::triggered, this, request(common::JudgeKind::Skin));
    connect(faceJudge, &QAction::triggered, this, request(common::JudgeKind::Face));
    calibrateAction = entries->addAction(QStringLiteral("보정"));
    calibrateAction->setToolTip(
        QStringLiteral("평소처럼 앉아 화면을 바라보세요: 3초 뒤부터 얼굴을 20번 잽니다 (30초까지 "
                       "걸립니다)."));
    connect(calibrateAction, &QAction::triggered, this, &ProgramMenu::calibrateRequested);
    entries->addSeparator();
    // The history under a submenu of its own: its window, deleting it
    // (confirmed by whoever answers forgetHistoryRequested()), and not
    // keeping one; shown by offerHistory(). The warning's submenu comes
    // before it, 설정… after it.
    history->setTitle(QStringLiteral("기록"));
    connect(history->addAction(QStringLiteral("기록 보기")), &QAction::triggered, this,
            &ProgramMenu::historyRequested);
    connect(history->addAction(QStringLiteral("기록 지우기…")), &QAction::triggered, this,
            &ProgramMenu::forgetHistoryRequested);
    keepNoHistory = history->addAction(QStringLiteral("기록 남기지 않기"));
    keepNoHistory->setCheckable(true);
    connect(keepNoHistory, &QAction::triggered, this,
            [this](bool none) { emit keepHistoryChosen(!none); });
    history->setToolTipsVisible(true);
    historyEntry = entries->addMenu(history.get());
    historyEntry->setVisible(false);
    afterSettings = entries->addSeparator();
    atLogin = entries->addAction(QStringLiteral("로그인할 때 시작"));
    atLogin->setCheckable(true);
    connect(atLogin, &QAction::triggered, this, &ProgramMenu::writeLoginEntry);
    entries->addSeparator();
    connect(entries->addAction(QStringLiteral("끝내기")), &QAction::triggered, this,
            [] { QCoreApplication::quit(); });
    // The entry's tooltip says what start at login runs.
    entries->setToolTipsVisible(true);

    connect(&loginEntryRead, &QFutureWatcherBase::finished, this, [this] {
        if (loginEntryRead.isCanceled() || loginEntryWrite.isRunning()) return;
        atLogin->setChecked(loginEntryRead.result());
    });
    connect(&loginEntryWrite, &QFutureWatcherBase::finished, this, [this] {
        const AutostartResult result = loginEntryWrite.result();
        atLogin->setToolTip(result.shown);
        // Ticked again meanwhile: the last wish counts.
        if (const std::optional<bool> wish = std::exchange(laterLoginWish, std::nullopt)) {
            writeLoginEntry(*wish);
            return;
        }
        // Worth a word when it failed, or wrote an entry for another program.
        if (!result.ok || result.forAnotherProgram) {
            emit notice(result.shown, !result.ok);
        }
        readLoginEntry();
    });

    // The window can be shown, hidden and minimised elsewhere too, and the
    // entry for login removed by a settings tool: look again before showing.
    connect(entries.get(), &QMenu::aboutToShow, this, [this] {
        refresh();
        readLoginEntry();
    });
    connect(&pause, &PauseState::changed, this, &ProgramMenu::refresh);
    refresh();
    readLoginEntry();
}

// Defined here because the header only declares QMenu, and unique_ptr needs the full type to
// delete it.
ProgramMenu::~ProgramMenu() = default;

void ProgramMenu::setCameraStreaming(bool on) {
    streaming = on;
    refresh();
}

// No refresh() here: neither state() nor stateText() depends on the description. An empty one
// hides the line.
void ProgramMenu::setCameraDescription(const QString& description) {
    cameraLine->setText(description);
    cameraLine->setVisible(!description.isEmpty());
}

// Takes effect at the next write; an entry already written keeps its old options until then.
void ProgramMenu::setLoginOptions(const QStringList& options) { loginOptions = options; }

void ProgramMenu::setTrayShown(bool shown) {
    trayShown = shown;
    refresh();
}

void ProgramMenu::setJudge(common::JudgeKind kind) {
    judge = kind;
    refresh();
}

void ProgramMenu::setFaceCalibrated(bool calibrated) {
    faceCalibrated = calibrated;
    refresh();
}

void ProgramMenu::tellCalibrationOutcome(const face::CalibrationOutcome& outcome) {
    const QString words = face::inKorean(outcome);
    emit notice(outcome.stored() ? QStringLiteral("보정했습니다: ") + words
                                 : QStringLiteral("보정하지 못했습니다: ") + words,
                !outcome.stored());
}

void ProgramMenu::judgeNotStored(const QString& shown) {
    emit notice(QStringLiteral("고른 판단 방식을 저장하지 못했습니다: ") + shown, true);
}

void ProgramMenu::addSubmenu(QMenu* submenu) { entries->insertMenu(historyEntry, submenu); }

void ProgramMenu::addEntry(QAction* entry) { entries->insertAction(afterSettings, entry); }

void ProgramMenu::offerHistory() { historyEntry->setVisible(true); }

void ProgramMenu::setKeepHistory(bool keep, const QString& why) {
    keepNoHistory->setChecked(!keep);
    // Ticked by a settings file that could not be read: the entry says so.
    keepNoHistory->setToolTip(keep ? QString() : why);
}

void ProgramMenu::setTodayTooCloseMinutes(std::optional<int> minutes) {
    todayTooClose = minutes;
    emit changed();
}

QString ProgramMenu::todayText() const {
    if (!todayTooClose) return {};
    return QStringLiteral("오늘 너무 가까이 앉은 시간: %1분").arg(*todayTooClose);
}

TrayState ProgramMenu::state() const {
    if (pause.isLocked()) return TrayState::Locked;
    if (pause.isPaused() || pause.isOnBattery()) return TrayState::Paused;
    return streaming ? TrayState::Watching : TrayState::CameraLost;
}

QString ProgramMenu::stateText() const {
    switch (state()) {
        case TrayState::Locked:
            return QStringLiteral("화면 잠김: 카메라 꺼짐");
        case TrayState::Paused: {
            if (!pause.isPaused()) return QStringLiteral("배터리 사용 중: 카메라 꺼짐");
            if (!pause.pausedUntil().isValid()) {
                return QStringLiteral("일시 정지: 다시 시작할 때까지");
            }
            const QString time = QLocale().toString(pause.pausedUntil().toLocalTime().time(),
                                                    QStringLiteral("HH:mm"));
            return QStringLiteral("일시 정지: %1까지").arg(time);
        }
        case TrayState::CameraLost:
            return QStringLiteral("카메라 없음: 다시 연결하는 중");
        case TrayState::Watching:
            break;
    }
    if (judge == common::JudgeKind::Face && !faceCalibrated) {
        return QStringLiteral("지켜보는 중: 얼굴 판단, 보정 안 됨");
    }
    return QStringLiteral("지켜보는 중");
}

void ProgramMenu::toggleMainWindow() {
    // A minimised window still counts as visible in Qt, so both tests are needed. refresh() uses
    // the same condition for the entry's label; change them together.
    if (mainWindow.isVisible() && !mainWindow.isMinimized()) {
        // Hidden, the window comes back only through a tray icon.
        if (trayShown) {
            mainWindow.hide();
        } else {
            mainWindow.showMinimized();
        }
    } else {
        emit showRequested();
    }
    refresh();
}

void ProgramMenu::refresh() {
    stateLine->setText(stateText());
    const bool shown = mainWindow.isVisible() && !mainWindow.isMinimized();
    showHide->setText(shown
                          ? (trayShown ? QStringLiteral("창 숨기기") : QStringLiteral("창 최소화"))
                          : QStringLiteral("창 보이기"));
    resumeAction->setEnabled(pause.isPaused());
    skinJudge->setChecked(judge == common::JudgeKind::Skin);
    faceJudge->setChecked(judge == common::JudgeKind::Face);
    calibrateAction->setEnabled(judge == common::JudgeKind::Face);
    emit changed();
}

void ProgramMenu::readLoginEntry() {
    // A read already under way is replaced: its answer may be older news.
    if (loginEntryWrite.isRunning()) return;  // read again once written
    loginEntryRead.setFuture(common::inBackground([] { return autostartEnabled(); }));
}

void ProgramMenu::writeLoginEntry(bool on) {
    if (loginEntryWrite.isRunning()) {
        laterLoginWish = on;
        return;
    }
    // What was being read no longer counts.
    loginEntryRead.setFuture(QFuture<bool>());
    loginEntryWrite.setFuture(common::inBackground(
        [on, options = loginOptions] { return setAutostart(on, loginCommand(options)); }));
}

}  // namespace desktop
