#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How a calibration ended: a kind and what it names (the face's size, the
// counts, the seconds, or the judge's or the settings file's problem). Its
// words come from the kind: English for standard output and the logs,
// Korean for the program's notice.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "face/calibration.h"
#include "face/face_problem.h"
#include "settings/settings_problem.h"

namespace face {

enum class OutcomeKind {
    StoredHead,      // args: head size, size across, eyes to mouth, the picture size
    Stored,          // args: size across, eyes to mouth, the picture size ("640x480")
    StoredAcross,    // args: size across, the picture size
    TooBusy,         // args: detections, seconds
    NoFace,          //
    FewFaces,        // args: faces, detections
    Moved,           // args: how much its size varied ("20 %")
    SizeChanged,     //
    FewPictures,     // args: pictures, seconds
    NoPicture,       // args: seconds
    JudgeCannotRun,  // problem: why
    NotStored,       // notStored: why
};

// The enum's last kind, for the tables over every kind.
inline constexpr OutcomeKind kLastOutcomeKind = OutcomeKind::NotStored;

struct CalibrationOutcome {
    explicit CalibrationOutcome(OutcomeKind kind = OutcomeKind::NoFace, QStringList args = {},
                                std::optional<Problem> problem = std::nullopt,
                                std::optional<settings::Problem> notStored = std::nullopt)
        : kind(kind),
          args(std::move(args)),
          problem(std::move(problem)),
          notStored(std::move(notStored)) {}
    OutcomeKind kind;
    QStringList args;
    std::optional<Problem> problem;              // JudgeCannotRun's
    std::optional<settings::Problem> notStored;  // NotStored's

    // The face's size was found and stored.
    bool stored() const {
        return kind == OutcomeKind::StoredHead || kind == OutcomeKind::Stored ||
               kind == OutcomeKind::StoredAcross;
    }
};

// Why the collected detections gave no calibration (`result` has a failure).
CalibrationOutcome outcomeOf(const CalibrationResult& result);

// "face size 71.2 px head, 83.4 px across, 90.1 px eyes to mouth at
// 640x480"; "no face was seen: ...".
QString inEnglish(const CalibrationOutcome& outcome);
// "얼굴 크기 머리 71.2 px, 가로 83.4 px, 눈에서 입까지 90.1 px (640x480)";
// "얼굴이 보이지 않았습니다. ...".
QString inKorean(const CalibrationOutcome& outcome);

}  // namespace face
