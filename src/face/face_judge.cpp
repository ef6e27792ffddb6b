// The face judge in the program: its worker's verdicts, its calibrations.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_judge.h"

#include "common/background.h"
#include "face/face_log.h"

namespace {

face::FaceWorker::Options workerOptions(const FaceJudgeOptions& options) {
    face::FaceWorker::Options made;
    made.moduleDirs = options.moduleDirs;
    made.modelPath = options.modelPath;
    made.loadMarkFolder = options.loadMarkFolder;
    // On the worker's thread.
    made.storedCalibration = [path = options.settingsPath](const QString& source, QSize size) {
        const settings::SettingsStore::Calibration stored =
            settings::SettingsStore(path).calibration(source, size);
        if (!stored.eyeDistance) {
            qCDebug(lcFace).noquote()
                << "default reference:"
                << (stored.problem ? settings::inEnglish(*stored.problem) : QString());
            return std::optional<face::CalibratedFace>();
        }
        return std::optional<face::CalibratedFace>(
            face::CalibratedFace(face::FaceSize(*stored.eyeDistance, stored.eyeToMouth.value_or(0),
                                                stored.headSize.value_or(0)),
                                 face::printFromNumbers(stored.person)));
    };
    return made;
}

}  // namespace

FaceJudge::FaceJudge(FaceJudgeOptions given, std::shared_ptr<common::LatestPicture> pictures,
                     QObject* parent)
    : QObject(parent),
      options(std::move(given)),
      faceWorker(std::move(pictures), workerOptions(options)) {
    connect(&faceWorker, &face::FaceWorker::ready, this, &FaceJudge::workerReady);
    connect(&faceWorker, &face::FaceWorker::failed, this, &FaceJudge::workerFailed);
    connect(&faceWorker, &face::FaceWorker::detected, this, &FaceJudge::detected);

    giveUpTimer.setSingleShot(true);
    giveUpTimer.setInterval(kCalibrationGiveUpMs);
    connect(&giveUpTimer, &QTimer::timeout, this, &FaceJudge::giveUp);

    connect(&store, &QFutureWatcherBase::finished, this, [this] {
        if (const std::optional<settings::Problem> problem = store.result()) {
            emit calibrationFinished(
                face::CalibrationOutcome{face::OutcomeKind::NotStored, {}, std::nullopt, problem});
            return;
        }
        emit calibrationFinished(storedOutcome);
    });
}

FaceJudge::~FaceJudge() = default;

void FaceJudge::workerReady() {
    if (calibrating) giveUpTimer.start();
}

void FaceJudge::workerFailed(const QString& error, const QString& shown) {
    if (calibrating) {
        failCalibration(
            face::CalibrationOutcome{face::OutcomeKind::JudgeCannotRun, {}, faceWorker.problem()});
    }
    if (failureTold) return;
    failureTold = true;
    emit failed(error, shown);
}

void FaceJudge::detected(const face::FaceWorker::Report& report) {
    changeReference = lastShown;  // about the picture just judged
    pictureIdentity = report.source;
    lookedUpSize = report.pictureSize;
    if (report.calibrated != calibrated) {
        calibrated = report.calibrated;
        emit calibratedChanged(calibrated);
    }
    emit judged(report.judgement, report.view);
    if (calibrating) gather(report);
}

void FaceJudge::pictureShown(analysis::BgrImageView picture) {
    lastShown = face::sampleForChange(picture);
    if (!changeReference.valid) {
        changeReference = lastShown;
        return;
    }
    if (face::changeBetween(changeReference, lastShown) >= face::kQuickChange) {
        changeReference = lastShown;  // one hurry for one change
        faceWorker.hurry();
    }
}

void FaceJudge::calibrate() {
    if (calibrating) return;
    calibrating = true;
    collector.reset();
    if (faceWorker.phase() == face::FaceWorker::Phase::Failed) {
        // Said from the event loop, as any other outcome.
        QTimer::singleShot(0, this, [this, problem = faceWorker.problem()] {
            if (calibrating) {
                failCalibration(
                    face::CalibrationOutcome{face::OutcomeKind::JudgeCannotRun, {}, problem});
            }
        });
        return;
    }
    faceWorker.setCalibrating(true);
    if (faceWorker.phase() == face::FaceWorker::Phase::Ready) giveUpTimer.start();
}

