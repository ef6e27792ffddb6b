// The warning's delay and ending, read from and stored in the settings file.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/warning_settings.h"

namespace settings {

// Translates the warning's settings between the words of the settings file and the program's
// types, and reads or stores them through a SettingsStore. Reading asks the store for one key
// after another, parses each text found and gathers a complaint for each that does not parse, so
// one bad value does not cost the others. The parsers for the delay, the ending and the style also
// serve the command line.
std::optional<int> parseWarnAfter(const QString& text) {
    const QString trimmed = text.trimmed();
    // toInt() would take "+5" as 5, so a leading plus is refused beforehand.
    if (trimmed.startsWith(QLatin1Char('+'))) return std::nullopt;
    bool ok = false;
    const int seconds = trimmed.toInt(&ok, 10);
    // Empty text, "5s", "1.5" and numbers too large for an int fail in toInt(); "-1" parses and is
    // refused by the range.
    if (!ok || seconds < 0 || seconds > warning::kMaximumWarnAfterSeconds) return std::nullopt;
    return seconds;
}

std::optional<warning::WarningEnds> parseWarningEnds(const QString& text) {
    return warning::parseWarningEnds(text.trimmed().toStdString());
}

QString warningEndsText(warning::WarningEnds ends) {
    const std::string_view name = warning::warningEndsName(ends);
    // A string_view need not end in a null character, so its length is passed along.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<warning::WarningStyle> parseWarningStyle(const QString& text) {
    return warning::parseWarningStyle(text.trimmed().toStdString());
}

QString warningStyleText(warning::WarningStyle style) {
    const std::string_view name = warning::warningStyleName(style);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

WarningChoices readWarningChoices(const SettingsStore& store) {
    WarningChoices choices;
    QStringList problems;
    const SettingsStore::Value after = store.value(kWarnAfterKey);
    // A file that cannot be read would fail alike for the other keys, so the reason is told once
    // and no choice is returned.
    if (after.problem)
        return {std::nullopt, std::nullopt, std::nullopt, std::nullopt, inEnglish(*after.problem)};
    // An absent key leaves its choice empty without a complaint; only text that is there and does
    // not parse makes one.
    if (after.text) {
        choices.warnAfterSeconds = parseWarnAfter(*after.text);
        if (!choices.warnAfterSeconds) {
            problems << inEnglish(Problem{
                ProblemKind::UnknownWarnAfter,
                {*after.text, store.path(), QString::number(warning::kMaximumWarnAfterSeconds)}});
        }
    }
    const SettingsStore::Value ends = store.value(kWarningEndsKey);
    if (ends.text) {
        choices.ends = parseWarningEnds(*ends.text);
        if (!choices.ends) {
            problems << inEnglish(Problem{ProblemKind::UnknownEnds, {*ends.text, store.path()}});
        }
    }
    const SettingsStore::Value style = store.value(kWarningStyleKey);
    if (style.text) {
        choices.style = parseWarningStyle(*style.text);
        if (!choices.style) {
            problems << inEnglish(Problem{ProblemKind::UnknownStyle, {*style.text, store.path()}});
        }
    }
    const SettingsStore::Value quiet = store.value(kQuietWhenKey);
    if (quiet.text) {
        // Unlike the ending and the style, this text is handed on untrimmed.
        choices.quiet = warning::parseQuietWhen(quiet.text->toStdString());
        if (!choices.quiet) {
            problems << inEnglish(Problem{ProblemKind::UnknownQuiet, {*quiet.text, store.path()}});
        }
    }
    // Joining an empty list gives an empty string, which stands for no problem.
    choices.problem = problems.join(QStringLiteral("; "));
    return choices;
}

std::optional<Problem> storeWarnAfter(const SettingsStore& store, int seconds) {
    // The range is not checked here; parseWarnAfter() refuses a number outside it when it is read
    // back.
    return store.storeValue(kWarnAfterKey, QString::number(seconds));
}

std::optional<Problem> storeWarningEnds(const SettingsStore& store, warning::WarningEnds ends) {
    return store.storeValue(kWarningEndsKey, warningEndsText(ends));
}

std::optional<Problem> storeWarningStyle(const SettingsStore& store, warning::WarningStyle style) {
    return store.storeValue(kWarningStyleKey, warningStyleText(style));
}

std::optional<Problem> storeQuietWhen(const SettingsStore& store, warning::QuietWhen quiet) {
    return store.storeValue(kQuietWhenKey, QString::fromStdString(warning::quietWhenText(quiet)));
}

}  // namespace settings
