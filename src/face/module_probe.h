#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face module loaded first in a process of its own: the dynamic linker
// runs the module's constructors under a lock that every thread's first
// thread-local object, library or plugin load also takes, so a module that
// hangs while loading would hold the windows too, and one that dies would
// take the program with it. The probe, the program itself run with
// kModuleProbeArgument, loads the module and says whether it could; only
// then does the worker load it, within a bound of time.
//
//   main():       if (argv[1] == kModuleProbeArgument) return runModuleProbe(argc, argv);
//                 setModuleProbeProgram(QCoreApplication::applicationFilePath());
//   worker:       ProbeOutcome probed = probeModuleLoad(program, dirs, kModuleProbeBoundMs);

#include <QString>
#include <QStringList>

#include <optional>

#include "face/face_problem.h"

namespace face {

inline constexpr char kModuleProbeArgument[] = "--face-module-probe";
// A load of the module (some megabytes of code from a slow disk) takes a
// second or two at most; one that takes this long is not coming back.
inline constexpr int kModuleProbeBoundMs = 20000;

// The program that probes the module (it handles kModuleProbeArgument):
// set once at start; empty (no probe, the worker loads at once) by default.
void setModuleProbeProgram(const QString& program);
QString moduleProbeProgram();

// The probe's main: loads the module from the folders argv[2...], prints
// "ok", or "failed: " and the problem (face_problem.h's toLine()) for a
// module that cannot be loaded, and returns 0.
int runModuleProbe(int argc, char** argv);

struct ProbeOutcome {
    bool loadable = false;
    std::optional<Problem> error;  // why not
};
// Runs `program` with kModuleProbeArgument and `dirs`, waiting `boundMs` at
// most: a probe that ends by a signal, hangs (it is killed) or fails says
// why. Blocks: off the UI thread.
ProbeOutcome probeModuleLoad(const QString& program, const QStringList& dirs, int boundMs);

}  // namespace face
