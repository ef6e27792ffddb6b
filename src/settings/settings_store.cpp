// The settings file: the judge chosen and the history kept, read with every
// bad form turned into a reason, written atomically or not at all.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "common/base_dirs.h"
#include "common/english_errors.h"
#include "common/write_failure.h"
#include "settings/change_lock.h"
#include "settings/settings_log.h"

namespace settings {

namespace {
const QString kJudgeKey = QStringLiteral("judge");
const QString kHistoryKey = QStringLiteral("history");

// Far more than a few dozen calibrations take.
constexpr qint64 kMaximumFileSize = 1 << 20;

// How long a change waits for another process's change to the file: the
// writes take milliseconds; this bounds one held up by a hung disk.
constexpr int kLockWaitMs = 10000;

// UTF-8 text whose every line is blank, a comment, a [section] or key=value.
bool isIniText(const QByteArray& bytes) {
    if (bytes.contains('\0')) return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.size() < 3) return false;
            continue;
        }
        if (line.indexOf(QLatin1Char('=')) < 1) return false;
    }
    return true;
}

// Why the file could not be written: what stops writing in its folder,
// else `otherwise` (which names the file first).
Problem notWritten(const std::optional<common::WriteFailure>& why, Problem otherwise) {
    if (!why) return otherwise;
    const QString file = otherwise.args.value(0);
    switch (why->cause) {
        case common::WriteCause::DiskFull:
            return Problem{ProblemKind::DiskFull, {file}};
        case common::WriteCause::QuotaUsed:
            return Problem{ProblemKind::QuotaUsed, {file}};
        case common::WriteCause::ReadOnly:
            return Problem{ProblemKind::ReadOnly, {file}};
        case common::WriteCause::WriteProtected:
            return Problem{ProblemKind::WriteProtected, {file}};
        case common::WriteCause::Other:
            return Problem{ProblemKind::NotWritten, {file, why->system}};
    }
    return otherwise;
}

}  // namespace

QString SettingsStore::defaultPath() {
    // $XDG_CONFIG_HOME when absolute, ~/.config otherwise (a relative value
    // is ignored; without HOME, ~ is the root folder, as Qt has it).
    QString configHome = common::configHome();
    if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/sitback/sitback.conf");
}

SettingsStore::SettingsStore(QString path) : settingsPath(std::move(path)) {}

std::optional<Problem> SettingsStore::readProblem() const {
    const QFileInfo info(settingsPath);
    if (!info.exists()) return {};
    if (!info.isFile()) return Problem{ProblemKind::NotAFile, {settingsPath}};
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // In English: QFile's text is in the person's language.
        return Problem{ProblemKind::Unreadable,
                       {settingsPath, common::englishReadError(settingsPath)}};
    }
    // QSettings takes much that is no INI file without a word (and tells a
    // format error only to the first reader of a file in a process), so
    // the file's form is checked here.
    if (file.size() > kMaximumFileSize) {
        return Problem{ProblemKind::TooLarge, {settingsPath, QString::number(file.size())}};
    }
    if (!isIniText(file.readAll())) {
        return Problem{ProblemKind::Damaged, {settingsPath}};
    }
    return {};
}

