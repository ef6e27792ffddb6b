#pragma once

// Start at login: one XDG autostart entry in the user's own configuration
// folder, $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable
// is unset, empty or not an absolute path), named after the application id.
// It runs this program with --in-tray. Nothing is ever written elsewhere
// (never /etc/xdg/autostart); this entry is the only file the program
// itself writes.
//
// Use:
//   autostartEnabled()        whether the entry is there and not switched
//                             off (for a check mark);
//   setAutostart(true/false)  writes or removes it; the result says what
//                             was done, or why it failed, in one line.
// Both only touch the file system and need no QCoreApplication.

#include <QString>

struct AutostartResult {
    bool ok = false;
    QString message;  // one line, no trailing newline, e.g. "start at login on: wrote ..."
};

// The folder the entry lives in; empty when neither XDG_CONFIG_HOME nor HOME
// gives one.
QString autostartDirectory();

// The entry's full path (autostartDirectory() + "/<application id>.desktop");
// empty when there is no folder.
QString autostartEntryPath();

// True when the entry exists and neither Hidden=true nor
// X-GNOME-Autostart-enabled=false switches it off (desktop settings tools
// turn an entry off that way instead of removing it).
bool autostartEnabled();

// Writes (on) or removes (off) the entry for the running executable.
// Idempotent: on leaves an identical entry alone and replaces any other
// (for another path, or switched off); off with no entry succeeds too.
AutostartResult setAutostart(bool on);

// The same for a given executable (an absolute path); setAutostart(on)
// passes runningExecutable().
AutostartResult setAutostart(bool on, const QString& executable);

// The running program's absolute path, as the kernel knows it; empty when
// it cannot be found.
QString runningExecutable();

// The text of the entry for `executable`.
QString autostartEntryText(const QString& executable);

// One argument as the Exec key of a desktop entry wants it: quoted when it
// holds a reserved character, with freedesktop.org's desktop entry escapes
// applied (both the quoting rules of Exec and the escapes of a string
// value). Field codes cannot arise: '%' is written as "%%".
QString desktopExecArgument(const QString& argument);
