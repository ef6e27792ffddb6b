#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which judge watches the distance: the settings choose one, the windows
// switch between them and the history keeps the one in use each minute.

#include <QString>

#include <optional>

namespace common {

// The numbers are what the history's database stores: never change them.
enum class JudgeKind : int { Skin = 0, Face = 1 };

// "skin" and "face", as on the command line and in the settings file.
QString judgeKindName(JudgeKind kind);
std::optional<JudgeKind> parseJudgeKind(const QString& name);

}  // namespace common
