// The settings file: the judge chosen and the calibrations, read with every
// bad form turned into a reason, written atomically or not at all.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cmath>
#include <vector>

#include "common/base_dirs.h"
#include "common/english_errors.h"
#include "common/write_failure.h"
#include "settings/change_lock.h"
#include "settings/settings_log.h"

namespace settings {

namespace {
const QString kJudgeKey = QStringLiteral("judge");
const QString kHistoryKey = QStringLiteral("history");
const QString kCalibrations = QStringLiteral("calibrations");
const QString kCamera = QStringLiteral("camera");
const QString kSize = QStringLiteral("size");
const QString kEyeDistance = QStringLiteral("eyeDistance");
const QString kEyeToMouth = QStringLiteral("eyeToMouth");
const QString kHeadSize = QStringLiteral("headSize");
// Who was calibrated: numbers the face judge reads back, space-separated.
const QString kPerson = QStringLiteral("person");
constexpr qsizetype kMostPersonNumbers = 16;
// Beside a calibration's camera (an identity such as "source:" and a hash),
// what a person knows it by; never read back for judging.
const QString kCameraName = QStringLiteral("name");
constexpr qsizetype kCameraNameLength = 200;

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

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

struct Entry {
    QString camera;
    QString size;
    QString eyeDistance;
    QString eyeToMouth;  // empty: an older calibration, of the eye distance alone
    QString name;        // for a person reading the file; empty: none told
    QString person;      // empty: not stored (an older calibration)
    QString headSize;    // empty: not measured (an older calibration)
};

QString personText(std::span<const double> numbers) {
    QStringList words;
    for (double n : numbers) words << QString::number(n, 'f', 4);
    return words.join(QLatin1Char(' '));
}

// Empty unless every word is a finite number, and not too many of them.
std::vector<double> personNumbers(const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > kMostPersonNumbers) return {};
    std::vector<double> numbers;
    for (const QString& word : words) {
        bool isNumber = false;
        const double n = word.toDouble(&isNumber);
        if (!isNumber || !std::isfinite(n)) return {};
        numbers.push_back(n);
    }
    return numbers;
}

std::vector<Entry> readEntries(QSettings& settings) {
    std::vector<Entry> entries;
    const int count = settings.beginReadArray(kCalibrations);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries.push_back(
            {settings.value(kCamera).toString(), settings.value(kSize).toString(),
             settings.value(kEyeDistance).toString(), settings.value(kEyeToMouth).toString(),
             settings.value(kCameraName).toString(), settings.value(kPerson).toString(),
             settings.value(kHeadSize).toString()});
    }
    settings.endArray();
    return entries;
}

void writeEntries(QSettings& settings, const std::vector<Entry>& entries) {
    settings.remove(kCalibrations);
    settings.beginWriteArray(kCalibrations, static_cast<int>(entries.size()));
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(kCamera, entries[i].camera);
        settings.setValue(kSize, entries[i].size);
        settings.setValue(kEyeDistance, entries[i].eyeDistance);
        if (!entries[i].eyeToMouth.isEmpty()) settings.setValue(kEyeToMouth, entries[i].eyeToMouth);
        if (!entries[i].name.isEmpty()) settings.setValue(kCameraName, entries[i].name);
        if (!entries[i].person.isEmpty()) settings.setValue(kPerson, entries[i].person);
        if (!entries[i].headSize.isEmpty()) settings.setValue(kHeadSize, entries[i].headSize);
    }
    settings.endArray();
}
}  // namespace

double maximumEyeDistance(QSize pictureSize) { return pictureSize.width() / 2.0; }

QString SettingsStore::defaultPath() {
    // $XDG_CONFIG_HOME when absolute, ~/.config otherwise (a relative value
    // is ignored; without HOME, ~ is the root folder, as Qt has it).
    QString configHome = common::configHome();
    if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/sitback/sitback.conf");
}

SettingsStore::SettingsStore(QString path) : settingsPath(std::move(path)) {}

QString SettingsStore::readProblem() const {
    const QFileInfo info(settingsPath);
    if (!info.exists()) return {};
    if (!info.isFile())
        return QStringLiteral("the settings file %1 is not a file").arg(settingsPath);
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // In English: QFile's text is in the person's language.
        return QStringLiteral("the settings file %1 cannot be read (%2)")
            .arg(settingsPath, common::englishReadError(settingsPath));
    }
    // QSettings takes much that is no INI file without a word (and tells a
    // format error only to the first reader of a file in a process), so
    // the file's form is checked here.
    if (file.size() > kMaximumFileSize) {
        return QStringLiteral("the settings file %1 is far too large (%2 bytes) to be sitback's")
            .arg(settingsPath)
            .arg(file.size());
    }
    if (!isIniText(file.readAll())) {
        return QStringLiteral("the settings file %1 is damaged (not an INI file)")
            .arg(settingsPath);
    }
    return {};
}

