#pragma once

// The face judge at work: a thread of its own loads the module and the
// landmark model, then detects on the newest picture the UI thread offered,
// a few times a second, and keeps the latest verdict ready to be read.
//
// From the UI thread (say, the 100 ms sampling tick):
//   worker.offerFrame(frame);                // cheap: copies only when wanted
//   FaceJudgement j = worker.latestJudgement();  // title text, state
//   QImage view = worker.latestView();       // what to draw under the preview
// None of these waits on a detection: they take a lock that the worker holds
// only to hand pictures and results over.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "face/calibration.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"

namespace face {

// The width of latestView(), the size of the space under the preview.
inline constexpr int kViewWidth = 160;

struct FaceWorkerOptions {
    QStringList moduleDirs = defaultModuleDirs();
    QString modelPath = QString::fromLatin1(kLandmarkModelPath);
    // Where a load of the module under way is marked (face/module_load_mark);
    // empty: nowhere. A mark left by a start that died while loading fails
    // this worker once, saying so, instead of loading again.
    QString loadMarkFolder;
    // The calibrated eye distance for the camera and picture size of the
    // frames to come; empty: the default reference for their width.
    std::optional<double> calibratedEyeDistance;
};

class FaceWorker {
public:
    using Options = FaceWorkerOptions;

    // Starts the thread, which loads the module and then the model.
    explicit FaceWorker(Options options = {});
    // Stops the thread. Waits for a detection under way (tens of
    // milliseconds), but not for the module and model load (a second or
    // more, or as long as a slow disk takes): a thread still loading is let
    // go, to end by itself once the load returns, so the program's exit is
    // never held up by it.
    ~FaceWorker();
    FaceWorker(const FaceWorker&) = delete;
    FaceWorker& operator=(const FaceWorker&) = delete;

    // The newest camera picture, any size and format. Copied (rows, stride
    // and all) only when the worker is ready for its next detection, so the
    // caller's bytes are never used after this returns.
    void offerFrame(const QImage& frame);

    // The verdict of the latest detections ("- // 상태 : 얼굴 없음" until the
    // first one, and while the worker is loading or has failed).
    FaceJudgement latestJudgement() const;
    // The picture of the latest detection, kViewWidth wide, with the face's
    // box and its two eye points drawn in; null before the first.
    QImage latestView() const;

    enum class Phase { Loading, Ready, Failed };
    struct Status {
        Phase phase = Phase::Loading;
        // Failed: why the face judge cannot run (names what to install).
        // Ready: the last detection's failure, if it failed; it counted as
        // "no face".
        QString error;
        // Failed: the same in Korean, for a window; empty where error is
        // all there is.
        QString shownError;
        bool calibrated = false;  // false: the default reference is in use
        double reference = 0;     // eye distance taken as the good distance
        QSize pictureSize;        // of the latest detection's frame
        std::uint64_t detections = 0;
        // Thread CPU time of the detections and of preparing their pictures.
        std::chrono::microseconds busy{0};
    };
    Status status() const;

    // A new calibrated eye distance for the frames to come (empty: the
    // default reference); the verdict starts afresh.
    void setCalibratedEyeDistance(std::optional<double> eyeDistance);

    // Calibration: the next detections, about 20 within at most 10 s, are
    // gathered; on success their median becomes the reference at once (the
    // caller stores it). With the worker failed, it fails at once with the
    // worker's error.
    void startCalibration();
    // Drops a calibration under way: nothing of it is kept, and it never
    // becomes the reference.
    void cancelCalibration();
    struct Calibration {
        bool running = false;
        // The outcome of the last finished calibration.
        std::optional<CalibrationResult> result;
        QSize pictureSize;  // the frames it was taken on
    };
    Calibration calibration() const;

private:
    // What the thread and the caller share: the thread keeps it alive for as
    // long as it runs, which may be after this object is gone.
    struct State;
    static void run(const std::shared_ptr<State>& state, const Options& options);
    std::shared_ptr<State> state;
    std::thread thread;
};

}  // namespace face
