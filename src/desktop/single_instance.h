#pragma once

// One running program per user and login session.
//
// After QApplication exists and before any window shows:
//
//   SingleInstance instance;  // keyed by SingleInstance::sessionKey()
//   switch (instance.claim()) {
//   case SingleInstance::Claim::First:  // we are the one: answer later starts
//       QObject::connect(&instance, &SingleInstance::activationRequested, Form1,
//                        [] { bringToFront(*Form1); });
//       break;
//   case SingleInstance::Claim::Activated:  // the running one shows its window
//   case SingleInstance::Claim::NoAnswer:   // it runs but did not answer in time
//       return 0;
//   }
//
// Keep `instance` alive as long as the program runs. Runs on a --source
// description are meant to skip this and may run side by side.
//
// How: a lock file and a local socket in a folder only this user can enter,
// $XDG_RUNTIME_DIR (or, without one, a folder of our own under the temporary
// folder, used only when it belongs to us and is closed to others). Their
// names carry the session key, so every user and every session has its own
// pair. The first instance holds an flock() on the lock file (the kernel
// drops it when the process ends, however it ends) and listens on the
// socket; a socket file left behind by a killed instance is therefore known
// to be stale and replaced. A later start that finds the lock taken connects
// to the socket, sends "activate" and waits for "ok" within a short, bounded
// time. The first instance answers from its event loop without ever waiting,
// drops clients that stay silent, and talks only to processes of its own
// user (checked through the socket's peer credentials).
//
// No session bus is needed. Where no trustworthy folder exists, claim()
// answers First and nothing is enforced. What happens is logged in the
// category "sitback.desktop" (off by default).

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;
class QWidget;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        First,      // no other instance in this session: go on starting
        Activated,  // another instance runs and was asked to show its window
        NoAnswer,   // another instance runs but did not answer in time
    };

    // How long a later start waits, in all, for the running instance.
    static constexpr int kDefaultTimeoutMs = 3000;

    explicit SingleInstance(QString key = sessionKey(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Call once. Blocks for at most `timeoutMs`, and only when another
    // instance holds the session.
    Claim claim(int timeoutMs = kDefaultTimeoutMs);

    // What tells one login session from another: the X display (":0" and
    // ":0.0" alike), else the Wayland display, else $XDG_SESSION_ID, else a
    // fixed key.
    static QString sessionKey();

    // The folder that holds the lock and the socket, or empty when there is
    // none we can trust.
    static QString runtimeDirectory();

signals:
    // A later start in this session asked us to show the main window.
    void activationRequested();

private:
    struct Client;

    bool listen(const QString& socketPath);
    void serveNewClients();
    void serve(Client* client);
    void drop(Client* client);

    QString key;
    int lockDescriptor = -1;
    int listenDescriptor = -1;
    QByteArray socketFile;
    std::unique_ptr<QSocketNotifier> listener;
    std::vector<std::unique_ptr<Client>> clients;
};

// Shows `window` at the front: shown again when hidden (to the tray, say),
// restored when minimised, raised and given focus where the window manager
// allows it. Its maximised or full-screen state stays as it was.
void bringToFront(QWidget& window);
