// Loads the face module as the program's worker does, in a process of its
// own, for the tests of damaged modules: a load that kills its process
// takes only this one with it, and leaves no core file.
//
//   module_load_helper MODULE_DIR MARK_FOLDER [detect] [probe]
//
// Prints "ready" or "failed: WHY" and exits 0 once the worker has settled;
// any other end (a signal, another exit code) is the module's doing. With
// "detect", the worker is given a picture, and it prints "detected" after
// "ready" once the first detection has come back (or "failed: WHY": a
// detection that hangs is told after a second). With "probe", the module
// is loaded first in a process of its own (this helper, run again), given
// two seconds, and one that takes over half a second twice is refused.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "face/face_worker.h"
#include "face/module_probe.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], face::kModuleProbeArgument) == 0) {
        return face::runModuleProbe(argc, argv);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: module_load_helper MODULE_DIR MARK_FOLDER [detect] [probe]\n");
        return 2;
    }
    bool detect = false;
    bool probe = false;
    for (int i = 3; i < argc; ++i) {
        detect = detect || std::strcmp(argv[i], "detect") == 0;
        probe = probe || std::strcmp(argv[i], "probe") == 0;
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const QCoreApplication application(argc, argv);
    face::FaceWorker::Options options;
    options.moduleDirs = {QString::fromLocal8Bit(argv[1])};
    options.loadMarkFolder = QString::fromLocal8Bit(argv[2]);
    options.probeProgram = probe ? QCoreApplication::applicationFilePath() : QString();
    // Bounds far from what the faulty modules take (a load of five seconds,
    // one that never ends) and from what a sound load or detection takes on
    // a busy machine (tens of milliseconds).
    options.probeBoundMs = 8000;
    options.slowLoadMs = 2500;
    options.hungDetectionMs = 5000;
    // No model: the module is all that is loaded, and the real module's
    // worker fails on the model once the module has loaded.
    options.modelPath = QStringLiteral("/nonexistent/model.dat");
    const auto pictures = std::make_shared<common::LatestPicture>();
    face::FaceWorker worker(pictures, options);
    bool detected = false;
    QObject::connect(&worker, &face::FaceWorker::detected, [&] { detected = true; });
    if (detect) {
        QImage grey(160, 120, QImage::Format_RGB888);
        grey.fill(Qt::gray);
        pictures->publish(grey, QStringLiteral("grey"));
    }
    const auto settled = [&] {
        if (worker.phase() == face::FaceWorker::Phase::Failed) return true;
        return worker.phase() == face::FaceWorker::Phase::Ready && (!detect || detected);
    };
    while (!settled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
    }
    if (worker.phase() == face::FaceWorker::Phase::Failed) {
        std::printf("failed: %s\n", worker.error().toUtf8().constData());
    } else {
        std::printf(detect ? "ready\ndetected\n" : "ready\n");
    }
    std::fflush(stdout);
    // A thread left inside a module that hangs is not waited for.
    if (worker.phase() == face::FaceWorker::Phase::Failed) ::_exit(0);
    return 0;
}
