// A calibration's outcome in English and in Korean, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/calibration_outcome.h"

#include "settings/settings_words.h"

namespace face {

// Turns a failed calibration into an outcome, a kind with its numbers already formatted as text,
// and turns any outcome into an English or a Korean sentence. outcomeOf fixes the order of the
// arguments for the failures it handles, and both languages read them by index, so a new order has
// to be made there and in both switches together. The two kinds that carry a problem use no
// arguments and hand the wording to that problem's own functions.
CalibrationOutcome outcomeOf(const CalibrationResult& result) {
    const QString detections = QString::number(result.detections);
    // An empty failure is read as NoFace, so a result passed here without one still gives a valid
    // outcome.
    switch (result.failure.value_or(CalibrationFailure::NoFace)) {
        case CalibrationFailure::TooBusy:
            // count() gives the bare number in the constant's own unit, and both languages print
            // it as seconds, so kCalibrationTime has to stay in seconds.
            return CalibrationOutcome{OutcomeKind::TooBusy,
                                      {detections, QString::number(kCalibrationTime.count())}};
        case CalibrationFailure::NoFace:
            return CalibrationOutcome{OutcomeKind::NoFace};
        case CalibrationFailure::FewFaces:
            // Faces come before detections: 5 faces in 20 detections give "5" and "20", read in
            // English as "only 5 of 20 pictures".
            return CalibrationOutcome{OutcomeKind::FewFaces,
                                      {QString::number(result.faces), detections}};
        case CalibrationFailure::Moved:
            // The spread is a fraction, so 0.204 becomes "20 %". The percent sign is part of the
            // argument, and the sentences must not add another.
            return CalibrationOutcome{OutcomeKind::Moved,
                                      {QString::asprintf("%.0f %%", result.spread * 100.0)}};
    }
    return CalibrationOutcome{OutcomeKind::NoFace};
}

QString inEnglish(const CalibrationOutcome& outcome) {
    // value() gives an empty string for an index past the end, so an outcome built with too few
    // arguments leaves a gap in the sentence instead of reading out of range.
    const auto a = [&outcome](qsizetype i) { return outcome.args.value(i); };
    switch (outcome.kind) {
        case OutcomeKind::StoredHead:
            // One arg() call with all the strings fills the markers in a single pass, so a percent
            // sign and digit inside an argument would not be taken for a marker.
            return QStringLiteral("face size %1 px head, %2 px across, %3 px eyes to mouth at %4")
                .arg(a(0), a(1), a(2), a(3));
        // Without a head size the indices move down by one: a(0) is the size across here, but the
        // head size in StoredHead.
        case OutcomeKind::Stored:
            return QStringLiteral("face size %1 px across, %2 px eyes to mouth at %3")
                .arg(a(0), a(1), a(2));
        case OutcomeKind::StoredAcross:
            return QStringLiteral("face size %1 px across at %2").arg(a(0), a(1));
        case OutcomeKind::TooBusy:
            return QStringLiteral(
                       "only %1 pictures could be judged in %2 s, the computer is too busy: try "
                       "again when it is less busy")
                .arg(a(0), a(1));
        case OutcomeKind::NoFace:
            return QStringLiteral(
                "no face was seen: sit in front of the camera at a good distance, face it, and "
                "try again");
        case OutcomeKind::FewFaces:
            return QStringLiteral(
                       "a face was seen in only %1 of %2 pictures: keep your face in view, facing "
                       "the camera, and try again")
                .arg(a(0), a(1));
        case OutcomeKind::Moved:
            return QStringLiteral(
                       "the face moved too much (its size varied by %1): sit still at a good "
                       "distance and try again")
                .arg(a(0));
        case OutcomeKind::SizeChanged:
            return QStringLiteral("the camera's picture size changed: calibrate again");
        case OutcomeKind::FewPictures:
            // The noun takes the second marker, so the seconds, a(1), fill the third. The count is
            // compared as text: "1" and "10" give "only 1 picture came to be judged in 10 s".
            return QStringLiteral(
                       "only %1 %2 came to be judged in %3 s (the camera sends them too seldom, "
                       "or the computer is too busy): try again, on a camera or source that "
                       "sends pictures steadily")
                .arg(a(0),
                     a(0) == QLatin1String("1") ? QStringLiteral("picture")
                                                : QStringLiteral("pictures"),
                     a(1));
        case OutcomeKind::NoPicture:
            return QStringLiteral(
                       "no picture came from the camera for %1 s: check the camera and try again")
                .arg(a(0));
        case OutcomeKind::JudgeCannotRun:
            // This calls the overload for the judge's problem, not this function again. Without a
            // problem the sentence is empty.
            return outcome.problem ? inEnglish(*outcome.problem) : QString();
        case OutcomeKind::NotStored:
            return outcome.notStored ? settings::inEnglish(*outcome.notStored) : QString();
    }
    // The switch has no default, so a compiler can warn when a new kind is left out.
    return {};
}

QString inKorean(const CalibrationOutcome& outcome) {
    const auto a = [&outcome](qsizetype i) { return outcome.args.value(i); };
    switch (outcome.kind) {
        case OutcomeKind::StoredHead:
            return QStringLiteral("얼굴 크기 머리 %1 px, 가로 %2 px, 눈에서 입까지 %3 px (%4)")
                .arg(a(0), a(1), a(2), a(3));
        case OutcomeKind::Stored:
            return QStringLiteral("얼굴 크기 가로 %1 px, 눈에서 입까지 %2 px (%3)")
                .arg(a(0), a(1), a(2));
        case OutcomeKind::StoredAcross:
            return QStringLiteral("얼굴 크기 가로 %1 px (%2)").arg(a(0), a(1));
        case OutcomeKind::TooBusy:
            // Korean names the time first, so the arguments are swapped: "7" and "10" read as 7
            // pictures in 10 seconds, with a(1) in the first marker.
            return QStringLiteral(
                       "%1초 동안 화면을 %2장밖에 판단하지 못했습니다. 컴퓨터가 너무 바쁩니다. 덜 "
                       "바쁠 때 다시 해 보세요.")
                .arg(a(1), a(0));
        case OutcomeKind::NoFace:
            return QStringLiteral(
                "얼굴이 보이지 않았습니다. 좋은 거리에서 카메라를 보고 앉아 다시 해 보세요.");
        case OutcomeKind::FewFaces:
            // The total comes before the part here, so a(1), the detections, fills the first
            // marker and a(0), the faces, the second.
            return QStringLiteral(
                       "얼굴이 화면 %1장 가운데 %2장에서만 보였습니다. 얼굴이 카메라를 보게 하고 "
                       "다시 해 보세요.")
                .arg(a(1), a(0));
        case OutcomeKind::Moved:
            return QStringLiteral(
                       "얼굴이 너무 움직였습니다 (크기가 %1 달라졌습니다). 좋은 거리에 가만히 앉아 "
                       "다시 해 보세요.")
                .arg(a(0));
        case OutcomeKind::SizeChanged:
            return QStringLiteral("카메라 화면의 크기가 바뀌었습니다. 다시 보정하세요.");
        case OutcomeKind::FewPictures:
            // Seconds first again. The Korean counter is the same for one and for many, so no noun
            // is chosen and two markers are enough.
            return QStringLiteral(
                       "%1초 동안 판단할 화면이 %2장밖에 오지 않았습니다(카메라가 화면을 드물게 "
                       "보내거나 컴퓨터가 너무 바쁩니다). 화면을 꾸준히 보내는 카메라나 영상으로 "
                       "다시 해 보세요.")
                .arg(a(1), a(0));
        case OutcomeKind::NoPicture:
            return QStringLiteral(
                       "%1초 동안 카메라에서 화면이 오지 않았습니다. 카메라를 확인하고 다시 해 "
                       "보세요.")
                .arg(a(0));
        case OutcomeKind::JudgeCannotRun:
            return outcome.problem ? inKorean(*outcome.problem) : QString();
        case OutcomeKind::NotStored:
            return outcome.notStored ? settings::inKorean(*outcome.notStored) : QString();
    }
    return {};
}

}  // namespace face
