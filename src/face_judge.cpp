// The face judge in the program: its worker, its calibrations in the settings file.
#include "face_judge.h"

#include "capture/background.h"
#include "face/face_log.h"
#include "face/face_worker.h"

namespace {

// How often the worker's state is looked at: its failure, calibration.
constexpr int kWatchIntervalMs = 100;

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

}  // namespace

FaceJudge::FaceJudge(FaceJudgeOptions given, QObject* parent)
    : QObject(parent), options(std::move(given)) {
    face::FaceWorker::Options workerOptions;
    workerOptions.moduleDirs = options.moduleDirs;
    workerOptions.modelPath = options.modelPath;
    workerOptions.loadMarkFolder = options.loadMarkFolder;
    worker = std::make_unique<face::FaceWorker>(workerOptions);

    watchTimer.setInterval(kWatchIntervalMs);
    connect(&watchTimer, &QTimer::timeout, this, &FaceJudge::watch);
    watchTimer.start();

    connect(&lookup, &QFutureWatcherBase::finished, this, [this] {
        const LookedUp answer = lookup.result();
        // The version was taken when the look-up began. A newer look-up or a finished calibration
        // has raised it since, and this answer would then overwrite a newer reference with an
        // older one.
        if (answer.version != referenceVersion) return;
        // With nothing stored there is nothing to set: lookUpCalibration() has already put the
        // worker on its default.
        if (answer.calibration.eyeDistance) {
            worker->setCalibratedEyeDistance(answer.calibration.eyeDistance);
        } else {
            qCDebug(lcFace).noquote() << "default reference:" << answer.calibration.problem;
        }
    });
    connect(&store, &QFutureWatcherBase::finished, this, [this] {
        const QString problem = store.result();
        // The store's answer is the problem in words, so an empty one means success. The text then
        // told is the one finishCalibration() left in storedText.
        if (!problem.isEmpty()) {
            emit calibrationFinished(false, problem);
            return;
        }
        emit calibrationFinished(true, storedText);
    });
}

// Defined here because the header only forward-declares FaceWorker, and the unique_ptr needs the
// whole type to delete it.
FaceJudge::~FaceJudge() = default;

void FaceJudge::offer(const QImage& picture, const QString& identity) {
    if (picture.isNull()) return;
    if (identity != pictureIdentity || picture.size() != lookedUpSize) {
        // Both are set before the look-up, which reads them as its key. The look-up in turn comes
        // before offerFrame(), so that a picture from a new camera or of a new size is not handed
        // over while the previous one's reference is still set.
        pictureIdentity = identity;
        lookedUpSize = picture.size();
        lookUpCalibration();
    }
    worker->offerFrame(picture);
}

face::FaceJudgement FaceJudge::judgement() const { return worker->latestJudgement(); }

QImage FaceJudge::view() const { return worker->latestView(); }

void FaceJudge::lookUpCalibration() {
    // Until the answer is in: the default reference for this size.
    worker->setCalibratedEyeDistance(std::nullopt);
    // The number travels with the request and comes back in the answer. The path, identity and
    // size are copied into the call, since it runs on another thread while offer() may change the
    // members.
    const int version = ++referenceVersion;
    lookup.setFuture(capture::inBackground(
        [path = options.settingsPath, identity = pictureIdentity, size = lookedUpSize, version] {
            return LookedUp{version, face::SettingsStore(path).calibration(identity, size)};
        }));
}

void FaceJudge::calibrate() {
    if (calibrating) return;
    calibrating = true;
    // An invalid clock means "not started": watch() starts it once the worker has left Loading, so
    // that a slow load does not use up the time allowed.
    calibrationClock.invalidate();
    worker->startCalibration();
}

// Runs every 100 ms and turns the worker's state into signals by comparing it with what was told
// last. A calibration's end is therefore noticed up to about one interval late.
void FaceJudge::watch() {
    const face::FaceWorker::Status status = worker->status();
    if (status.calibrated != calibrated) {
        calibrated = status.calibrated;
        emit calibratedChanged(calibrated);
    }
    if (calibrating) {
        if (status.phase != face::FaceWorker::Phase::Loading && !calibrationClock.isValid()) {
            calibrationClock.start();
        }
        if (!worker->calibration().running) {
            finishCalibration();
        } else if (calibrationClock.isValid() &&
                   calibrationClock.elapsed() > kCalibrationGiveUpMs) {
            worker->cancelCalibration();
            // Cleared before the signal, so that a slot connected to it sees isCalibrating() as
            // false and may call calibrate() again at once.
            calibrating = false;
            emit calibrationFinished(
                false, QStringLiteral("no picture came from the camera for %1 s: check the camera "
                                      "and try again")
                           .arg(kCalibrationGiveUpMs / 1000));
        }
    }
    // The phase is read again at each tick, and without the flag the same failure would be told
    // ten times a second.
    if (status.phase == face::FaceWorker::Phase::Failed && !failureTold) {
        failureTold = true;
        emit failed(status.error, status.shownError);
    }
}

void FaceJudge::finishCalibration() {
    // Reached from watch() when the worker's calibration no longer runs. A failure is told at
    // once; a success is told only when the file has been written, by the handler of `store`.
    calibrating = false;
    const face::FaceWorker::Calibration calibration = worker->calibration();
    // Two failures: a result without an eye distance brings its own reason, while no result at all
    // gets the fixed sentence.
    if (!calibration.result || !calibration.result->eyeDistance) {
        emit calibrationFinished(false, calibration.result
                                            ? QString::fromStdString(calibration.result->failure)
                                            : QStringLiteral("the calibration was not made"));
        return;
    }
    const double eyeDistance = *calibration.result->eyeDistance;
    const QSize size = calibration.pictureSize;
    // The worker uses it from now on; a stored one looked up earlier must
    // not come after it.
    ++referenceVersion;
    storedText =
        QStringLiteral("eye distance %1 px at %2").arg(eyeDistance, 0, 'f', 1).arg(sizeText(size));
    qCDebug(lcFace).noquote() << "calibrated for" << pictureIdentity << ":" << storedText;
    store.setFuture(capture::inBackground(
        [path = options.settingsPath, identity = pictureIdentity, size, eyeDistance] {
            return face::SettingsStore(path).storeCalibration(identity, size, eyeDistance);
        }));
}
