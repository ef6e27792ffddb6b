#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning's delay, ending and style wired into the program: each the
// one given on the command line, else the one stored in the settings file
// (read off the UI thread), else the warning as it always was (at once,
// full screen, ending by its countdown). A choice in the menu's "경고" submenu is used from the
// next tick and stored, counting over both.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "common/saves_in_turn.h"
#include "settings/warning_settings.h"
#include "warning/warning_policy.h"

class QAction;
class QMenu;
class TForm1;
template <typename T>
class QFutureWatcher;

namespace desktop {

class ProgramMenu;

class WarningParts : public QObject {
    Q_OBJECT

public:
    struct Given {
        std::optional<int> warnAfterSeconds;
        std::optional<warning::WarningEnds> ends;
        std::optional<warning::WarningStyle> style;
    };
    WarningParts(TForm1& mainWindow, ProgramMenu& menu, const QString& settingsPath, Given given,
                 QObject* parent = nullptr);
    ~WarningParts() override;

    int warnAfterSeconds() const { return afterSeconds; }
    warning::WarningEnds ends() const { return endsChosen; }
    warning::WarningStyle style() const { return styleChosen; }
    warning::QuietWhen quietWhen() const { return quietChosen; }
    // The stored choices have been read (or there was nothing to read).
    bool settled() const { return read; }
    QMenu* menu() const { return entries.get(); }

    // As the menu's entries choose: used at once and stored.
    void chooseWarnAfter(int seconds);
    void chooseEnds(warning::WarningEnds ends);
    void chooseStyle(warning::WarningStyle style);
    void chooseQuietWhen(warning::QuietWhen quiet);

signals:
    // The rule the tick follows changed (or became known).
    void changed();

private:
    void apply();
    void refresh();
    void stored(const QString& problem, const QString& shown);

    TForm1& mainWindow;
    ProgramMenu& programMenu;
    QString settingsPath;
    int afterSeconds = 0;
    warning::WarningEnds endsChosen = warning::WarningEnds::Countdown;
    warning::WarningStyle styleChosen = warning::WarningStyle::Full;
    warning::QuietWhen quietChosen;
    bool afterFixed = false;  // given or chosen: what is read does not count
    bool endsFixed = false;
    bool styleFixed = false;
    bool quietFixed = false;
    bool read = false;
    std::unique_ptr<QMenu> entries;
    std::unique_ptr<QFutureWatcher<settings::WarningChoices>> storedChoices;
    common::SavesInTurn afterStore;
    common::SavesInTurn endsStore;
    common::SavesInTurn styleStore;
    common::SavesInTurn quietStore;
    QAction* quietFullscreen = nullptr;
    QAction* quietSharing = nullptr;
    QAction* quietBattery = nullptr;
    QAction* otherDelay = nullptr;  // a delay the menu does not offer, given or stored
};

}  // namespace desktop
