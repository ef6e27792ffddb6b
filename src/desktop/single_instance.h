#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// One running program per user and login session. The first start holds a
// lock file and answers later starts on a local socket, both in a folder only
// this user may enter and named by the session; a later start asks the
// running one to show its window and ends. No session bus is needed, so it
// works before any desktop service is up. Runs on a --source description
// skip it and may run side by side.
//
// After QApplication exists and before any window shows:
//
//   SingleInstance instance;  // kept alive as long as the program runs
//   switch (instance.claim()) {
//   case SingleInstance::Claim::First:      // answer later starts
//       instance.setActivationHandler([] { ...; return Activation::Shown; });
//       break;
//   case SingleInstance::Claim::Activated:  // see instance.activation()
//   case SingleInstance::Claim::NoAnswer:
//       return 0;
//   }

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "common/file_descriptor.h"

class QDeadlineTimer;

namespace desktop {

class InstanceServer;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // no other instance in this session: go on starting
        Activated,  // another instance runs and answered; see activation()
        NoAnswer,   // another instance runs but did not answer in time
    };

    // What the running instance does about its window when asked.
    enum class Activation {
        Shown,               // its window is at the front now
        ShownOnceConnected,  // still starting: shown once the camera is connected
        ShownOnceUnlocked,   // waiting for the screen to be unlocked, then shown
        CameraMessageShown,  // it asks for a camera; it ends when that message closes
    };

    // How long a later start waits, in all, for the running instance.
    static constexpr int kDefaultTimeoutMs = 3000;
    // How often the first instance looks after its lock and socket files.
    static constexpr int kUpkeepIntervalMs = 2000;

    explicit SingleInstance(QString key = sessionKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Call once. Blocks for at most `timeoutMs`, and only when another
    // instance holds the session.
    Claim claim(int timeoutMs = kDefaultTimeoutMs);

    // After Claim::Activated: what the running instance answered.
    Activation activation() const { return answer; }

    // The first instance: decides the answer to each later start (on the UI
    // thread, without waiting). Without a handler the answer is Shown.
    void setActivationHandler(std::function<Activation()> handler);

    // What tells one login session from another: the X display (":0" and
    // ":0.0" alike), else the Wayland display, else $XDG_SESSION_ID, else a
    // fixed key.
    static QString sessionKey();

    // The folder that holds the lock and the socket, or empty when there is
    // none we can trust.
    static QString runtimeDirectory();

    // After Claim::First: why a later start in this session may not find
    // this one (the session's socket name taken by another user, say), in
    // words for the command line; empty when it will.
    QString problem() const { return problemText; }

signals:
    // A later start in this session asked for the main window; emitted
    // after the answer was sent.
    void activationRequested();

private:
    Claim claimByName(const QDeadlineTimer& deadline);
    common::FileDescriptor connectByName(const QDeadlineTimer& deadline);
    void upkeep();

    QString key;
    QByteArray lockPath;
    QByteArray socketPath;
    QByteArray abstractName;  // the socket's name without a file
    common::FileDescriptor lockFile;
    std::unique_ptr<InstanceServer> server;
    QString problemText;
    QTimer upkeepTimer;
    Activation answer = Activation::Shown;
};

}  // namespace desktop
