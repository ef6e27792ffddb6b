#pragma once

// What start-up learns about the desktop session from the environment,
// before any Qt application object exists: which display to use, whether
// there is one at all, and which session bus to talk to.

#include <QByteArray>
#include <QString>

#include <functional>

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

// The session bus address to set when none is: the per-user bus at
// $XDG_RUNTIME_DIR/bus, or /run/user/UID/bus without XDG_RUNTIME_DIR. With
// no address at all, libdbus would auto-launch a bus of its own through
// dbus-launch, which writes under ~/.dbus and outlives the program; with
// this one it finds the session's bus where there is one, and none
// otherwise.
QByteArray sessionBusAddress(const SessionEnvironment& session, unsigned int uid);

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
