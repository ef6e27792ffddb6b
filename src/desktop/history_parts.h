#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history wired into the program: the main window's tick and the pause
// feed the recorder; the menu offers the history's window, deleting it
// (after a question) and keeping none; the choice is kept in the settings
// file, read and written off the UI thread; the tray's tooltip says today's
// minutes too close.

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <memory>

#include "common/saves_in_turn.h"
#include "history/history_recorder.h"
#include "settings/settings_store.h"

class TForm1;
namespace history {
class HistoryWindow;
}

namespace desktop {

class ProgramMenu;

class HistoryParts : public QObject {
    Q_OBJECT

public:
    HistoryParts(TForm1& mainWindow, ProgramMenu& menu, const QString& historyPath,
                 const QString& settingsPath, QObject* parent = nullptr);
    // Writes the current minute (see HistoryRecorder).
    ~HistoryParts() override;

    // Watching stopped for a pause or a lock, or going on.
    void setNotWatching(bool suspended, bool locked);

    history::HistoryRecorder& recorder() { return minutes; }
    // The window, once it was asked for.
    history::HistoryWindow* window() const { return shownWindow.get(); }

signals:
    // The settings file could not be read for whether to keep a history
    // (none is kept then): why, in English.
    void settingsUnreadable(const settings::Problem& problem);

private:
    void showWindow();
    void askToForget();
    void chooseKeeping(bool keep);
    // `problem`: why the stored choice could not be read (none is kept).
    void keepingKnown(bool keep, const std::optional<settings::Problem>& problem = std::nullopt);

    TForm1& mainWindow;
    ProgramMenu& menu;
    QString settingsPath;
    history::HistoryRecorder minutes;
    std::unique_ptr<history::HistoryWindow> shownWindow;
    QFutureWatcher<settings::SettingsStore::KeepHistory> keepRead;
    common::SavesInTurn keepStore;  // keep a history or not, as chosen
    bool keepChosen = false;        // chosen in the menu: counts over what is read
    QString notKept;                // why none is being kept (Korean); empty while one is
};

}  // namespace desktop
