#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's one settings file, $XDG_CONFIG_HOME/sitback/sitback.conf
// (~/.config/sitback/sitback.conf when unset): the user's choices (the
// judge, the history, the warning's: warning_settings.h) and the face
// judge's calibrations, one per camera and picture size. An INI file written
// through QSettings, only when the user changes a choice or calibrates; no
// picture is ever stored.
//
//   [General]
//   judge=face
//   history=off
//   [calibrations]
//   1\camera=v4l2:/dev/video0 HD Webcam
//   1\size=640x480
//   1\eyeDistance=83.4
//   1\eyeToMouth=90.1
//   1\headSize=84.2
//   1\person=312.5 190.2 83.1 0.81 2.1 1.05 0.84
//   size=1
//
// A file that cannot be read, a value that is not what it should be, or a
// calibration of another camera or picture size is ignored with the reason
// (the caller then falls back on the skin judge or the default reference);
// such a file is never written over, so nothing in it is lost.

#include "common/judge_kind.h"
#include "settings/settings_problem.h"
#include "settings/settings_words.h"

#include <QSettings>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace settings {

// Whether a calibrated eye distance, in pixels, may be taken at a picture
// of `pictureSize`: from 8 (below, HOG finds no face at all) to half the
// picture's width (above, the eyes would be more than half the picture
// apart). The head's size is held to the same range.
bool isEyeDistanceInRange(double distance, QSize pictureSize);

// A picture size as a calibration is stored under it: "640x480".
QString sizeText(QSize size);

class SettingsStore {
public:
    // The file's place for the current user.
    static QString defaultPath();
    explicit SettingsStore(QString path = defaultPath());
    QString path() const { return settingsPath; }

    struct Judge {
        std::optional<common::JudgeKind> kind;  // empty: none chosen, or unusable
        std::optional<Problem> problem;         // why an existing choice is not used
    };
    Judge judge() const;

    struct Calibration {
        std::optional<double> eyeDistance;  // empty: none usable
        // Why not: not calibrated, calibrated for another size, a bad value,
        // the file unreadable.
        std::optional<Problem> problem;
        // Eyes to mouth (FaceSize::down) as calibrated; empty for a
        // calibration made before it was measured.
        std::optional<double> eyeToMouth;
        // Who was calibrated, as stored (the face judge reads the numbers);
        // empty when not stored or not numbers.
        std::vector<double> person;
        // The head's size whatever its pose (FaceSize::head) as calibrated;
        // empty for a calibration made before it was measured.
        std::optional<double> headSize;
    };
    // camera: an opaque identity (device, PipeWire node, a hash of a
    // launch description); pictureSize: of the frames judged.
    Calibration calibration(const QString& camera, QSize pictureSize) const;

    // Whether to keep a history of the judgements: yes unless history=off.
    // A file that cannot be read keeps none (it may have said off), with
    // the reason.
    struct KeepHistory {
        bool keep = true;
        std::optional<Problem> problem;
    };
    KeepHistory keepHistory() const;

    // A plain value of the general section (settings of their own files,
    // such as warning_settings.h): its text when set; empty when absent or
    // the file cannot be read, which `problem` then says.
    struct Value {
        std::optional<QString> text;
        std::optional<Problem> problem;
    };
    Value value(const QString& key) const;

    // Each returns nothing on success, otherwise why nothing was stored;
    // the file is then as it was.
    std::optional<Problem> storeValue(const QString& key, const QString& text) const;
    std::optional<Problem> storeJudge(common::JudgeKind kind) const;
    std::optional<Problem> storeKeepHistory(bool keep) const;
    // `cameraName`, when given, is written beside the camera's identity for
    // a person reading the file (a --source's description, say, where the
    // identity is a hash).
    std::optional<Problem> storeCalibration(const QString& camera, QSize pictureSize,
                                            double eyeDistance,
                                            std::optional<double> eyeToMouth = std::nullopt,
                                            const QString& cameraName = QString(),
                                            std::span<const double> person = {},
                                            std::optional<double> headSize = std::nullopt) const;

private:
    // Why the existing file cannot be read; nothing when it can or is absent.
    std::optional<Problem> readProblem() const;
    std::optional<Problem> write(const std::function<void(QSettings&)>& change,
                                 const std::function<bool(QSettings&)>& written) const;

    QString settingsPath;
};

}  // namespace settings
