// The face worker's thread: module and model loading, paced detection on
// the newest picture, the verdict, calibration, the view with the face drawn.
#include "face/face_worker.h"

#include <QPainter>

#include <ctime>

#include "face/default_reference.h"
#include "face/detection_pace.h"
#include "face/face_log.h"

namespace face {

namespace {

std::chrono::microseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

// The face mapped from the detection picture to the frame: the two differ
// by `scale` (frame pixels per detection pixel).
FoundFace ToFrame(const FoundFace& face, double scale) {
    FoundFace mapped;
    mapped.box = QRectF(face.box.topLeft() * scale, face.box.size() * scale);
    mapped.leftEye = face.leftEye * scale;
    mapped.rightEye = face.rightEye * scale;
    mapped.eyeDistance = face.eyeDistance * scale;
    return mapped;
}

// The picture detection ran on, kViewWidth wide, with the face drawn in.
QImage MakeView(const QImage& picture, const std::optional<FoundFace>& face) {
    QImage view = picture.scaledToWidth(kViewWidth, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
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

FaceWorker::FaceWorker(Options options) : calibratedEyeDistance_(options.calibratedEyeDistance) {
    thread_ =
        std::thread([this, options = std::move(options)]() mutable { run(std::move(options)); });
}

FaceWorker::~FaceWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FaceWorker::offerFrame(const QImage& frame) {
    if (frame.isNull()) return;
    std::lock_guard lock(mutex_);
    if (!wanted_) return;
    // A deep copy: QImage::copy() allocates its own rows, whatever the
    // caller's image wraps and however its rows are padded.
    pending_ = frame.copy();
    wanted_ = false;
    wake_.notify_all();
}

FaceJudgement FaceWorker::latestJudgement() const {
    std::lock_guard lock(mutex_);
    return judgement_;
}

QImage FaceWorker::latestView() const {
    std::lock_guard lock(mutex_);
    return view_;
}

FaceWorker::Status FaceWorker::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void FaceWorker::setCalibratedEyeDistance(std::optional<double> eyeDistance) {
    std::lock_guard lock(mutex_);
    calibratedEyeDistance_ = eyeDistance;
    referenceChanged_ = true;
}

void FaceWorker::startCalibration() {
    std::lock_guard lock(mutex_);
    calibration_.running = true;
    if (status_.phase == Phase::Failed) return failCalibration();
    calibrationRequested_ = true;
}

void FaceWorker::failCalibration() {
    calibrationRequested_ = false;
    calibration_.running = false;
    CalibrationResult result;
    result.failure = status_.error.toStdString();
    calibration_.result = result;
}

FaceWorker::Calibration FaceWorker::calibration() const {
    std::lock_guard lock(mutex_);
    return calibration_;
}

std::optional<QImage> FaceWorker::nextFrame() {
    std::unique_lock lock(mutex_);
    wanted_ = true;
    pending_ = QImage();
    wake_.wait(lock, [this] { return stop_ || !pending_.isNull(); });
    if (stop_) return std::nullopt;
    QImage frame = std::move(pending_);
    pending_ = QImage();
    return frame;
}

void FaceWorker::run(Options options) {
    using Clock = std::chrono::steady_clock;
    const auto fail = [this](const QString& error) {
        qCWarning(lcFace).noquote() << error;
        std::lock_guard lock(mutex_);
        status_.phase = Phase::Failed;
        status_.error = error;
        if (calibration_.running) failCalibration();
    };

    const auto loadStart = Clock::now();
    const FaceModule::Loaded loaded = FaceModule::Load(options.moduleDirs);
    if (!loaded.module) return fail(loaded.error);
    FaceModule::Made made = loaded.module->makeDetector(options.modelPath);
    if (!made.detector) return fail(made.error);
    qCDebug(lcFace)
        << "module and model loaded in"
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - loadStart).count()
        << "ms";
    {
        std::lock_guard lock(mutex_);
        status_.phase = Phase::Ready;
    }

    FaceDistanceJudge judge(1.0);
    int judgedWidth = 0;  // the frame width the judge's reference is for
    DetectionSize size = DetectionSize::Small;
    std::optional<CalibrationCollector> collector;
    QSize calibrationSize;

    while (std::optional<QImage> frame = nextFrame()) {
        const std::chrono::microseconds cpuStart = ThreadCpuTime();
        bool calibrating = false;
        {
            std::lock_guard lock(mutex_);
            if (referenceChanged_ || frame->width() != judgedWidth) {
                judgedWidth = frame->width();
                judge.setReference(
                    calibratedEyeDistance_.value_or(DefaultReferenceEyeDistance(judgedWidth)));
                status_.calibrated = calibratedEyeDistance_.has_value();
                status_.reference = judge.reference();
                referenceChanged_ = false;
            }
            if (calibrationRequested_) {
                calibrationRequested_ = false;
                collector.emplace(Clock::now());
                calibrationSize = frame->size();
            }
            calibrating = collector.has_value();
        }

        const int width = DetectionWidth(size, frame->width());
        const QImage picture = width == frame->width()
                                   ? frame->convertToFormat(QImage::Format_RGB888)
                                   : frame->scaledToWidth(width, Qt::SmoothTransformation)
                                         .convertToFormat(QImage::Format_RGB888);
        const FaceDetector::Detection detection = made.detector->detect(picture);
        const double scale = static_cast<double>(frame->width()) / picture.width();
        std::optional<FoundFace> face;
        if (detection.face) face = ToFrame(*detection.face, scale);
        std::optional<double> eyeDistance;
        if (face) eyeDistance = face->eyeDistance;
        size = NextDetectionSize(
            size, detection.face ? std::optional<double>(detection.face->eyeDistance / width)
                                 : std::nullopt);
        if (!detection.error.isEmpty()) qCDebug(lcFace).noquote() << detection.error;

        const FaceJudgement judgement = judge.add(eyeDistance);
        QImage view = MakeView(picture, detection.face);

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
        const std::chrono::microseconds busy = ThreadCpuTime() - cpuStart;

        {
            std::lock_guard lock(mutex_);
            judgement_ = judgement;
            view_ = std::move(view);
            status_.error = detection.error;
            status_.pictureSize = frame->size();
            ++status_.detections;
            status_.busy += busy;
            if (calibrated) {
                calibration_.running = calibrationRequested_;
                calibration_.result = calibrated;
                calibration_.pictureSize = calibrationSize;
                if (calibrated->eyeDistance && !calibrationRequested_) {
                    calibratedEyeDistance_ = calibrated->eyeDistance;
                    referenceChanged_ = true;
                }
            }
        }
        qCDebug(lcFace) << "detection at" << picture.width() << "x" << picture.height() << "took"
                        << busy.count() << "us; eye distance" << (eyeDistance ? *eyeDistance : 0.0);

        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, RestAfter(busy, calibrating), [this] { return stop_; });
        if (stop_) break;
    }
}

}  // namespace face
