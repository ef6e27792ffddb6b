// The face worker's thread: loading, waiting for the newest picture, paced
// detection, the verdict and the view with the face drawn, pushed to the owner.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_worker.h"

#include <QPainter>

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "common/queued_call.h"
#include "face/default_reference.h"
#include "face/detection_pace.h"
#include "face/detection_picture.h"
#include "face/face_log.h"
#include "face/frame_judge.h"
#include "face/module_load_mark.h"

namespace face {

namespace {

using Clock = std::chrono::steady_clock;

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

struct FaceWorker::Shared {
    std::mutex mutex;
    // Null once the owner is gone (it clears this under the lock first):
    // nothing is told from then on.
    FaceWorker* owner = nullptr;
    bool loading = true;  // the module and the model are being loaded
    // When the detection under way began; none between detections.
    std::optional<Clock::time_point> detectingSince;
    bool hung = false;  // a detection never came back: the thread is let go

    // The owner's word for the pictures to come.
    struct Calibrated {
        CalibratedFace face;
        QString source;  // empty: any
        QSize size;      // invalid: any

        bool fits(const QString& pictureSource, QSize pictureSize) const {
            return (source.isEmpty() || source == pictureSource) &&
                   (!size.isValid() || size == pictureSize);
        }
    };
    std::optional<Calibrated> calibrated;
    bool referenceChanged = true;
    bool calibrating = false;
    bool idle = false;                 // no pictures come: none is judged twice
    bool hurried = false;              // the picture changed: cut the rest short
    std::condition_variable_any rest;  // the pause between detections

    // Calls `call` with the owner on the owner's thread, unless the owner
    // is gone. With the lock held, so the owner cannot go meanwhile; a call
    // still queued when it goes is dropped with it.
    template <typename Call>
    void tell(Call call) {
        const std::lock_guard lock(mutex);
        if (owner == nullptr) return;
        common::queueCall(owner, [owner = owner, call = std::move(call)] { call(*owner); });
    }
};

// What runs on the worker's thread, in the order it runs.
class FaceWorker::Thread {
public:
    Thread(std::shared_ptr<Shared> shared, std::shared_ptr<common::LatestPicture> pictures,
           Options options)
        : shared(std::move(shared)), pictures(std::move(pictures)), options(std::move(options)) {}

