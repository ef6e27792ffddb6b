// The settings file's calibrations: one a camera and picture size, each
// value checked when read back, a damaged one told as a reason.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <QStringList>

#include <cmath>
#include <vector>

namespace settings {

namespace {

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

// The smallest face size (eye distance, eyes to mouth, head) taken: below
// it HOG finds no face at all.
constexpr double kMinimumEyeDistance = 8.0;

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

bool isEyeDistanceInRange(double distance, QSize pictureSize) {
    return std::isfinite(distance) && distance >= kMinimumEyeDistance &&
           distance <= pictureSize.width() / 2.0;
}

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}
SettingsStore::Calibration SettingsStore::calibration(const QString& camera,
                                                      QSize pictureSize) const {
    if (std::optional<Problem> problem = readProblem())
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
            return {
                std::nullopt,
                Problem{ProblemKind::CalibrationDamaged, {size, settingsPath, entry.eyeDistance}},
                std::nullopt,
                {},
                std::nullopt};
        }
        if (!isEyeDistanceInRange(eyeDistance, pictureSize)) {
            return {std::nullopt,
                    Problem{ProblemKind::CalibrationOutOfRange,
                            {size, settingsPath, entry.eyeDistance}},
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
        if (isNumber && isEyeDistanceInRange(head, pictureSize)) {
            headSize = head;
        }
        return {eyeDistance, std::nullopt, eyeToMouth, personNumbers(entry.person), headSize};
    }
    if (!otherSizes.isEmpty()) {
        return {
            std::nullopt,
            Problem{ProblemKind::CalibratedAtOthers, {otherSizes.join(QStringLiteral(", ")), size}},
            std::nullopt,
            {},
            std::nullopt};
    }
    return {
        std::nullopt, Problem{ProblemKind::NotCalibrated, {size}}, std::nullopt, {}, std::nullopt};
}
std::optional<Problem> SettingsStore::storeCalibration(const QString& camera, QSize pictureSize,
                                                       double eyeDistance,
                                                       std::optional<double> eyeToMouth,
                                                       const QString& cameraName,
                                                       std::span<const double> person,
                                                       std::optional<double> headSize) const {
    if (!isEyeDistanceInRange(eyeDistance, pictureSize)) {
        return Problem{ProblemKind::SizeOutOfRange,
                       {QString::number(eyeDistance), sizeText(pictureSize)}};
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
