// Loads the face module as the program's worker does, in a process of its
// own, for the tests of damaged modules: a load that kills its process
// takes only this one with it, and leaves no core file.
//
//   module_load_helper MODULE_DIR MARK_FOLDER
//
// Prints "ready" or "failed: WHY" and exits 0 once the worker has settled;
// any other end (a signal, another exit code) is the module's doing.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/resource.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "face/face_worker.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: module_load_helper MODULE_DIR MARK_FOLDER\n");
        return 2;
    }
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    face::FaceWorker::Options options;
    options.moduleDirs = {QString::fromLocal8Bit(argv[1])};
    options.loadMarkFolder = QString::fromLocal8Bit(argv[2]);
    // No model: the module is all that is loaded, and the worker fails on
    // the model once the module has loaded.
    options.modelPath = QStringLiteral("/nonexistent/model.dat");
    const QCoreApplication application(argc, argv);
    face::FaceWorker worker(std::make_shared<common::LatestPicture>(), options);
    while (worker.phase() == face::FaceWorker::Phase::Loading) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
    }
    if (worker.phase() == face::FaceWorker::Phase::Ready) {
        std::printf("ready\n");
    } else {
        std::printf("failed: %s\n", worker.error().toUtf8().constData());
    }
    return 0;
}
