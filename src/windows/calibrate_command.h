#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// `sitback --calibrate`: the face judge calibrated for one camera (or
// source) and its picture size, with no window. A camera session connects
// the camera as the main window's would, with no view: its pipeline's
// judge branch feeds the face judge's worker, which watches for 20
// detections (up to 30 s), and their median size is stored: the same
// calibration as the menu's "보정" (FaceJudge::calibrate()).
//
// It shows nothing on screen: it runs on Qt's offscreen platform, so it
// works the same with or without a display (over ssh, from a script). A
// camera that another sitback holds (V4L2 serves one program at a time)
// cannot be opened: it says so and suggests the running program's menu
// ("보정"), or --shared, where PipeWire serves both.

#include <QObject>
#include <QString>

#include <memory>

#include "capture/camera_choice.h"
#include "capture/camera_session.h"
#include "face/face_judge.h"

class CalibrateCommand : public QObject {
    Q_OBJECT

public:
    CalibrateCommand(capture::CameraChoice camera, FaceJudgeOptions options,
                     QObject* parent = nullptr);
    ~CalibrateCommand() override;

    // Connects the camera and calibrates; finished() tells the outcome.
    // Returns at once.
    void start();

signals:
    // The exit code (0: calibrated and stored; 1: not), and the one line
    // for standard output or standard error.
    void finished(int exitCode, const QString& standardOutput, const QString& standardError);
    // Another detection gathered: `detections` of `wanted`.
    void progressed(int detections, int wanted);

private:
    void connected(bool ok);
    void finish(int exitCode, const QString& standardOutput, const QString& standardError);

    capture::CameraChoice camera;
    FaceJudgeOptions options;
    // The judge's pictures, from the session's pipeline to the judge's worker.
    const std::shared_ptr<common::LatestPicture> judgePictures =
        std::make_shared<common::LatestPicture>();
    std::unique_ptr<capture::CameraSession> session;
    std::unique_ptr<FaceJudge> judge;
    bool done = false;
};

// Runs `sitback --calibrate` from main(): the application object, the
// command and its event loop. Returns the exit code.
int runCalibrateCommand(int& argc, char** argv, const capture::CameraChoice& camera);
