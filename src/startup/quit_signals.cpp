// SIGTERM and SIGINT read from a self-pipe on the event loop, which then quits.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace startup {

namespace {

// The pipe's end the handler writes in; -1 while no QuitSignals lives.
// One at a time.
int signalWriteEnd = -1;
struct sigaction formerTerm {};
struct sigaction formerInt {};

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // Non-blocking: a full pipe already holds a quit to come.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (signalWriteEnd >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    signalWriteEnd = writeEnd.get();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &formerTerm);
    ::sigaction(SIGINT, &action, &formerInt);
    notifier = std::make_unique<QSocketNotifier>(readEnd.get(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
}

QuitSignals::~QuitSignals() {
    if (notifier == nullptr) return;
    ::sigaction(SIGTERM, &formerTerm, nullptr);
    ::sigaction(SIGINT, &formerInt, nullptr);
    signalWriteEnd = -1;
}

void QuitSignals::drain() {
    unsigned char bytes[16];
    const ssize_t got = ::read(readEnd.get(), bytes, sizeof bytes);
    if (got <= 0) return;
    QCoreApplication::quit();
    for (ssize_t i = 0; i < got; ++i) emit received(bytes[i]);
}

}  // namespace startup
