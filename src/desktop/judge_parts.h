#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The judge in the desktop: the one to start with (given on the command
// line, else the one stored when it was last chosen in the menu, else the
// skin judge); a choice in the menu used at once and stored; a face judge
// that cannot run told (on standard error too) while the skin judge goes
// on; and a calibration offered once for a face judge chosen without one.

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "common/judge_kind.h"
#include "common/saves_in_turn.h"
#include "settings/settings_store.h"

class QWidget;
namespace judges {
class JudgeInUse;
}

namespace desktop {

class ProgramMenu;

class JudgeParts : public QObject {
    Q_OBJECT

public:
    // `given`: the judge of the command line; unset: the stored one, read
    // off the UI thread. `loginOptions`: what start at login repeats, from
    // which a choice in the menu takes --judge away. Messages open over
    // `window`.
    JudgeParts(judges::JudgeInUse& judges, ProgramMenu& menu, QWidget& window,
               std::optional<common::JudgeKind> given, QStringList loginOptions,
               QObject* parent = nullptr);

    // The judge to start with is known: given, or read from the settings.
    bool settled() const { return judgeRead; }

signals:
    // The settings file could not be read: why, in English.
    void settingsUnreadable(const settings::Problem& problem);

private:
    void choose(common::JudgeKind kind);
    void tellProblem(const QString& problem, const QString& shown);
    void offerCalibration();

    judges::JudgeInUse& judges;
    ProgramMenu& menu;
    QWidget& window;
    QStringList loginOptions;
    // The stored choice as read, and stored when chosen in the menu
    // (which then counts over what is read).
    QFutureWatcher<settings::SettingsStore::Judge> storedJudge;
    common::SavesInTurn judgeStore;
    bool judgeChosen = false;
    bool judgeRead = false;
    bool calibrationOffered = false;
};

}  // namespace desktop
