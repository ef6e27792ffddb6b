// The judges' names on the command line and in the settings file.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/judge_kind.h"

namespace common {

QString judgeKindName(JudgeKind kind) {
    return kind == JudgeKind::Face ? QStringLiteral("face") : QStringLiteral("skin");
}

std::optional<JudgeKind> parseJudgeKind(const QString& name) {
    if (name == QLatin1String("skin")) return JudgeKind::Skin;
    if (name == QLatin1String("face")) return JudgeKind::Face;
    return std::nullopt;
}

}  // namespace common