SettingsStore::Judge SettingsStore::judge() const {
    if (QString problem = readProblem(); !problem.isEmpty()) return {std::nullopt, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    if (!settings.contains(kJudgeKey)) return {};
    const QString name = settings.value(kJudgeKey).toString();
    if (std::optional<common::JudgeKind> kind = common::parseJudgeKind(name))
        return {kind, QString()};
    return {
        std::nullopt,
        QStringLiteral("the judge \"%1\" in %2 is neither skin nor face").arg(name, settingsPath)};
}

SettingsStore::KeepHistory SettingsStore::keepHistory() const {
    if (QString problem = readProblem(); !problem.isEmpty()) return {false, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    const QString value = settings.value(kHistoryKey, QStringLiteral("on")).toString();
    if (value == QLatin1String("on")) return {true, QString()};
    if (value == QLatin1String("off")) return {false, QString()};
    return {false, QStringLiteral("the history setting \"%1\" in %2 is neither on nor off")
                       .arg(value, settingsPath)};
}

SettingsStore::Calibration SettingsStore::calibration(const QString& camera,
                                                      QSize pictureSize) const {
    if (QString problem = readProblem(); !problem.isEmpty())
        return {std::nullopt, problem, std::nullopt, {}, std::nullopt};
    QSettings settings(settingsPath, QSettings::IniFormat);
    const QString size = sizeText(pictureSize);
    QStringList otherSizes;
    for (const Entry& entry : readEntries(settings)) {
        if (entry.camera != camera) continue;
        if (entry.size != size) {
            otherSizes << entry.size;
            continue;
        }
        bool isNumber = false;
        const double eyeDistance = entry.eyeDistance.toDouble(&isNumber);
        if (!isNumber || !std::isfinite(eyeDistance)) {
            return {std::nullopt,
                    QStringLiteral("the calibration of this camera at %1 in %2 is "
                                   "damaged (face size across \"%3\"): calibrate again")
                        .arg(size, settingsPath, entry.eyeDistance),
                    std::nullopt,
                    {},
                    std::nullopt};
        }
        if (eyeDistance < kMinimumEyeDistance || eyeDistance > maximumEyeDistance(pictureSize)) {
            return {std::nullopt,
                    QStringLiteral("the calibration of this camera at %1 in %2 is out "
                                   "of range (face size %3 px across): calibrate again")
                        .arg(size, settingsPath, entry.eyeDistance),
                    std::nullopt,
                    {},
                    std::nullopt};
        }
        // Down the face too when it was calibrated, and its value is sound;
        // else the eye distance alone is the reference.
        std::optional<double> eyeToMouth;
        const double down = entry.eyeToMouth.toDouble(&isNumber);
        if (isNumber && std::isfinite(down) && down >= kMinimumEyeDistance &&
            down <= pictureSize.height()) {
            eyeToMouth = down;
        }
        // The head's size likewise; else across and down are the reference.
        std::optional<double> headSize;
        const double head = entry.headSize.toDouble(&isNumber);
        if (isNumber && std::isfinite(head) && head >= kMinimumEyeDistance &&
            head <= maximumEyeDistance(pictureSize)) {
            headSize = head;
        }
        return {eyeDistance, QString(), eyeToMouth, personNumbers(entry.person), headSize};
    }
    if (!otherSizes.isEmpty()) {
        return {std::nullopt,
                QStringLiteral("this camera was calibrated at %1, not at %2: calibrate again")
                    .arg(otherSizes.join(QStringLiteral(", ")), size),
                std::nullopt,
                {},
                std::nullopt};
    }
    return {std::nullopt,
            QStringLiteral("this camera has not been calibrated at %1").arg(size),
            std::nullopt,
            {},
            std::nullopt};
}

QString SettingsStore::write(const std::function<void(QSettings&)>& change,
                             const std::function<bool(QSettings&)>& written) const {
    const auto leftAlone = [this]() -> QString {
        if (QString problem = readProblem(); !problem.isEmpty()) {
            return problem + QStringLiteral(": it was left as it is; mend or remove it");
        }
        return {};
    };
    if (QString problem = leftAlone(); !problem.isEmpty()) return problem;
    const QString folder = QFileInfo(settingsPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 for the settings cannot be made").arg(folder);
    }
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
            return QStringLiteral(
                       "the settings file %1 is being written by another sitback, "
                       "which holds %2: nothing was stored; try again")
                .arg(settingsPath, lockPath);
        case ChangeLock::Outcome::CannotBeMade: {
            const QString cause = common::whyFolderIsNotWritable(folder);
            return QStringLiteral("the settings file %1 cannot be written (%2)")
                .arg(settingsPath, cause.isEmpty() ? lock.problem() : cause);
        }
    }
    // Read again under the lock: another process may have changed it.
    if (QString problem = leftAlone(); !problem.isEmpty()) return problem;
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
            const QString cause = common::whyFolderIsNotWritable(folder);
            return QStringLiteral("the settings file %1 cannot be written (%2)")
                .arg(settingsPath,
                     cause.isEmpty() ? QStringLiteral("is the file write-protected?") : cause);
        }
    }
    // Read back what was written, so a silent failure is told as one.
    QSettings check(settingsPath, QSettings::IniFormat);
    if (check.status() != QSettings::NoError || !written(check)) {
        return QStringLiteral("the settings file %1 did not keep what was written to it")
            .arg(settingsPath);
    }
    return {};
}

