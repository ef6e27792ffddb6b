#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The running instance's side of the socket: it listens on the socket file
// and on the same name without a file, and answers each later start from
// its event loop without ever waiting. It drops clients that stay silent,
// talks only to processes of its own user, and while the process is out of
// file descriptors stops accepting for a moment instead of spinning.

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/file_descriptor.h"
#include "desktop/instance_files.h"
#include "desktop/single_instance.h"

class QSocketNotifier;

namespace desktop {

class InstanceServer : public QObject {
    Q_OBJECT

public:
    explicit InstanceServer(QObject* parent = nullptr);
    // Removes the socket file, if it is still the one it made.
    ~InstanceServer() override;

    // Listens on a socket file at `path`; one already there is taken for
    // stale (the caller holds the lock) and replaced.
    bool listenOnFile(const QByteArray& path);
    // Listens on `name` in the abstract namespace. False when another
    // process holds the name, or when it is too long (then `problem` says
    // so).
    bool listenOnName(const QByteArray& name, QString* problem);
    // Listens on the socket file again when it has gone, or when something
    // else of ours stands in its place (removed, never followed); one of
    // someone else is left alone.
    void keepSocketFile();

    // Decides each answer, on the UI thread; Shown without a handler.
    void setActivationHandler(std::function<SingleInstance::Activation()> handler);

signals:
    // A later start asked for the main window; the answer has been sent.
    void activationRequested();

private:
    struct Client;
    void serveNewClients(int descriptor);
    void serve(Client* client);
    void drop(Client* client);

    QByteArray socketPath;
    common::FileDescriptor listening;
    common::FileDescriptor namedListening;
    std::optional<instance_files::FileIdentity> socketFile;  // the one we made
    std::unique_ptr<QSocketNotifier> listener;
    std::unique_ptr<QSocketNotifier> namedListener;
    QTimer acceptRetry;
    std::vector<std::unique_ptr<Client>> clients;
    std::function<SingleInstance::Activation()> activationHandler;
};

}  // namespace desktop
