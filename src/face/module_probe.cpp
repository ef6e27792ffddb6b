// The face module's test load in a process of its own, bounded in time.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/module_probe.h"

#include <QDeadlineTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/file_descriptor.h"
#include "face/face_log.h"
#include "face/face_module_loader.h"

namespace face {

namespace {

std::mutex programMutex;
// The reference is to shared state: use it only with programMutex held.
QString& probeProgram() {
    static QString program;
    return program;
}

// A probe that went wrong: `kind`, with `args` and the package to reinstall.
ProbeOutcome notLoadable(ProblemKind kind, QStringList args = {}) {
    // The package goes last, after the arguments particular to `kind`.
    return {false, Problem{kind, args << QString::fromLatin1(kModulePackage)}};
}

}  // namespace

void setModuleProbeProgram(const QString& program) {
    const std::lock_guard lock(programMutex);
    probeProgram() = program;
}

QString moduleProbeProgram() {
    const std::lock_guard lock(programMutex);
    return probeProgram();
}

// Runs in the child. Both outcomes exit with 0, so the parent tells them apart by the line
// printed, and any other ending means that the probe itself went wrong.
int runModuleProbe(int argc, char** argv) {
    // Gone with the thread that waits for it, even when the program ends
    // while a module hangs here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A module that crashes here leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    QStringList dirs;
    for (int i = 2; i < argc; ++i) dirs << QFile::decodeName(argv[i]);
    const FaceModule::Loaded loaded = FaceModule::load(dirs);
    if (loaded.module) {
        std::fputs("ok\n", stdout);
    } else {
        std::fprintf(stdout, "failed: %s\n", toLine(*loaded.error).constData());
    }
    // _exit() does not flush stdio, and output to a pipe is buffered: without this the answer
    // would be lost.
    std::fflush(stdout);
    // Not through the module's or Qt's exit handlers.
    ::_exit(0);
}

// Reads the child's output until it ends or the bound passes, kills the child in the latter case,
// reaps it, and then judges: timeout first, then signal, then the answer's text.
ProbeOutcome probeModuleLoad(const QString& program, const QStringList& dirs, int boundMs) {
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on its standard
    // output does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return notLoadable(ProblemKind::ProbeNoPipe);
    }
    common::FileDescriptor readEnd(ends[0]);
    common::FileDescriptor writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    std::vector<QByteArray> words{QFile::encodeName(program), QByteArray(kModuleProbeArgument)};
    for (const QString& dir : dirs) words.push_back(QFile::encodeName(dir));
    // These pointers lead into `words`, which must stay unchanged until the spawn has returned.
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (QByteArray& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, words.front().constData(), &actions, nullptr,
                                      arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read below would never see the end of the output
    // and every probe would last until the bound.
    writeEnd.reset();
    // posix_spawn returns the error number itself.
    if (spawned != 0) {
        qCDebug(lcFace) << "the module's test load cannot start:" << std::strerror(spawned);
        // Nothing to test with: loaded as before, without the probe.
        return {true, std::nullopt};
    }
    QByteArray said;
    const QDeadlineTimer deadline(boundMs);
    bool ended = false;
    while (!ended) {
        pollfd entry{readEnd.get(), POLLIN, 0};
        // The time left is taken anew on each pass, so the bound covers the whole wait and not
        // each read.
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // the bound
        char buffer[1024];
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        // The end of the output stands for the child's end. Output past the limit is still read
        // but dropped, so that a talkative child does not block on a full pipe.
        if (got <= 0) {
            ended = true;
        } else if (said.size() < 4096) {
            said.append(buffer, got);
        }
    }
    readEnd.reset();
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    // Reaps the child, so no zombie stays behind; a wait interrupted by a signal is taken up
    // again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Must come before the signal test: a child killed above for its time also ends by a signal.
    if (!ended) {
        qCDebug(lcFace) << "the module's test load did not finish in" << boundMs << "ms";
        return notLoadable(ProblemKind::ProbeTimedOut, {QString::number(boundMs / 1000.0)});
    }
    if (WIFSIGNALED(status)) {
        return notLoadable(ProblemKind::ProbeSignalled,
                           {QString::number(WTERMSIG(status)),
                            QString::fromLocal8Bit(strsignal(WTERMSIG(status)))});
    }
    const QString answer = QString::fromUtf8(said).trimmed();
    if (answer == QLatin1String("ok")) return {true, std::nullopt};
    // The 8 skips "failed: ". A problem that cannot be parsed falls through to ProbeExited.
    if (answer.startsWith(QLatin1String("failed: "))) {
        if (std::optional<Problem> problem = fromLine(answer.mid(8).toUtf8())) {
            return {false, std::move(problem)};
        }
    }
    return notLoadable(ProblemKind::ProbeExited,
                       {QString::number(WIFEXITED(status) ? WEXITSTATUS(status) : -1)});
}

}  // namespace face
