#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// SIGTERM (a session ending at logout, a service manager) and SIGINT (Ctrl+C
// in a terminal) end the program as the menu's "끝내기" does: the event loop
// is left normally, so what is kept on the way out (the minute under way of
// the history) is written and the exit code is 0.
//
// The handler only writes a byte into a pipe of its own; the event loop
// reads it and quits. Nothing but that write runs in the handler.

#include <QObject>

#include <memory>

#include "common/file_descriptor.h"

class QSocketNotifier;

namespace startup {

class QuitSignals : public QObject {
    Q_OBJECT

public:
    // Handles SIGTERM and SIGINT from now on, for as long as this lives;
    // call with the application object made, before its event loop.
    explicit QuitSignals(QObject* parent = nullptr);
    // The signals' former handling comes back.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are in place (the pipe could be made).
    bool isActive() const { return notifier != nullptr; }

signals:
    // A signal came: its number. The event loop has been asked to quit.
    void received(int signalNumber);

private:
    void drain();

    common::FileDescriptor readEnd;
    common::FileDescriptor writeEnd;
    std::unique_ptr<QSocketNotifier> notifier;  // goes before the pipe's ends
};

}  // namespace startup
