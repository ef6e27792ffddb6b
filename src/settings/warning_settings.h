#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning's settings in the settings file: how long the person must be
// too close before it comes, and when it ends.
//
//   [General]
//   warn-after=5
//   warning-ends=back
//   warning-style=dim
//   quiet-when=fullscreen,battery
//
// Absent, each is as the program has always been (0, countdown, full). A value
// that is not one of them is ignored with the reason.

#include <QString>

#include <optional>

#include "settings/settings_store.h"
#include "warning/warning_policy.h"

namespace settings {

inline const QString kWarnAfterKey = QStringLiteral("warn-after");
inline const QString kWarningEndsKey = QStringLiteral("warning-ends");
inline const QString kWarningStyleKey = QStringLiteral("warning-style");
inline const QString kQuietWhenKey = QStringLiteral("quiet-when");

// Whole seconds from 0 to warning::kMaximumWarnAfterSeconds, as the
// command line and the file write them.
std::optional<int> parseWarnAfter(const QString& text);
std::optional<warning::WarningEnds> parseWarningEnds(const QString& text);
QString warningEndsText(warning::WarningEnds ends);
std::optional<warning::WarningStyle> parseWarningStyle(const QString& text);
QString warningStyleText(warning::WarningStyle style);

struct WarningChoices {
    std::optional<int> warnAfterSeconds;  // empty: none stored, or unusable
    std::optional<warning::WarningEnds> ends;
    std::optional<warning::WarningStyle> style;
    std::optional<warning::QuietWhen> quiet;
    // Why a stored value is not used, or the file cannot be read, in English
    // (told on standard error; a value not used is the default's).
    QString problem;
};
WarningChoices readWarningChoices(const SettingsStore& store);

std::optional<Problem> storeWarnAfter(const SettingsStore& store, int seconds);
std::optional<Problem> storeWarningEnds(const SettingsStore& store, warning::WarningEnds ends);
std::optional<Problem> storeWarningStyle(const SettingsStore& store, warning::WarningStyle style);
std::optional<Problem> storeQuietWhen(const SettingsStore& store, warning::QuietWhen quiet);

}  // namespace settings