    void run(const std::stop_token& stop) {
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
            qCDebug(lcFace) << "detection at" << detectionSize.width() << "x"
                            << detectionSize.height() << "took" << busy.count()
                            << "us; eye distance" << report.eyeDistance.value_or(0.0)
                            << "size across" << (report.faceSize ? report.faceSize->across : 0.0)
                            << "down" << (report.faceSize ? report.faceSize->down : 0.0) << ";"
                            << report.judgement.title.c_str();
            shared->tell(
                [report = std::move(report)](FaceWorker& owner) { emit owner.detected(report); });
            if (!rest(busy, calibrating, stop)) break;
        }
    }

private:
    // The module and the model; false (a failure told, or a stop) when
    // there is nothing to detect with.
    bool load(const std::stop_token& stop) {
        const auto loadStart = Clock::now();
        const UnfinishedLoad unfinished = takeUnfinishedLoad(options.loadMarkFolder);
        if (!unfinished.unremovable.isEmpty()) {
            return fail(Problem{ProblemKind::MarkUnremovable,
                                {unfinished.unremovable, unfinished.why, options.loadMarkFolder}});
        }
        if (unfinished.found) {
            return fail(Problem{ProblemKind::EarlierStartEnded, {QLatin1String(kModulePackage)}});
        }
        if (!options.probeProgram.isEmpty() && FaceModule::isPresent(options.moduleDirs)) {
            // A slow test load may be a cold disk: tried once more, its files
            // cached. Slow again, the module itself takes its time while
            // loading, and would hold this process's loader for as long.
            for (int attempt = 0;; ++attempt) {
                const auto probeStart = Clock::now();
                const ProbeOutcome probed =
                    probeModuleLoad(options.probeProgram, options.moduleDirs, options.probeBoundMs);
                if (!probed.loadable) return fail(*probed.error);
                if (stop.stop_requested()) return false;
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    Clock::now() - probeStart);
                qCDebug(lcFace) << "the module's test load took" << took.count() << "ms";
                if (took.count() <= options.slowLoadMs) break;
                if (attempt == 1) {
                    return fail(Problem{ProblemKind::SlowLoad,
                                        {QString::number(took.count() / 1000.0, 'f', 1),
                                         QLatin1String(kModulePackage)}});
                }
            }
        }
        mark = std::make_unique<ModuleLoadMark>(options.loadMarkFolder);
        FaceModule::Loaded loaded = FaceModule::load(options.moduleDirs);
        if (!loaded.module) return fail(*loaded.error);
        if (stop.stop_requested()) return false;
        FaceModule::Made made = loaded.module->makeDetector(options.modelPath);
        if (!made.detector) return fail(*made.error);
        {
            const std::lock_guard lock(shared->mutex);
            if (stop.stop_requested()) return false;
            shared->loading = false;
        }
        detector = std::move(made.detector);
        frames.emplace(*detector);
        qCDebug(lcFace) << "module and model loaded in"
                        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                 loadStart)
                               .count()
                        << "ms";
        shared->tell([](FaceWorker& owner) {
            owner.toldPhase = Phase::Ready;
            emit owner.ready();
        });
        return true;
    }

    bool fail(const Problem& problem) {
        mark.reset();  // the module came back with its answer
        {
            // Let go while loading, the thread may outlive the program's
            // windows: nothing more to say then.
            const std::lock_guard lock(shared->mutex);
            if (shared->owner == nullptr) return false;
        }
        qCDebug(lcFace).noquote() << inEnglish(problem);
        shared->tell([problem](FaceWorker& owner) {
            owner.toldPhase = Phase::Failed;
            owner.toldProblem = problem;
            emit owner.failed(inEnglish(problem), inKorean(problem));
        });
        return false;
    }

    // The reference for this picture, as the owner last said: its
    // calibration when it is for this picture's source and size, else the
    // default for its width. Returns whether a calibration runs.
    bool followReference(const common::LatestPicture::Letter& letter) {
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
    std::chrono::milliseconds patience() const {
        const std::lock_guard lock(shared->mutex);
        if (shared->calibrating) return std::chrono::milliseconds(0);
        return shared->idle ? std::chrono::milliseconds::max() : kNewPicturePatience;
    }

    // The stored calibration for a new source or size, unless the owner
    // has given one for it meanwhile.
    void lookUpCalibration() {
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
    Report detect(const QImage& frame) {
        FrameJudge::Outcome outcome = frames->judgeFrame(frame);
        detectionSize = outcome.picture.size();
        Report report;
        if (outcome.face) report.eyeDistance = outcome.face->eyeDistance;
        report.faceSize = outcome.size;
        report.print = outcome.print;
        if (!outcome.error.isEmpty()) qCDebug(lcFace).noquote() << outcome.error;
        report.judgement = std::move(outcome.judgement);
        need = detectionNeed(
            lastJudgement, report.judgement,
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
    bool rest(std::chrono::microseconds busy, bool calibrating, const std::stop_token& stop) {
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
        const bool hurried = shared->rest.wait_for(lock, stop, restAfter(busy, pace), [&] {
            return shared->hurried || calibrationBegun();
        });
        if (hurried && !calibrationBegun()) {
            qCDebug(lcFace) << "the picture changed: detecting soon";
            shared->rest.wait_until(lock, stop, start + restAfter(busy, kChangingPace),
                                    [] { return false; });
            confirming = true;
        }
        return !stop.stop_requested();
    }

    const std::shared_ptr<Shared> shared;
    const std::shared_ptr<common::LatestPicture> pictures;
    const Options options;
    std::unique_ptr<FaceDetector> detector;  // keeps its module loaded
    // From the load until the first detection came back.
    std::unique_ptr<ModuleLoadMark> mark;

    std::optional<FrameJudge> frames;  // made with the detector
    int judgedWidth = 0;               // the picture width the judge's reference is for
    QString lookedUpSource;            // of the picture the stored calibration was asked for
    QSize lookedUpSize;
    std::optional<CalibratedFace> calibratedInUse;
    DetectionNeed need = DetectionNeed::Changing;  // of the next detection
    bool confirming = false;                       // the last rest was cut short
    FaceJudgement lastJudgement;                   // the verdict before it
    QSize detectionSize;
    std::uint64_t detections = 0;
    std::chrono::microseconds busyTotal{0};
};

FaceWorker::FaceWorker(std::shared_ptr<common::LatestPicture> pictures, Options options,
                       QObject* parent)
    : QObject(parent), shared(std::make_shared<Shared>()) {
    shared->owner = this;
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
    bool loading = false;
    {
        const std::lock_guard lock(shared->mutex);
        shared->owner = nullptr;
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
        if (!shared->detectingSince ||
            Clock::now() - *shared->detectingSince < std::chrono::milliseconds(hungDetectionMs)) {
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
