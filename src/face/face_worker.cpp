// The face worker's thread: module and model loading, paced detection on
// the newest picture, the verdict, calibration, the view with the face drawn.
#include "face/face_worker.h"

#include <QPainter>

#include <ctime>

#include "face/default_reference.h"
#include "face/detection_pace.h"
#include "face/detection_picture.h"
#include "face/face_log.h"
#include "face/module_load_mark.h"

namespace face {

namespace {

std::chrono::microseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

// The face mapped from the detection picture to the frame: the two differ
// by `scale` (frame pixels per detection pixel).
FoundFace toFrame(const FoundFace& face, double scale) {
    FoundFace mapped;
    mapped.box = QRectF(face.box.topLeft() * scale, face.box.size() * scale);
    mapped.leftEye = face.leftEye * scale;
    mapped.rightEye = face.rightEye * scale;
    mapped.eyeDistance = face.eyeDistance * scale;
    return mapped;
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

struct FaceWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool wanted = false;  // the thread waits for a picture
    QImage pending;
    FaceJudgement judgement;
    QImage view;
    Status status;
    std::optional<double> calibratedEyeDistance;
    bool referenceChanged = true;
    bool calibrationRequested = false;
    bool calibrationCancelled = false;
    Calibration calibration;

    // With the mutex held: a calibration asked for cannot be made, since
    // the worker failed (status.error says why).
    void failCalibration() {
        calibrationRequested = false;
        calibration.running = false;
        CalibrationResult result;
        result.failure = status.error.toStdString();
        calibration.result = result;
    }

    // Waits for stop or a picture; empty at stop.
    std::optional<QImage> nextFrame() {
        std::unique_lock lock(mutex);
        wanted = true;
        pending = QImage();
        wake.wait(lock, [this] { return stop || !pending.isNull(); });
        if (stop) return std::nullopt;
        QImage frame = std::move(pending);
        pending = QImage();
        return frame;
    }
};

FaceWorker::FaceWorker(Options options) : state(std::make_shared<State>()) {
    state->calibratedEyeDistance = options.calibratedEyeDistance;
    thread = std::thread([shared = state, options = std::move(options)] { run(shared, options); });
}

FaceWorker::~FaceWorker() {
    bool loading = false;
    {
        std::lock_guard lock(state->mutex);
        state->stop = true;
        loading = state->status.phase == Phase::Loading;
    }
    state->wake.notify_all();
    // The thread holds the state itself; a load cannot be cut short.
    if (loading) {
        thread.detach();
    } else {
        thread.join();
    }
}

void FaceWorker::offerFrame(const QImage& frame) {
    if (frame.isNull()) return;
    std::lock_guard lock(state->mutex);
    if (!state->wanted) return;
    // A deep copy: QImage::copy() allocates its own rows, whatever the
    // caller's image wraps and however its rows are padded.
    state->pending = frame.copy();
    state->wanted = false;
    state->wake.notify_all();
}

FaceJudgement FaceWorker::latestJudgement() const {
    std::lock_guard lock(state->mutex);
    return state->judgement;
}

QImage FaceWorker::latestView() const {
    std::lock_guard lock(state->mutex);
    return state->view;
}

FaceWorker::Status FaceWorker::status() const {
    std::lock_guard lock(state->mutex);
    return state->status;
}

void FaceWorker::setCalibratedEyeDistance(std::optional<double> eyeDistance) {
    std::lock_guard lock(state->mutex);
    state->calibratedEyeDistance = eyeDistance;
    state->referenceChanged = true;
}

void FaceWorker::startCalibration() {
    std::lock_guard lock(state->mutex);
    state->calibration.running = true;
    state->calibrationCancelled = false;
    if (state->status.phase == Phase::Failed) return state->failCalibration();
    state->calibrationRequested = true;
}

void FaceWorker::cancelCalibration() {
    std::lock_guard lock(state->mutex);
    if (!state->calibration.running) return;
    state->calibration.running = false;
    state->calibrationRequested = false;
    state->calibrationCancelled = true;
}

FaceWorker::Calibration FaceWorker::calibration() const {
    std::lock_guard lock(state->mutex);
    return state->calibration;
}

// The thread: loads, then detects on the pictures offered until stopped.
void FaceWorker::run(const std::shared_ptr<State>& state, const Options& options) {
    using Clock = std::chrono::steady_clock;
    const auto fail = [&state](const QString& error, const QString& shownError = QString()) {
        std::lock_guard lock(state->mutex);
        // Let go while loading, the thread may outlive the program's
        // windows: nothing more to say then.
        if (state->stop) return;
        qCDebug(lcFace).noquote() << error;
        state->status.phase = Phase::Failed;
        state->status.error = error;
        state->status.shownError = shownError;
        if (state->calibration.running) state->failCalibration();
    };
    const auto stopped = [&state] {
        std::lock_guard lock(state->mutex);
        return state->stop;
    };

    const auto loadStart = Clock::now();
    if (takeUnfinishedLoad(options.loadMarkFolder)) {
        return fail(QStringLiteral("the last start of sitback ended while loading the face judge "
                                   "module (a damaged install?), so this start does not load it; "
                                   "if it happens again, reinstall the Debian package %1")
                        .arg(QLatin1String(kModulePackage)),
                    QStringLiteral("지난번 실행이 얼굴 판단 모듈을 읽다가 끝났습니다(설치가 "
                                   "손상되었을 수 있습니다). 이번에는 읽지 않습니다. 다시 "
                                   "그러면 %1 패키지를 다시 설치하십시오.")
                        .arg(QLatin1String(kModulePackage)));
    }
    std::optional<ModuleLoadMark> mark(std::in_place, options.loadMarkFolder);
    const FaceModule::Loaded loaded = FaceModule::load(options.moduleDirs);
    mark.reset();
    if (!loaded.module) return fail(loaded.error);
    if (stopped()) return;
    FaceModule::Made made = loaded.module->makeDetector(options.modelPath);
    if (!made.detector) return fail(made.error);
    {
        std::lock_guard lock(state->mutex);
        if (state->stop) return;
        state->status.phase = Phase::Ready;
    }
    qCDebug(lcFace)
        << "module and model loaded in"
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - loadStart).count()
        << "ms";