SettingsStore::Judge SettingsStore::judge() const {
    if (std::optional<Problem> problem = readProblem()) return {std::nullopt, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    if (!settings.contains(kJudgeKey)) return {};
    const QString name = settings.value(kJudgeKey).toString();
    if (std::optional<common::JudgeKind> kind = common::parseJudgeKind(name))
        return {kind, std::nullopt};
    return {std::nullopt, Problem{ProblemKind::UnknownJudge, {name, settingsPath}}};
}

SettingsStore::KeepHistory SettingsStore::keepHistory() const {
    if (std::optional<Problem> problem = readProblem()) return {false, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    const QString value = settings.value(kHistoryKey, QStringLiteral("on")).toString();
    if (value == QLatin1String("on")) return {true, std::nullopt};
    if (value == QLatin1String("off")) return {false, std::nullopt};
    return {false, Problem{ProblemKind::UnknownHistory, {value, settingsPath}}};
}

std::optional<Problem> SettingsStore::write(const std::function<void(QSettings&)>& change,
                                            const std::function<bool(QSettings&)>& written) const {
    const auto leftAlone = [this]() -> std::optional<Problem> {
        std::optional<Problem> problem = readProblem();
        if (problem) problem->leftAsItIs = true;
        return problem;
    };
    if (std::optional<Problem> problem = leftAlone()) return problem;
    const QString folder = QFileInfo(settingsPath).absolutePath();
    if (!QDir().mkpath(folder)) return Problem{ProblemKind::FolderNotMade, {folder}};
    // Each change reads the file, changes it and writes it back whole: two
    // processes at once (two calibrations, the menu and --calibrate) would
    // each write back what they read and lose the other's change. The lock
    // file beside it makes them take turns, and the file is read only once
    // it is held; the kernel lets go of a lock whose process has ended.
    // (Not QSettings' own "<file>.lock", which it takes for the write alone.)
    const QString lockPath = settingsPath + QStringLiteral(".change-lock");
    const ChangeLock lock(lockPath, kLockWaitMs);
    switch (lock.outcome()) {
        case ChangeLock::Outcome::Held:
            break;
        case ChangeLock::Outcome::HeldByOther:
            return Problem{ProblemKind::BeingWritten, {settingsPath, lockPath}};
        case ChangeLock::Outcome::CannotBeMade: {
            return notWritten(common::whyFolderIsNotWritable(folder),
                              Problem{ProblemKind::NotWritten, {settingsPath, lock.problem()}});
        }
    }
    // Read again under the lock: another process may have changed it.
    if (std::optional<Problem> problem = leftAlone()) return problem;
    {
        // Written through a temporary file renamed over the old one (a
        // symbolic link is followed and its target replaced); with that not
        // possible, not at all.
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setAtomicSyncRequired(true);
        change(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            qCDebug(lcSettings) << "writing" << settingsPath << "failed with status"
                                << settings.status();
            // Which of a full disk, a quota, a read-only file system or a
            // write-protected folder it is: found by trying.
            return notWritten(common::whyFolderIsNotWritable(folder),
                              Problem{ProblemKind::MaybeWriteProtected, {settingsPath}});
        }
    }
    // Read back what was written, so a silent failure is told as one.
    QSettings check(settingsPath, QSettings::IniFormat);
    if (check.status() != QSettings::NoError || !written(check)) {
        return Problem{ProblemKind::DidNotKeep, {settingsPath}};
    }
    return {};
}

SettingsStore::Value SettingsStore::value(const QString& key) const {
    if (std::optional<Problem> problem = readProblem()) return {std::nullopt, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    if (!settings.contains(key)) return {};
    return {settings.value(key).toString(), std::nullopt};
}

std::optional<Problem> SettingsStore::storeValue(const QString& key, const QString& text) const {
    return write([&](QSettings& settings) { settings.setValue(key, text); },
                 [&](QSettings& settings) { return settings.value(key) == text; });
}

std::optional<Problem> SettingsStore::storeJudge(common::JudgeKind kind) const {
    const QString name = common::judgeKindName(kind);
    return write([&](QSettings& settings) { settings.setValue(kJudgeKey, name); },
                 [&](QSettings& settings) { return settings.value(kJudgeKey) == name; });
}

std::optional<Problem> SettingsStore::storeKeepHistory(bool keep) const {
    const QString value = keep ? QStringLiteral("on") : QStringLiteral("off");
    return write([&](QSettings& settings) { settings.setValue(kHistoryKey, value); },
                 [&](QSettings& settings) { return settings.value(kHistoryKey) == value; });
}

}  // namespace settings
