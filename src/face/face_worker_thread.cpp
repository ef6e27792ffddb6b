// The face worker's thread: waiting for the newest picture, paced detection,
// the verdict and the view with the face drawn, pushed to the owner.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_worker_thread.h"

#include <QPainter>

#include <pthread.h>

#include <ctime>

#include "face/default_reference.h"
#include "face/detection_picture.h"
#include "face/face_log.h"

namespace face {

namespace {

std::chrono::microseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

// The picture detection ran on, kViewWidth wide, with the face drawn in.
QImage makeView(const QImage& picture, const std::optional<FoundFace>& face) {
    QImage view = scaledForDetection(picture, kViewWidth).convertToFormat(QImage::Format_RGB32);
    if (!face) return view;
    const double scale = static_cast<double>(view.width()) / picture.width();
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 255, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(face->box.topLeft() * scale, face->box.size() * scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    for (const QPointF& eye : {face->leftEye, face->rightEye}) {
        painter.drawEllipse(eye * scale, 1.5, 1.5);
    }
    return view;
}

}  // namespace

void FaceWorker::Thread::run(const std::stop_token& stop) {
    // Its own name, so that it shows apart in top and /proc.
    pthread_setname_np(pthread_self(), "sitback-face");
    if (!load(stop)) return;
    // Each time a picture that comes after the rest, the freshest there
    // can be, so detections keep to the pace of the pictures too; a
    // still picture, which stays in the mailbox alone, is judged on
    // again after the patience (not while idle). While calibrating,
    // whatever is there.
    while (std::optional<common::LatestPicture::Letter> letter =
               pictures->waitNewer(pictures->generation(), stop, patience())) {
        const std::chrono::microseconds cpuStart = threadCpuTime();
        const bool calibrating = followReference(*letter);
        {
            const std::lock_guard lock(shared->mutex);
            shared->detectingSince = Clock::now();
        }
        Report report = detect(letter->picture);
        {
            const std::lock_guard lock(shared->mutex);
            shared->detectingSince.reset();
        }
        // The module has made a detection and come back: a crash from
        // now on is not the damaged install the mark is for.
        mark.reset();
        report.source = letter->source;
        const std::chrono::microseconds busy = threadCpuTime() - cpuStart;
        busyTotal += busy;
        report.busy = busyTotal;
        report.detections = ++detections;
        qCDebug(lcFace) << "detection at" << detectionSize.width() << "x" << detectionSize.height()
                        << "took" << busy.count() << "us; eye distance"
                        << report.eyeDistance.value_or(0.0) << "size across"
                        << (report.faceSize ? report.faceSize->across : 0.0) << "down"
                        << (report.faceSize ? report.faceSize->down : 0.0) << ";"
                        << report.judgement.title.c_str();
        shared->owner.post(
            [report = std::move(report)](FaceWorker& owner) { emit owner.detected(report); });
        if (!rest(busy, calibrating, stop)) break;
    }
}

// The reference for this picture, as the owner last said: its
// calibration when it is for this picture's source and size, else the
// default for its width. Returns whether a calibration runs.
bool FaceWorker::Thread::followReference(const common::LatestPicture::Letter& letter) {
    if (letter.source != lookedUpSource || letter.picture.size() != lookedUpSize) {
        lookedUpSource = letter.source;
        lookedUpSize = letter.picture.size();
        lookUpCalibration();
    }
    const std::lock_guard lock(shared->mutex);
    std::optional<CalibratedFace> calibrated;
    if (const std::optional<Shared::Calibrated>& given = shared->calibrated;
        given && given->fits(letter.source, letter.picture.size())) {
        calibrated = given->face;
    }
    const int width = letter.picture.width();
    if (shared->referenceChanged || width != judgedWidth || calibrated != calibratedInUse) {
        judgedWidth = width;
        calibratedInUse = calibrated;
        // The default is of the eye distance alone: people's faces
        // differ too much in their proportions for a default down them.
        if (calibrated) {
            frames->setReference(calibrated->size, calibrated->person);
        } else {
            frames->setReference(FaceSize(defaultReferenceEyeDistance(width)));
        }
        shared->referenceChanged = false;
    }
    return shared->calibrating;
}

// How long to wait for a newer picture before judging the last again:
// not at all while calibrating, for ever while idle.
std::chrono::milliseconds FaceWorker::Thread::patience() const {
    const std::lock_guard lock(shared->mutex);
    if (shared->calibrating) return std::chrono::milliseconds(0);
    return shared->idle ? std::chrono::milliseconds::max() : kNewPicturePatience;
}

// The stored calibration for a new source or size, unless the owner
// has given one for it meanwhile.
void FaceWorker::Thread::lookUpCalibration() {
    if (!options.storedCalibration) return;
    const std::optional<CalibratedFace> stored =
        options.storedCalibration(lookedUpSource, lookedUpSize);
    const std::lock_guard lock(shared->mutex);
    const std::optional<Shared::Calibrated>& given = shared->calibrated;
    if (given && given->fits(lookedUpSource, lookedUpSize)) return;
    shared->calibrated.reset();
    if (stored) shared->calibrated = Shared::Calibrated{*stored, lookedUpSource, lookedUpSize};
    shared->referenceChanged = true;
}

// One detection on `frame`: the frame judge picks the size, follows the
// person's face and judges it.
FaceWorker::Report FaceWorker::Thread::detect(const QImage& frame) {
    FrameJudge::Outcome outcome = frames->judgeFrame(frame);
    detectionSize = outcome.picture.size();
    Report report;
    if (outcome.face) report.eyeDistance = outcome.face->eyeDistance;
    report.faceSize = outcome.size;
    report.print = outcome.print;
    if (!outcome.error.isEmpty()) qCDebug(lcFace).noquote() << outcome.error;
    report.judgement = std::move(outcome.judgement);
    need = detectionNeed(lastJudgement, report.judgement,
                         outcome.size ? ratioOf(frames->reference(), *outcome.size) : std::nullopt);
    lastJudgement = report.judgement;
    report.view = makeView(outcome.picture, outcome.pictureFace);
    report.pictureSize = frame.size();
    report.error = outcome.error;
    report.calibrated = calibratedInUse.has_value();
    report.reference = frames->reference();
    return report;
}

// The pause after a detection that kept the thread busy for `busy`;
// false once a stop is asked for.
// A hurry cuts it down to the changing verdict's rest, which bounds
// what a picture that keeps changing costs. After a hurried detection
// whose verdict may change, the next comes as soon as the judge's
// branch has a newer picture: the verdict (a median of three) turns
// within two detections of the change.
bool FaceWorker::Thread::rest(std::chrono::microseconds busy, bool calibrating,
                              const std::stop_token& stop) {
    static constexpr DetectionPace kConfirmPace{std::chrono::milliseconds(50),
                                                kChangingPace.busyShare};
    const DetectionPace pace = confirming && need == DetectionNeed::Changing && !calibrating
                                   ? kConfirmPace
                                   : paceFor(need, calibrating);
    confirming = false;
    const auto start = Clock::now();
    std::unique_lock lock(shared->mutex);
    shared->hurried = false;
    // A calibration begun since this detection ends the rest at once:
    // after a slow detection the steady rest is long, and the
    // calibration would wait through it for its first picture.
    const auto calibrationBegun = [&] { return shared->calibrating && !calibrating; };
    const bool hurried = shared->rest.wait_for(
        lock, stop, restAfter(busy, pace), [&] { return shared->hurried || calibrationBegun(); });
    if (hurried && !calibrationBegun()) {
        qCDebug(lcFace) << "the picture changed: detecting soon";
        shared->rest.wait_until(lock, stop, start + restAfter(busy, kChangingPace),
                                [] { return false; });
        confirming = true;
    }
    return !stop.stop_requested();
}

}  // namespace face
