#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file's problems in words, from their kind: English for
// standard error and the logs, Korean for the windows, with the file they
// name.

#include <QString>

#include <optional>

#include "common/saves_in_turn.h"
#include "settings/settings_problem.h"

namespace settings {

// One line: "the settings file /x is damaged (not an INI file)".
QString inEnglish(const Problem& problem);
// Sentences for a window: "설정 파일(/x)이 망가졌습니다. ...".
QString inKorean(const Problem& problem);

// Both, for a save's outcome (common::SavesInTurn); empty for none.
common::Told told(const std::optional<Problem>& problem);

}  // namespace settings
