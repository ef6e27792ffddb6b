#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Tells whether this login session's screen is locked, and when that changes.
//
//   LockWatch lockWatch;                      // starts listening at once
//   if (lockWatch.isLocked()) ...             // false until a source says so
//   QObject::connect(&lockWatch, &LockWatch::lockedChanged, form,
//                    [](bool locked) { ... release or take the camera ... });
//
// Sources, all on D-Bus and all asked asynchronously (the UI thread never
// waits on a service; a service that never answers only leaves its own
// source at "not locked"):
//   - logind on the system bus: the LockedHint property of this process's
//     own session (Manager.GetSessionByPID(getpid()), or GetSession with
//     $XDG_SESSION_ID when our process sits outside any session, as programs
//     started by a systemd user manager do), read once and then followed
//     through PropertiesChanged on that session's path only;
//   - screensavers on the session bus: ActiveChanged(bool) of
//     org.freedesktop.ScreenSaver (paths /ScreenSaver and
//     /org/freedesktop/ScreenSaver), org.gnome.ScreenSaver,
//     org.cinnamon.ScreenSaver and org.mate.ScreenSaver, each with its
//     current state asked through GetActive.
//
// How they combine: the screen counts as locked while ANY source says so.
// Each source keeps its own state; a signal changes only the state of the
// service it belongs to. A service whose owner leaves the bus no longer
// counts (its state drops to "not locked"), and a new owner of the name is
// asked afresh. Desktops differ in which of these they set (GNOME and KDE
// set logind's hint, screensavers signal on their own), so one locked source
// is enough; a blanked screen that a screensaver reports as active counts as
// locked too, which is what the camera should follow.
//
// Trust: a signal is taken only from the current owner of its service's
// name (tracked through NameOwnerChanged from the bus itself and a
// GetNameOwner at start), and logind's PropertiesChanged only for our own
// session's path. Anything else is ignored.
//
// Buses: the system bus at $DBUS_SYSTEM_BUS_ADDRESS, else the standard
// socket /var/run/dbus/system_bus_socket; the session bus only where one
// already runs (sessionBusAddress() in startup/desktop_session.h: never an
// address that lets libdbus start a bus of its own). Each bus is used only
// once it has answered a bounded handshake (bus_check.h), on a thread of its
// own: a bus that hangs holds up nothing, and the watch goes on without it.
// Where a bus or a service is missing, nothing changes and nothing is
// printed; every call has a bound (3 s) on its reply.
//
// What happens is logged in the category "sitback.desktop" (off by default;
// QT_LOGGING_RULES="sitback.desktop.debug=true" shows it).
//
// Needs a running event loop; belongs to the thread that creates it.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "desktop/bus_check.h"
#include "desktop/bus_connections.h"

class QDBusMessage;

namespace desktop {

class LockWatch : public QObject {
    Q_OBJECT

public:
    // Watches the buses of this process's environment.
    explicit LockWatch(QObject* parent = nullptr);
    // Watches the given buses, whose checks may already be under way.
    LockWatch(CheckedBus session, CheckedBus system, QObject* parent = nullptr);
    ~LockWatch() override;

    // True while any source says the screen is locked.
    bool isLocked() const { return locked; }

    // True once every source has given its first answer (or is known not to
    // be there): isLocked() then tells the state at start.
    bool isSettled() const { return settledNow; }

    // Our logind session's object path once it is known; empty before, and
    // without logind.
    QString sessionPath() const { return logindSession; }

signals:
    void lockedChanged(bool locked);
    // isSettled() became true; emitted once.
    void settled();

private slots:
    // Targets of D-Bus signals (QDBusConnection::connect takes slots by name).
    void onActiveChanged(const QDBusMessage& message);
    void onPropertiesChanged(const QDBusMessage& message);

private:
    enum class Kind { Logind, ScreenSaver };

    struct Source {
        Source(Kind kind, QString service, QStringList paths = {})
            : kind(kind), service(std::move(service)), paths(std::move(paths)) {}

        Kind kind;
        QString service;    // well-known bus name (for screensavers also the interface)
        QStringList paths;  // screensavers: where GetActive is asked, in order
        QString owner;      // unique name of its current owner; empty: none
        bool locked = false;
        // Bumped by every change of owner; a reply sent for an older owner
        // is dropped.
        quint64 ownerEpoch = 0;
        // Bumped by every owner change and every accepted signal; a state
        // reply asked before the latest of them is dropped as older news.
        quint64 stateEpoch = 0;
        // True once NameOwnerChanged spoke for this name; the GetNameOwner
        // reply at start is then older news.
        bool ownerSeen = false;
        // True once its first answer is in (or it is known not to be there).
        bool known = false;
    };

    void busesConnected();
    void watchBus(QDBusConnection& bus, Kind kind);
    void askOwner(QDBusConnection& bus, std::size_t index);
    void ownerChanged(std::size_t index, const QString& newOwner);
    void askScreenSaver(std::size_t index, int pathIndex);
    void findLogindSession(bool byPid);
    void followLogindSession(const QString& path);
    void askLockedHint();
    void setSourceLocked(std::size_t index, bool sourceLocked);
    void updateLocked();
    void sourceKnown(std::size_t index);
    std::size_t sourceForInterface(const QString& interface) const;
    QDBusConnection& busOf(const Source& source);

    BusConnections buses;
    QDBusConnection sessionBus{QString()};
    QDBusConnection systemBus{QString()};
    std::vector<Source> sources;
    QString logindSession;  // our session's path, once known
    bool locked = false;
    bool settledNow = false;
};

}  // namespace desktop
