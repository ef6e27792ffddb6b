#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Inside the face worker (face_worker.h), for its own sources alone: what
// its thread and its owner share, and what runs on the thread
// (face_worker_thread.cpp; its load in face_worker_load.cpp).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "common/owner_link.h"
#include "face/detection_pace.h"
#include "face/face_worker.h"
#include "face/frame_judge.h"
#include "face/module_load_mark.h"

namespace face {

struct FaceWorker::Shared {
    using Clock = std::chrono::steady_clock;

    explicit Shared(FaceWorker* owner) : owner(owner) {}

    // What is told to the owner; cut once it is gone, nothing told then.
    common::OwnerLink<FaceWorker> owner;

    std::mutex mutex;     // over what follows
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
};

// What runs on the worker's thread, in the order it runs.
class FaceWorker::Thread {
public:
    Thread(std::shared_ptr<Shared> shared, std::shared_ptr<common::LatestPicture> pictures,
           Options options)
        : shared(std::move(shared)), pictures(std::move(pictures)), options(std::move(options)) {}

    void run(const std::stop_token& stop);

private:
    using Clock = Shared::Clock;

    // The module and the model; false (a failure told, or a stop) when
    // there is nothing to detect with.
    bool load(const std::stop_token& stop);
    bool fail(const Problem& problem);

    // The reference for this picture, as the owner last said: its
    // calibration when it is for this picture's source and size, else the
    // default for its width. Returns whether a calibration runs.
    bool followReference(const common::LatestPicture::Letter& letter);

    // How long to wait for a newer picture before judging the last again:
    // not at all while calibrating, for ever while idle.
    std::chrono::milliseconds patience() const;

    // The stored calibration for a new source or size, unless the owner
    // has given one for it meanwhile.
    void lookUpCalibration();

    // One detection on `frame`: the frame judge picks the size, follows the
    // person's face and judges it.
    Report detect(const QImage& frame);

    // The pause after a detection that kept the thread busy for `busy`;
    // false once a stop is asked for.
    // A hurry cuts it down to the changing verdict's rest, which bounds
    // what a picture that keeps changing costs. After a hurried detection
    // whose verdict may change, the next comes as soon as the judge's
    // branch has a newer picture: the verdict (a median of three) turns
    // within two detections of the change.
    bool rest(std::chrono::microseconds busy, bool calibrating, const std::stop_token& stop);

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

}  // namespace face
