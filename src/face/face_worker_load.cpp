// The face worker's load of the module and the model, and the failures it
// tells: a mark left by a start that died, a module slow or damaged.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_worker_thread.h"

#include "face/face_log.h"
#include "face/module_probe.h"

namespace face {

// The module and the model; false (a failure told, or a stop) when
// there is nothing to detect with.
bool FaceWorker::Thread::load(const std::stop_token& stop) {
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
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - probeStart);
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
    qCDebug(lcFace)
        << "module and model loaded in"
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - loadStart).count()
        << "ms";
    shared->owner.post([](FaceWorker& owner) {
        owner.toldPhase = Phase::Ready;
        emit owner.ready();
    });
    return true;
}

bool FaceWorker::Thread::fail(const Problem& problem) {
    mark.reset();  // the module came back with its answer
    // Let go while loading, the thread may outlive the program's
    // windows: nothing more to say then.
    const bool told = shared->owner.post([problem](FaceWorker& owner) {
        owner.toldPhase = Phase::Failed;
        owner.toldProblem = problem;
        emit owner.failed(inEnglish(problem), inKorean(problem));
    });
    if (told) qCDebug(lcFace).noquote() << inEnglish(problem);
    return false;
}

}  // namespace face