    FaceDistanceJudge judge(1.0);
    int judgedWidth = 0;  // the frame width the judge's reference is for
    DetectionSize size = DetectionSize::Small;
    std::optional<CalibrationCollector> collector;
    QSize calibrationSize;

    while (std::optional<QImage> frame = state->nextFrame()) {
        const std::chrono::microseconds cpuStart = threadCpuTime();
        bool calibrating = false;
        {
            std::lock_guard lock(state->mutex);
            if (state->referenceChanged || frame->width() != judgedWidth) {
                judgedWidth = frame->width();
                judge.setReference(state->calibratedEyeDistance.value_or(
                    defaultReferenceEyeDistance(judgedWidth)));
                state->status.calibrated = state->calibratedEyeDistance.has_value();
                state->status.reference = judge.reference();
                state->referenceChanged = false;
            }
            if (state->calibrationCancelled) {
                state->calibrationCancelled = false;
                collector.reset();
            }
            if (state->calibrationRequested) {
                state->calibrationRequested = false;
                collector.emplace(Clock::now());
                calibrationSize = frame->size();
            }
            calibrating = collector.has_value();
        }
        const int width = detectionWidth(size, frame->width());
        const QImage picture = scaledForDetection(*frame, width);
        const FaceDetector::Detection detection = made.detector->detect(picture);
        const double scale = static_cast<double>(frame->width()) / picture.width();
        std::optional<FoundFace> face;
        if (detection.face) face = toFrame(*detection.face, scale);
        std::optional<double> eyeDistance;
        if (face) eyeDistance = face->eyeDistance;
        size = nextDetectionSize(
            size, detection.face ? std::optional<double>(detection.face->eyeDistance / width)
                                 : std::nullopt);
        if (!detection.error.isEmpty()) qCDebug(lcFace).noquote() << detection.error;

        const FaceJudgement judgement = judge.add(eyeDistance);
        QImage view = makeView(picture, detection.face);

        std::optional<CalibrationResult> calibrated;
        if (collector && frame->size() == calibrationSize) {
            collector->add(eyeDistance);
        }
        if (collector && (collector->finished(Clock::now()) || frame->size() != calibrationSize)) {
            calibrated = collector->result();
            if (frame->size() != calibrationSize) {
                calibrated->eyeDistance.reset();
                calibrated->failure = "the camera's picture size changed: calibrate again";
            }
            collector.reset();
        }
        const std::chrono::microseconds busy = threadCpuTime() - cpuStart;

        {
            std::lock_guard lock(state->mutex);
            state->judgement = judgement;
            state->view = std::move(view);
            state->status.error = detection.error;
            state->status.pictureSize = frame->size();
            ++state->status.detections;
            state->status.busy += busy;
            // A calibration cancelled meanwhile is dropped unseen.
            if (calibrated && !state->calibrationCancelled) {
                state->calibration.running = state->calibrationRequested;
                state->calibration.result = calibrated;
                state->calibration.pictureSize = calibrationSize;
                if (calibrated->eyeDistance && !state->calibrationRequested) {
                    state->calibratedEyeDistance = calibrated->eyeDistance;
                    state->referenceChanged = true;
                }
            }
        }
        qCDebug(lcFace) << "detection at" << picture.width() << "x" << picture.height() << "took"
                        << busy.count() << "us; eye distance" << (eyeDistance ? *eyeDistance : 0.0);

        std::unique_lock lock(state->mutex);
        state->wake.wait_for(lock, restAfter(busy, calibrating), [&state] { return state->stop; });
        if (state->stop) break;
    }
}

}  // namespace face
