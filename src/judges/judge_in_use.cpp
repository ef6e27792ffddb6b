// The judge in use: switched, kept, fed from the camera, calibrated.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/judge_in_use.h"

#include <utility>

#include "face/face_module_loader.h"

namespace judges {

JudgeInUse::JudgeInUse(QImage& workImage, QObject* parent) : QObject(parent), skin(workImage) {
    connect(&steps, &CalibrationSteps::gatherNow, this, [this] {
        if (faceInUse) {
            faceInUse->calibrate();
        } else {
            steps.end();
        }
    });
}

JudgeInUse::~JudgeInUse() = default;

void JudgeInUse::setCamera(capture::CameraSession* given, const QString& name) {
    camera = given;
    cameraName = name;
    if (camera) camera->setJudgePictures(faceInUse ? judgePictures : nullptr);
}

common::JudgeKind JudgeInUse::judge() const {
    return faceInUse ? common::JudgeKind::Face : common::JudgeKind::Skin;
}

Judge& JudgeInUse::inUse() {
    if (faceInUse) return face;
    return skin;
}

const QImage& JudgeInUse::picture() const {
    if (faceInUse) return face.picture();
    return skin.picture();
}

Verdict JudgeInUse::verdict(bool newPicture) {
    Verdict verdict = inUse().judge(newPicture);
    if (faceInUse) {
        // The person sits as usual while a calibration is offered or under
        // way: no warning then, and its course after the title.
        const bool held = steps.isRunning() || !calibrationAsked.isNull();
        verdict.tooClose = verdict.tooClose && !held;
        verdict.title += steps.titleNote();
    }
    return verdict;
}

bool JudgeInUse::showNoVideo() {
    skin.forget();
    return blank();
}

bool JudgeInUse::blank() {
    const bool faceBlanked = face.blank();
    return skin.blank() || faceBlanked;
}

void JudgeInUse::setJudge(common::JudgeKind kind) {
    if (kind == judge()) return;
    if (kind == common::JudgeKind::Face) {
        // Looked for at once (a file's presence in the program's own
        // folders), so a missing module is told before anything starts.
        if (!face::FaceModule::isPresent(faceOptions.moduleDirs)) {
            emit judgeProblem(face::inEnglish(face::notInstalled()),
                              face::inKorean(face::notInstalled()));
            return;
        }
        // The one switched away from a little while ago, its model still
        // loaded, or a new one.
        faceInUse = faceKept.take();
        if (!faceInUse) {
            FaceJudgeOptions options = faceOptions;
            options.cameraName = cameraName;
            faceInUse = std::make_unique<FaceJudge>(options, judgePictures);
        }
        followFaceJudge(*faceInUse);
        face.follow(faceInUse.get());
    } else {
        suggestCalibration = false;
        face.follow(nullptr);
        faceKept.keep(std::move(faceInUse));
    }
    steps.end();
    if (camera) camera->setJudgePictures(faceInUse ? judgePictures : nullptr);
    emit judgeChanged(kind);
    // A face judge kept from before may be calibrated already.
    if (faceInUse && faceInUse->isCalibrated()) emit faceCalibratedChanged(true);
}

void JudgeInUse::followFaceJudge(FaceJudge& judge) {
    connect(&judge, &FaceJudge::judged, this,
            [this, &judge](const face::FaceJudgement& verdict, const QImage& view) {
                const bool turnedTooClose = face.take(verdict, view);
                // Its first look has read whether this camera has a
                // calibration (asked before any warning can come).
                if (std::exchange(suggestCalibration, false) && !judge.isCalibrated() &&
                    !steps.isRunning()) {
                    emit calibrationSuggested();
                }
                if (turnedTooClose) emit cameTooClose();
            });
    // Queued: the face judge is let go in answer, never inside its own
    // signal.
    connect(
        &judge, &FaceJudge::failed, this,
        [this](const QString& problem, const QString& shown) {
            setJudge(common::JudgeKind::Skin);
            emit judgeProblem(problem, shown);
        },
        Qt::QueuedConnection);
    connect(&judge, &FaceJudge::calibratedChanged, this, &JudgeInUse::faceCalibratedChanged);
    connect(&judge, &FaceJudge::calibrationProgress, &steps, &CalibrationSteps::showProgress);
    connect(&judge, &FaceJudge::calibrationFinished, this,
            [this](const face::CalibrationOutcome& outcome) {
                steps.end();
                emit calibrationOutcome(outcome);
            });
}

void JudgeInUse::calibrate() {
    if (!faceInUse || faceInUse->isCalibrating()) return;
    steps.start();
    emit warningHeld();
}

void JudgeInUse::holdWarningWhileAsking(QObject* question) {
    calibrationAsked = question;
    emit warningHeld();
}

}  // namespace judges
