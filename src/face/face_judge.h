#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge as the program runs it: the face worker waiting on the
// judge's mailbox, each verdict passed on as it comes; the calibration kept
// for the camera and picture size in use, read (on the worker's thread) and
// written off the UI thread; and calibrating, owned here alone: the detections gathered, the
// progress told, the give-up rule, the outcome stored and said in words.
// The main window's "보정" and `sitback --calibrate` both call calibrate().
//
// For the UI thread. Nothing here waits: the worker detects on its own
// thread and pushes what it finds, and the settings file is read and
// written on others.

#include <QFutureWatcher>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

#include "common/latest_picture.h"
#include "face/calibration.h"
#include "face/calibration_outcome.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/face_worker.h"
#include "face/module_load_mark.h"
#include "face/picture_change.h"
#include "settings/settings_store.h"

struct FaceJudgeOptions {
    // Where the module is looked for. Tests point it elsewhere; the program
    // always uses the default (never a folder from the environment).
    QStringList moduleDirs = face::defaultModuleDirs();
    QString modelPath = QString::fromLatin1(face::kLandmarkModelPath);
    QString settingsPath = settings::SettingsStore::defaultPath();
    QString loadMarkFolder = face::defaultLoadMarkFolder();
    // What the settings file names the camera by beside its identity (the
    // --source's description); empty: the identity alone.
    QString cameraName;
    // How long a calibration may take for its detections. Tests of a build
    // many times slower than the program's (ThreadSanitizer's) give it
    // longer, so its outcome is the one they look for.
    std::chrono::seconds calibrationTime = face::kCalibrationTime;
};

// How long a calibration waits for a picture, once the worker is ready or
// since the last one, before it is given up for want of pictures. A slow
// machine that still sends them has the collector's own bound (30 s).
inline constexpr int kCalibrationGiveUpMs = 15000;

class FaceJudge : public QObject {
    Q_OBJECT

public:
    // Starts the worker, which loads the module and the model on its thread
    // and then judges the pictures that come into `pictures`.
    FaceJudge(FaceJudgeOptions options, std::shared_ptr<common::LatestPicture> pictures,
              QObject* parent = nullptr);
    ~FaceJudge() override;

    // A calibration, stored or made in this run, is in use (else the
    // default reference).
    bool isCalibrated() const { return calibrated; }

    // Calibrates on the next pictures: 20 detections, however long they
    // take up to 30 s, their medians the reference from then on.
    // calibrationProgress() tells how far it is, calibrationFinished() the
    // outcome; a success is stored for the camera and picture size.
    void calibrate();
    bool isCalibrating() const { return calibrating; }

    // The picture the tick shows (the preview's sample): when it has
    // changed much since the last detection, the next one comes at once
    // (picture_change.h).
    void pictureShown(analysis::BgrImageView picture);

    // Its worker, for a look at what it reports (tests, measurements).
    face::FaceWorker& worker() { return faceWorker; }

    // The camera and picture size of the pictures judged last.
    QString identity() const { return pictureIdentity; }
    QSize pictureSize() const { return lookedUpSize; }

signals:
    // A detection's verdict, and its picture with the face drawn in
    // (face::kViewWidth wide).
    void judged(const face::FaceJudgement& judgement, const QImage& view);
    // The face judge cannot run (the module, the model): why, naming what
    // to install; `shown`, when not empty, the same in Korean. Once.
    void failed(const QString& problem, const QString& shown);
    // isCalibrated() changed.
    void calibratedChanged(bool calibrated);
    // A calibration under way has gathered `detections` of the about
    // `wanted` it takes.
    void calibrationProgress(int detections, int wanted);
    // A calibration ended: its face size found and stored
    // (outcome.stored()), or why not. A calibration that failed has changed
    // nothing stored.
    void calibrationFinished(const face::CalibrationOutcome& outcome);

private:
    void workerReady();
    void workerFailed(const QString& error, const QString& shown);
    void detected(const face::FaceWorker::Report& report);
    void gather(const face::FaceWorker::Report& report);
    void endCalibration();
    void finishCalibration(const face::CalibrationResult& result);
    void failCalibration(const face::CalibrationOutcome& outcome);
    void giveUp();

    FaceJudgeOptions options;
    face::FaceWorker faceWorker;
    bool failureTold = false;
    bool calibrated = false;

    // Of the pictures judged last.
    QString pictureIdentity;
    QSize lookedUpSize;
    // For the change test: the tick's picture when the last detection
    // came (or when it last asked for one), and the latest it showed.
    face::ChangeSample changeReference;
    face::ChangeSample lastShown;

    // A calibration under way: the detections from its first one on, all
    // of one source and picture size.
    bool calibrating = false;
    std::optional<face::CalibrationCollector> collector;
    QString calibrationSource;
    QSize calibrationSize;
    QTimer giveUpTimer;  // from the worker being ready
    QFutureWatcher<std::optional<settings::Problem>> store;
    face::CalibrationOutcome storedOutcome;  // of the calibration being stored
};
