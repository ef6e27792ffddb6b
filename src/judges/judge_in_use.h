#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The one owner of the judge in use. It switches between the skin judge
// and the face judge, keeps a face judge switched away from loaded for a
// while, points the camera's judge pictures at the face judge's mailbox,
// and runs calibrations. The tick asks it where the newest picture goes
// and for one verdict; the windows show what it gives, and the desktop
// (menu, messages) follows it by its signals.
//
// For the UI thread; nothing here waits (the face judge's worker detects on
// its own thread and pushes what it finds).

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "capture/camera_session.h"
#include "common/latest_picture.h"
#include "face/face_judge.h"
#include "judges/calibration_steps.h"
#include "judges/face_verdicts.h"
#include "judges/judge.h"
#include "judges/kept_face_judge.h"
#include "judges/skin_judge.h"

namespace judges {

class JudgeInUse : public QObject {
    Q_OBJECT

public:
    // `workImage`: the skin judge's picture, the work image.
    explicit JudgeInUse(QImage& workImage, QObject* parent = nullptr);
    ~JudgeInUse() override;

    // The camera the face judge's pictures come from (from its first
    // pipeline on), and what its calibrations name it by beside its
    // identity (readable, may be empty).
    void setCamera(capture::CameraSession* camera, const QString& cameraName);

    // The skin judge (the default), or the face judge, whose worker then
    // starts (or the one switched away from in the last two minutes, its
    // model still loaded, goes on), the camera staying open. When the face
    // judge cannot run, judgeProblem() says why and the skin judge goes
    // on: at once when its module is not installed, later when its worker
    // fails (the model missing or damaged).
    void setJudge(common::JudgeKind kind);
    common::JudgeKind judge() const;
    // Where setJudge(Face) finds the module, the model and the settings.
    void setFaceJudgeOptions(const FaceJudgeOptions& options) { faceOptions = options; }
    const FaceJudgeOptions& faceJudgeOptions() const { return faceOptions; }
    // The face judge in use; null with the skin judge.
    FaceJudge* faceJudge() const { return faceInUse.get(); }

    // The tick's: where the newest picture goes, the verdict on it, and
    // the picture under the preview.
    Judge& inUse();
    Verdict verdict(bool newPicture);
    const QImage& picture() const;
    // No video: no judgement until the next picture, and black under the
    // preview. True when that picture changed.
    bool showNoVideo();
    // Watching off: black under the preview; true when it changed.
    bool blank();

    // Calibrates the face judge in use (nothing with the skin judge): a
    // lead-in first (calibration()), then the judge gathers;
    // calibrationOutcome() tells how it went. No warning meanwhile.
    void calibrate();
    const CalibrationSteps& calibration() const { return steps; }
    // After the next look of the face judge in use: calibrationSuggested()
    // if it has no calibration for this camera and picture size.
    void suggestCalibrationIfNone() { suggestCalibration = faceInUse != nullptr; }
    // No warning from the face judge while `question` (offering a
    // calibration) is open, so that it can be answered.
    void holdWarningWhileAsking(QObject* question);

signals:
    void judgeChanged(common::JudgeKind kind);
    // The face judge cannot run: why, naming what to install (`shown`, when
    // not empty, the same in Korean). The skin judge is in use again.
    void judgeProblem(const QString& problem, const QString& shown);
    // The face judge in use has (or no longer has) a calibration.
    void faceCalibratedChanged(bool calibrated);
    // The face judge in use has no calibration (suggestCalibrationIfNone()).
    void calibrationSuggested();
    // A calibration ended: stored, with what was measured, or why not.
    void calibrationOutcome(const face::CalibrationOutcome& outcome);
    // The face judge's verdict has just turned too close: acted on at once,
    // not at the next tick.
    void cameTooClose();
    // A warning up ends now: a calibration starts or is offered.
    void warningHeld();

private:
    void followFaceJudge(FaceJudge& judge);

    SkinJudge skin;
    FaceVerdicts face;
    FaceJudgeOptions faceOptions;
    QPointer<capture::CameraSession> camera;
    QString cameraName;
    // The face judge's pictures, from the camera's pipeline to its worker.
    const std::shared_ptr<common::LatestPicture> judgePictures =
        std::make_shared<common::LatestPicture>();
    std::unique_ptr<FaceJudge> faceInUse;
    KeptFaceJudge faceKept;  // switched away from, its model still loaded
    CalibrationSteps steps;
    bool suggestCalibration = false;     // at the face judge's next look
    QPointer<QObject> calibrationAsked;  // the question offering a calibration
};

}  // namespace judges