SettingsStore::Value SettingsStore::value(const QString& key) const {
    if (QString problem = readProblem(); !problem.isEmpty()) return {std::nullopt, problem};
    const QSettings settings(settingsPath, QSettings::IniFormat);
    if (!settings.contains(key)) return {};
    return {settings.value(key).toString(), QString()};
}

QString SettingsStore::storeValue(const QString& key, const QString& text) const {
    return write([&](QSettings& settings) { settings.setValue(key, text); },
                 [&](QSettings& settings) { return settings.value(key) == text; });
}

QString SettingsStore::storeJudge(common::JudgeKind kind) const {
    const QString name = common::judgeKindName(kind);
    return write([&](QSettings& settings) { settings.setValue(kJudgeKey, name); },
                 [&](QSettings& settings) { return settings.value(kJudgeKey) == name; });
}

QString SettingsStore::storeKeepHistory(bool keep) const {
    const QString value = keep ? QStringLiteral("on") : QStringLiteral("off");
    return write([&](QSettings& settings) { settings.setValue(kHistoryKey, value); },
                 [&](QSettings& settings) { return settings.value(kHistoryKey) == value; });
}

QString SettingsStore::storeCalibration(const QString& camera, QSize pictureSize,
                                        double eyeDistance, std::optional<double> eyeToMouth,
                                        const QString& cameraName, std::span<const double> person,
                                        std::optional<double> headSize) const {
    if (!std::isfinite(eyeDistance) || eyeDistance < kMinimumEyeDistance ||
        eyeDistance > maximumEyeDistance(pictureSize)) {
        return QStringLiteral(
                   "a face size of %1 px across at %2 is out of range; nothing was stored")
            .arg(eyeDistance)
            .arg(sizeText(pictureSize));
    }
    const Entry entry{
        camera,
        sizeText(pictureSize),
        QString::number(eyeDistance, 'f', 2),
        eyeToMouth && std::isfinite(*eyeToMouth) ? QString::number(*eyeToMouth, 'f', 2) : QString(),
        cameraName.simplified().left(kCameraNameLength),
        person.size() <= static_cast<std::size_t>(kMostPersonNumbers) ? personText(person)
                                                                      : QString(),
        headSize && std::isfinite(*headSize) ? QString::number(*headSize, 'f', 2) : QString()};
    return write(
        [&](QSettings& settings) {
            std::vector<Entry> entries = readEntries(settings);
            bool replaced = false;
            for (Entry& old : entries) {
                if (old.camera == entry.camera && old.size == entry.size) {
                    old = entry;
                    replaced = true;
                }
            }
            if (!replaced) entries.push_back(entry);
            writeEntries(settings, entries);
        },
        [&](QSettings& settings) {
            for (const Entry& e : readEntries(settings)) {
                if (e.camera == entry.camera && e.size == entry.size) {
                    return e.eyeDistance == entry.eyeDistance && e.eyeToMouth == entry.eyeToMouth &&
                           e.person == entry.person && e.headSize == entry.headSize;
                }
            }
            return false;
        });
}

}  // namespace settings