// One detection of a calibration: gathered while its pictures keep the
// source and size of its first; the outcome once enough are in.
void FaceJudge::gather(const face::FaceWorker::Report& report) {
    const auto now = face::CalibrationCollector::Clock::now();
    if (!collector) {
        collector.emplace(now, options.calibrationTime);
        calibrationSource = report.source;
        calibrationSize = report.pictureSize;
    }
    if (report.pictureSize != calibrationSize) {
        return failCalibration(face::CalibrationOutcome{face::OutcomeKind::SizeChanged});
    }
    collector->add(report.faceSize, report.print);
    // Pictures come: the give-up rule is for a camera that sends none.
    giveUpTimer.start();
    emit calibrationProgress(collector->gathered(), face::kCalibrationDetections);
    if (collector->finished(now)) finishCalibration(collector->result(now));
}

void FaceJudge::endCalibration() {
    calibrating = false;
    collector.reset();
    giveUpTimer.stop();
    faceWorker.setCalibrating(false);
}

void FaceJudge::failCalibration(const face::CalibrationOutcome& outcome) {
    endCalibration();
    emit calibrationFinished(outcome);
}

void FaceJudge::finishCalibration(const face::CalibrationResult& result) {
    if (!result.eyeDistance) return failCalibration(face::outcomeOf(result));
    endCalibration();
    const double eyeDistance = *result.eyeDistance;
    const std::optional<double> eyeToMouth = result.eyeToMouth;
    const std::optional<double> headSize = result.headSize;
    const QString identity = calibrationSource;
    const QSize size = calibrationSize;
    const std::vector<double> person =
        result.person ? face::printNumbers(*result.person) : std::vector<double>();
    // The worker uses it from now on.
    faceWorker.setCalibratedSize(
        face::CalibratedFace(
            face::FaceSize(eyeDistance, eyeToMouth.value_or(0), headSize.value_or(0)),
            result.person),
        identity, size);
    // What the judge measures: the head model's size where the landmarks
    // fit it, and the face's size across and eyes to mouth (each the median
    // of five landmark distances) beside it, not the eye distance alone.
    const QString across = QString::number(eyeDistance, 'f', 1);
    const QString picture = settings::sizeText(size);
    // Set field by field: GCC 12 under -fsanitize=thread takes the move of
    // a whole outcome's empty optionals for a read of uninitialised memory.
    if (eyeToMouth && headSize.value_or(0) > 0) {
        storedOutcome.kind = face::OutcomeKind::StoredHead;
        storedOutcome.args = QStringList{QString::number(*headSize, 'f', 1), across,
                                         QString::number(*eyeToMouth, 'f', 1), picture};
    } else if (eyeToMouth) {
        storedOutcome.kind = face::OutcomeKind::Stored;
        storedOutcome.args = QStringList{across, QString::number(*eyeToMouth, 'f', 1), picture};
    } else {
        storedOutcome.kind = face::OutcomeKind::StoredAcross;
        storedOutcome.args = QStringList{across, picture};
    }
    storedOutcome.problem.reset();
    storedOutcome.notStored.reset();
    qCDebug(lcFace).noquote() << "calibrated for" << identity << ":" << inEnglish(storedOutcome);
    store.setFuture(common::inBackground([path = options.settingsPath, identity, size, eyeDistance,
                                          eyeToMouth, name = options.cameraName, person, headSize] {
        return settings::SettingsStore(path).storeCalibration(identity, size, eyeDistance,
                                                              eyeToMouth, name, person, headSize);
    }));
}

void FaceJudge::giveUp() {
    if (!calibrating) return;
    // Pictures that came, however few, are told as such: "no picture came"
    // would send the person to check a camera that works.
    const int gathered = collector ? collector->gathered() : 0;
    endCalibration();
    const QString seconds = QString::number(kCalibrationGiveUpMs / 1000);
    emit calibrationFinished(
        gathered > 0 ? face::CalibrationOutcome{face::OutcomeKind::FewPictures,
                                                {QString::number(gathered), seconds}}
                     : face::CalibrationOutcome{face::OutcomeKind::NoPicture, {seconds}});
}
