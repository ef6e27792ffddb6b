#pragma once

// The face judge as the program runs it: the face worker fed with the
// capture layer's judge pictures; the calibration kept for the camera and
// picture size in use, read and written off the UI thread; calibrating on
// request, and what came of it in words.
//
// For the UI thread. Nothing here waits: the worker detects on its own
// thread, and the settings file is read and written on others.

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/module_load_mark.h"
#include "face/settings_store.h"

namespace face {
class FaceWorker;
}

struct FaceJudgeOptions {
    // Where the module is looked for. Tests point it elsewhere; the program
    // always uses the default (never a folder from the environment).
    QStringList moduleDirs = face::defaultModuleDirs();
    QString modelPath = QString::fromLatin1(face::kLandmarkModelPath);
    QString settingsPath = face::SettingsStore::defaultPath();
    QString loadMarkFolder = face::defaultLoadMarkFolder();
};

// How long a calibration may take once the worker is ready, before it is
// given up for want of pictures: the worker's own 10 s and some room.
inline constexpr int kCalibrationGiveUpMs = 15000;

class FaceJudge : public QObject {
    Q_OBJECT

public:
    // Starts the worker, which loads the module and the model on its thread.
    explicit FaceJudge(FaceJudgeOptions options, QObject* parent = nullptr);
    ~FaceJudge() override;

    // The newest judge picture (null: none) of the camera or source
    // `identity`. Cheap: the worker copies it only when it wants one.
    void offer(const QImage& picture, const QString& identity);

    face::FaceJudgement judgement() const;
    // The picture of the latest detection with the face drawn in; null
    // before the first.
    QImage view() const;

    // A calibration, stored or made in this run, is in use (else the
    // default reference).
    bool isCalibrated() const { return calibrated; }

    // Calibrates on the next pictures; calibrationFinished() tells the
    // outcome, and a success is stored for the camera and picture size.
    void calibrate();
    bool isCalibrating() const { return calibrating; }

    // The camera and picture size of the pictures judged last.
    QString identity() const { return pictureIdentity; }
    QSize pictureSize() const { return lookedUpSize; }

signals:
    // The face judge cannot run (the module, the model): why, naming what
    // to install; `shown`, when not empty, the same in Korean. Once.
    void failed(const QString& problem, const QString& shown);
    // isCalibrated() changed.
    void calibratedChanged(bool calibrated);
    // A calibration ended. `stored`: its eye distance was found and stored,
    // and `text` says which ("eye distance 83.4 px at 640x480"); otherwise
    // `text` says why not, in words that say what to do. A calibration that
    // failed has changed nothing stored.
    void calibrationFinished(bool stored, const QString& text);

private:
    void watch();
    void lookUpCalibration();
    void finishCalibration();

    FaceJudgeOptions options;
    std::unique_ptr<face::FaceWorker> worker;
    QTimer watchTimer;
    bool failureTold = false;
    bool calibrated = false;

    // The stored calibration, looked up for each new camera or picture size;
    // an answer is used only while the reference it was asked for is the
    // one wanted (no newer look-up, no calibration since).
    QString pictureIdentity;
    QSize lookedUpSize;
    struct LookedUp {
        int version = 0;
        face::SettingsStore::Calibration calibration;
    };
    QFutureWatcher<LookedUp> lookup;
    int referenceVersion = 0;

    bool calibrating = false;
    QElapsedTimer calibrationClock;  // from the worker being ready
    QFutureWatcher<QString> store;
    QString storedText;  // what the calibration being stored says
};
