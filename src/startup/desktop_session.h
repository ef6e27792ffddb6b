#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What start-up learns about the desktop session from the environment,
// before any Qt application object exists: which display to use, whether
// there is one at all, and which session bus to talk to.

#include <QByteArray>
#include <QString>

#include <functional>

namespace startup {

struct SessionEnvironment {
    QString platform;        // QT_QPA_PLATFORM, as the user set it
    QString display;         // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY
    QString waylandSocket;   // WAYLAND_SOCKET (a connection handed over)
    QString runtimeDir;      // XDG_RUNTIME_DIR
    QString sessionBus;      // DBUS_SESSION_BUS_ADDRESS

    // The environment of this process.
    static SessionEnvironment current();
};

// The Qt platform to use when the user chose none: X11 whenever DISPLAY is
// set, under Wayland too, since the warning's stay-on-top needs XWayland
// there; Wayland when that is all there is; empty when there is no display.
QString defaultPlatform(const SessionEnvironment& session);

// One line for standard error when the session offers no display that the
// platform in use (the user's QT_QPA_PLATFORM, else defaultPlatform) can
// open; empty when it does, or when that platform needs no display.
// `exists` tells whether a path exists (for the Wayland socket); the
// one-argument form asks the file system.
QString missingDisplayMessage(const SessionEnvironment& session,
                              const std::function<bool(const QString&)>& exists);
QString missingDisplayMessage(const SessionEnvironment& session);

// The session bus to talk to: $DBUS_SESSION_BUS_ADDRESS when it is set;
// else the per-user bus, the socket "bus" in $XDG_RUNTIME_DIR (in
// /run/user/UID without XDG_RUNTIME_DIR), when `isUsersSocket` says that path
// is a socket owned by `uid`; else empty: there is no session bus. Never an
// empty address handed to libdbus, which would start a bus of its own
// through dbus-launch (writing under ~/.dbus and outliving the program).
// The one-argument form is for this process: getuid() and the file system.
QByteArray sessionBusAddress(const SessionEnvironment& session, unsigned int uid,
                             const std::function<bool(const QByteArray& path)>& isUsersSocket);
QByteArray sessionBusAddress(const SessionEnvironment& session);

// What DBUS_SESSION_BUS_ADDRESS is set to when there is no session bus to
// use: libdbus and GIO refuse an address of an unknown kind at once, and
// start no bus of their own.
inline constexpr char kNoBusAddress[] = "none:";

// While one exists, Qt's failure to start its platform plugin, which Qt
// ends with abort(), becomes one line on standard error and exit code 1
// instead. What Qt logs meanwhile is held back and passed on when the guard
// goes, so a start that succeeds loses nothing.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace startup
