// The face worker as its owner sees it: the thread started and let go,
// the owner's words for the pictures to come, a detection that hangs.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_worker.h"

#include <algorithm>

#include "face/face_log.h"
#include "face/face_worker_thread.h"
#include "face/module_load_mark.h"

namespace face {

FaceWorker::FaceWorker(std::shared_ptr<common::LatestPicture> pictures, Options options,
                       QObject* parent)
    : QObject(parent), shared(std::make_shared<Shared>(this)) {
    hungDetectionMs = options.hungDetectionMs;
    hangCheck.setInterval(std::max(hungDetectionMs / 4, 10));
    connect(&hangCheck, &QTimer::timeout, this, &FaceWorker::checkForHang);
    connect(this, &FaceWorker::ready, &hangCheck, qOverload<>(&QTimer::start));
    if (options.calibratedSize) {
        shared->calibrated = Shared::Calibrated{*options.calibratedSize, {}, {}};
    }
    thread = std::jthread([work = Thread(shared, std::move(pictures), std::move(options))](
                              const std::stop_token& stop) mutable { work.run(stop); });
}

FaceWorker::~FaceWorker() {
    shared->owner.cut();
    bool loading = false;
    {
        const std::lock_guard lock(shared->mutex);
        loading = shared->loading || shared->hung;
        // Under the lock: a load that ends now sees the stop and goes no further.
        thread.request_stop();
    }
    // The thread holds what it shares; a load cannot be cut short.
    if (loading) {
        thread.detach();
    } else {
        thread.join();
    }
}

void FaceWorker::checkForHang() {
    {
        const std::lock_guard lock(shared->mutex);
        if (!shared->detectingSince || Shared::Clock::now() - *shared->detectingSince <
                                           std::chrono::milliseconds(hungDetectionMs)) {
            return;
        }
        shared->hung = true;
    }
    hangCheck.stop();
    // The next start does not load it again.
    keepMarksAtExit();
    toldPhase = Phase::Failed;
    toldProblem =
        Problem{ProblemKind::NoAnswer,
                {QString::number(hungDetectionMs / 1000.0), QLatin1String(kModulePackage)}};
    qCDebug(lcFace).noquote() << inEnglish(*toldProblem);
    emit failed(inEnglish(*toldProblem), inKorean(*toldProblem));
}

void FaceWorker::setCalibratedSize(std::optional<CalibratedFace> face, const QString& source,
                                   QSize size) {
    const std::lock_guard lock(shared->mutex);
    shared->calibrated.reset();
    if (face) shared->calibrated = Shared::Calibrated{*face, source, size};
    shared->referenceChanged = true;
}

void FaceWorker::setCalibrating(bool on) {
    const std::lock_guard lock(shared->mutex);
    shared->calibrating = on;
    if (on) shared->rest.notify_all();
}

void FaceWorker::hurry() {
    const std::lock_guard lock(shared->mutex);
    shared->hurried = true;
    shared->rest.notify_all();
}

void FaceWorker::setIdle(bool on) {
    const std::lock_guard lock(shared->mutex);
    shared->idle = on;
    // Back from idle, the verdict starts afresh: the last ones are old.
    if (!on) shared->referenceChanged = true;
}

}  // namespace face
