#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's menu, one model behind both the tray icon's menu and the main
// window's context menu: the state in words (watching, paused and until
// when, camera lost and being looked for, screen locked; the face judge not
// calibrated), which camera, show or hide the main window, pause (15
// minutes, an hour, until resumed), resume, the judge (skin or face) and
// calibrating the face judge ("보정"), the warning's submenu, the history's
// ("기록": its window, deleting it, keeping none), start at login and quit.
// Grouped so that it fits in one column on a 1366 x 768 screen at scale 2.
//
// Start at login is read and written on another thread (the entry's file may
// be anywhere a home folder may be); the check mark follows when the answer
// is in. The entry runs the installed program with the options given by
// setLoginOptions().

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "desktop/autostart.h"
#include "desktop/program_icons.h"
#include "face/calibration_outcome.h"
#include "settings/settings_store.h"

class QAction;
class QMenu;
class QWidget;

namespace desktop {

class PauseState;

class ProgramMenu : public QObject {
    Q_OBJECT

public:
    ProgramMenu(PauseState& pause, QWidget& mainWindow, QObject* parent = nullptr);
    ~ProgramMenu() override;

    QMenu* menu() const { return entries.get(); }

    // Frames arrive (or not: the camera is lost and being looked for).
    void setCameraStreaming(bool streaming);
    // Which camera, and how it is taken, in a few words for the menu.
    void setCameraDescription(const QString& description);
    // The options the start-at-login entry repeats after the program.
    void setLoginOptions(const QStringList& options);
    // Whether a tray icon can bring the window back: only then does "hide"
    // hide it; without one it is minimised instead.
    void setTrayShown(bool shown);
    // The judge in use, as its owner (judges::JudgeInUse) tells it, and
    // whether the face judge has a calibration: the check marks, "보정"
    // (face only) and the state line follow.
    void setJudge(common::JudgeKind kind);
    void setFaceCalibrated(bool calibrated);
    // Says how a calibration went, or that the judge chosen could not be
    // stored (through notice()).
    void tellCalibrationOutcome(const face::CalibrationOutcome& outcome);
    void judgeNotStored(const QString& shown);

    // A submenu of settings of its own (the warning's), after the judge.
    void addSubmenu(QMenu* submenu);
    // An entry of its own (설정) after those and the history's.
    void addEntry(QAction* entry);

    // The history's submenu, hidden until a history is offered.
    void offerHistory();
    // Whether a history is kept (the check mark of "기록 남기지 않기"), and
    // today's minutes too close (empty: no history kept).
    // `why` (Korean), when no history is kept: the entry's tooltip.
    void setKeepHistory(bool keep, const QString& why = QString());
    void setTodayTooCloseMinutes(std::optional<int> minutes);
    // Today's minutes too close in words for the tooltip; empty without.
    QString todayText() const;

    TrayState state() const;
    // The state in words, as the tooltip and the menu's first line say it.
    QString stateText() const;

    // Hides the main window, or asks for it to be shown, as the menu's
    // entry does.
    void toggleMainWindow();

signals:
    // The person asked to see the main window (its owner decides when the
    // window can show: not before the camera is there).
    void showRequested();
    // state() or stateText() changed.
    void changed();
    // Something to tell: start at login was written for another program
    // than this one, or could not be written; how a calibration went.
    void notice(const QString& text, bool problem);
    // The person chose a judge, or asked to calibrate the face judge.
    void judgeRequested(common::JudgeKind kind);
    void calibrateRequested();
    // The history: show it, delete it (not yet confirmed), keep it or not.
    void historyRequested();
    void forgetHistoryRequested();
    void keepHistoryChosen(bool keep);

private:
    void refresh();
    void readLoginEntry();
    void writeLoginEntry(bool on);

    PauseState& pause;
    QWidget& mainWindow;
    std::unique_ptr<QMenu> entries;
    std::unique_ptr<QMenu> history;  // declared after entries: gone before it
    bool streaming = true;
    bool trayShown = false;
    common::JudgeKind judge = common::JudgeKind::Skin;  // as last told
    bool faceCalibrated = false;
    QStringList loginOptions;
    QAction* stateLine = nullptr;
    QAction* cameraLine = nullptr;
    QAction* showHide = nullptr;
    QAction* resumeAction = nullptr;
    QAction* skinJudge = nullptr;
    QAction* faceJudge = nullptr;
    QAction* calibrateAction = nullptr;
    QAction* keepNoHistory = nullptr;
    QAction* historyEntry = nullptr;   // the history's submenu in the menu
    QAction* afterSettings = nullptr;  // the separator after 설정…
    std::optional<int> todayTooClose;
    QAction* atLogin = nullptr;
    QFutureWatcher<bool> loginEntryRead;
    QFutureWatcher<AutostartResult> loginEntryWrite;
    std::optional<bool> laterLoginWish;  // ticked while an entry was being written
};

}  // namespace desktop
