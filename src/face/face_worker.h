#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge at work: a thread of its own loads the module and the
// landmark model, then waits on the judge's mailbox for the newest picture
// (put there by the capture layer's streaming thread), detects on it a few
// times a second, and pushes what it found to its owner by a queued call.
//
//   FaceWorker worker(pictures);                 // starts loading
//   connect(&worker, &FaceWorker::detected, ...) // verdict, view, face size
//   worker.setCalibratedSize(FaceSize(83.0, 90.0), source, size);
//
// The owner lives on the UI thread; nothing it calls waits on a detection.
// A worker let go while still loading (a slow disk) leaves its thread to end
// by itself; every push goes through a link to the owner (common/owner_link.h),
// cut first, which keeps that thread from ever calling on the owner again.
//
// A damaged module never takes two starts in a row with it: the module is
// first loaded in a process of its own (module_probe), and from the load
// in this process until its first detection has come back, a mark in the
// state folder (module_load_mark) tells the next start that this one died
// or hung inside the module. A detection that hangs is noticed from the
// owner's thread and told as a failure.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "common/latest_picture.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"
#include "face/module_probe.h"
#include "face/person_print.h"

namespace face {

// The width of a Report's view, the size of the space under the preview.
inline constexpr int kViewWidth = 160;

struct FaceWorkerOptions {
    QStringList moduleDirs = defaultModuleDirs();
    QString modelPath = QString::fromLatin1(kLandmarkModelPath);
    // Where a load of the module under way is marked (face/module_load_mark);
    // empty: nowhere. A mark left by a start that died while loading fails
    // this worker once, saying so, instead of loading again.
    QString loadMarkFolder;
    // The program that loads the module first in a process of its own
    // (face/module_probe); empty: none, the module is loaded at once.
    QString probeProgram = moduleProbeProgram();
    int probeBoundMs = kModuleProbeBoundMs;
    // A module whose test load takes longer than this twice in a row is not
    // loaded: its constructors would hold the dynamic loader that long.
    int slowLoadMs = 3000;
    // A detection that has not come back after this long is taken for a
    // module that hangs: told as a failure, its thread let go.
    int hungDetectionMs = 15000;
    // The calibrated face size (and who sat there) for the pictures to
    // come; empty: the default reference for their width.
    std::optional<CalibratedFace> calibratedSize;
    // The calibration stored for pictures of a source and size, if any;
    // asked on the worker's thread, before the first picture of each new
    // source or size is judged. None: only what the owner gives.
    std::function<std::optional<CalibratedFace>(const QString& source, QSize size)>
        storedCalibration;
};

class FaceWorker : public QObject {
    Q_OBJECT

public:
    using Options = FaceWorkerOptions;

    // What one detection found.
    struct Report {
        // The verdict of the latest detections.
        FaceJudgement judgement;
        // The picture detection ran on, kViewWidth wide, with the face's
        // box and its two eye points drawn in.
        QImage view;
        // The person's face: its eye distance and its size in the
        // picture's pixels; empty: no face.
        std::optional<double> eyeDistance;
        std::optional<FaceSize> faceSize;
        std::optional<PersonPrint> print;  // of the person's face, in the picture's pixels
        QSize pictureSize;
        QString source;  // what the picture showed (its mailbox's word)
        // The detection's failure, if it failed; it counted as "no face".
        QString error;
        bool calibrated = false;       // false: the default reference was used
        FaceSize reference;            // face size taken as the good distance
        std::uint64_t detections = 0;  // made so far
        // Thread CPU time of the detections so far and of preparing their
        // pictures.
        std::chrono::microseconds busy{0};
    };

    enum class Phase { Loading, Ready, Failed };

    // Starts the thread, which loads the module and then the model, and then
    // detects on the newest picture of `pictures` until stopped.
    explicit FaceWorker(std::shared_ptr<common::LatestPicture> pictures, Options options = {},
                        QObject* parent = nullptr);
    // Stops the thread. Waits for a detection under way (tens of
    // milliseconds), but not for the module and model load (a second or
    // more, or as long as a slow disk takes): a thread still loading is let
    // go, to end by itself once the load returns, so the program's exit is
    // never held up by it.
    ~FaceWorker() override;
    FaceWorker(const FaceWorker&) = delete;
    FaceWorker& operator=(const FaceWorker&) = delete;

    // As last told by ready() and failed().
    Phase phase() const { return toldPhase; }
    // Failed: why the face judge cannot run, and its English words (they
    // name what to install).
    std::optional<Problem> problem() const { return toldProblem; }
    QString error() const { return toldProblem ? inEnglish(*toldProblem) : QString(); }

    // The calibrated face size (and who sat there) for pictures of
    // `source` at `size` (an empty source or size: any), or none: the
    // default reference (or the stored calibration, for a new source or
    // size). The verdict starts afresh.
    void setCalibratedSize(std::optional<CalibratedFace> face, const QString& source = {},
                           QSize size = {});
    // On while calibrating: detections come faster for those few seconds,
    // the first without waiting out the rest after the last.
    void setCalibrating(bool on);
    // On while no pictures are sent (the face judge switched away from, its
    // model kept loaded): the last picture is not judged again and again,
    // the thread waits for a new one. Off again, the verdict starts afresh.
    void setIdle(bool on);
    // The picture has changed much since the last detection (the quick
    // change test, picture_change.h): the next detection comes as soon as
    // the changing verdict's pace allows, not after the steady rest.
    void hurry();

signals:
    // The module and the model are loaded: detections follow.
    void ready();
    // The face judge cannot run (the module, the model): why, naming what
    // to install, in English and (`shown`) in Korean. Nothing follows.
    void failed(const QString& error, const QString& shown);
    // One detection made.
    void detected(const face::FaceWorker::Report& report);

private:
    // What the thread and the owner share: the thread keeps it alive for as
    // long as it runs, which may be after this object is gone.
    struct Shared;
    class Thread;
    std::shared_ptr<Shared> shared;
    std::jthread thread;
    void checkForHang();

    QTimer hangCheck;  // while detections run
    int hungDetectionMs = 0;
    Phase toldPhase = Phase::Loading;
    std::optional<Problem> toldProblem;
};

}  // namespace face
