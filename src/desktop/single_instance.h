#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// One running program per user and login session.
//
// After QApplication exists and before any window shows:
//
//   SingleInstance instance;  // keyed by SingleInstance::sessionKey()
//   switch (instance.claim()) {
//   case SingleInstance::Claim::First:  // we are the one: answer later starts
//       instance.setActivationHandler([] { ...; return Activation::Shown; });
//       break;
//   case SingleInstance::Claim::Activated:  // the running one answered:
//       ... instance.activation() ...      // what it does about its window
//       return 0;
//   case SingleInstance::Claim::NoAnswer:   // it runs but did not answer in time
//       return 0;
//   }
//
// Keep `instance` alive as long as the program runs. Runs on a --source
// description are meant to skip this and may run side by side.
//
// How: a lock file and a local socket in a folder only this user can enter,
// $XDG_RUNTIME_DIR (or, without one, a folder of our own under the temporary
// folder, used only when it belongs to us and is closed to others, in a
// temporary folder that others cannot rename it in). Their names carry the
// session key, so every user and every session has its own pair. The first
// instance holds an flock() on the lock file (the kernel drops it when the
// process ends, however it ends) and listens on the socket; a socket file
// left behind by a killed instance is therefore known to be stale and
// replaced. A later start that finds the lock taken connects to the socket,
// sends "activate" and waits for the answer within a short, bounded time.
//
// The lock file is opened without following links and must be a plain file
// of ours. A later start that gets the lock (the file was deleted or replaced
// under the first instance) still asks the socket first: a running instance
// that answers there keeps the session, and its socket is left alone. The
// first instance looks after its two files: a socket file that has gone is
// made again, and so is a lock file that has gone or was replaced.
//
// The first instance answers from its event loop without ever waiting,
// drops clients that stay silent, talks only to processes of its own user
// (checked through the socket's peer credentials), and while the process is
// out of file descriptors it stops accepting for a moment instead of
// spinning on a connection it cannot take.
//
// The first instance also listens on the socket's name in Linux's abstract
// socket namespace, which has no file to delete or replace: a later start
// that finds neither file reaches it there (and talks to it only when it is
// of the same user). Where no trustworthy folder exists, or no lock file can
// be had, that name alone serves as lock and socket. Where even that
// cannot be had (another user holds the name), claim() answers First and
// problem() says why, for the program to tell.
//
// No session bus is needed. What happens is logged in the category
// "sitback.desktop" (off by default).

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/file_descriptor.h"

class QDeadlineTimer;
class QSocketNotifier;
class QWidget;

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
    // While out of file descriptors, how long it waits to accept again.
    static constexpr int kAcceptRetryMs = 250;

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
    struct Client;

    bool lockFileIsOurs(int descriptor) const;
    bool takeLock();
    bool listen();
    // The same without files, by a name in the abstract socket namespace.
    Claim claimByName(const QDeadlineTimer& deadline);
    bool listenByName();
    FileDescriptor connectByName(const QDeadlineTimer& deadline);
    void serveNewClients(int descriptor);
    void serve(Client* client);
    void drop(Client* client);
    void upkeep();

    QString key;
    QByteArray lockPath;
    QByteArray socketPath;
    FileDescriptor lockFile;
    QByteArray abstractName;
    FileDescriptor listening;
    FileDescriptor namedListening;
    dev_t socketDevice = 0;  // which file our socket is, to tell it from a
    ino_t socketInode = 0;   // later one in its place
    std::unique_ptr<QSocketNotifier> listener;
    std::unique_ptr<QSocketNotifier> namedListener;
    QString problemText;
    QTimer acceptRetry;
    QTimer upkeepTimer;
    std::vector<std::unique_ptr<Client>> clients;
    std::function<Activation()> activationHandler;
    Activation answer = Activation::Shown;
};

// Shows `window` at the front: shown again when hidden (to the tray, say),
// restored when minimised, raised and given focus where the window manager
// allows it. Its maximised or full-screen state stays as it was.
void bringToFront(QWidget& window);
