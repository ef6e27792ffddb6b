#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Start at login: one XDG autostart entry in the user's own configuration
// folder, $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable
// is unset, empty or not an absolute path), named after the application id.
// It runs the program (see login_command.h for which one) with --in-tray.
// Nothing is ever written elsewhere (never /etc/xdg/autostart); this entry
// is the only file the program itself writes.
//
// The entry is written whole or not at all: into a new file in the same
// folder, which then replaces the entry by a rename. Whatever stands in the
// entry's place is never followed or opened unless it is a plain file of a
// sane size: a link, a named pipe or a device there is refused with a clear
// error (turning start at login off removes it, never what a link points
// to), and reading never waits on a pipe.
//
// Use:
//   autostartEnabled()        whether the entry is there and not switched
//                             off (for a check mark);
//   setAutostart(true/false)  writes or removes it; the result says what
//                             was done, or why it failed, in one line.
// These only touch the file system and need no QCoreApplication; they may
// wait on the file system, so a window asks them from another thread.

#include <QString>

#include "desktop/login_command.h"

namespace desktop {

struct AutostartResult {
    bool ok = false;
    QString message;  // one line, no trailing newline, e.g. "start at login on: wrote ..."
    QString shown;    // the same in Korean, for the menu
    // The entry runs another program than this one (see LoginCommand::note,
    // which the message then ends with).
    bool forAnotherProgram = false;
};

// The folder the entry lives in; empty when neither XDG_CONFIG_HOME nor HOME
// gives one.
QString autostartDirectory();

// The entry's full path (autostartDirectory() + "/<application id>.desktop");
// empty when there is no folder.
QString autostartEntryPath();

// True when the entry is a plain file of ours and neither Hidden=true nor
// X-GNOME-Autostart-enabled=false switches it off (desktop settings tools
// turn an entry off that way instead of removing it).
bool autostartEnabled();

// Writes (on) or removes (off) the entry for the running program, without
// options (loginCommand({})). Idempotent: on leaves an identical entry alone
// and replaces any other plain file (for another path, or switched off);
// off with no entry succeeds too.
AutostartResult setAutostart(bool on);

// The same for `command`, whose note (if any) is added to the message.
AutostartResult setAutostart(bool on, const LoginCommand& command);

// The same for a given executable (an absolute path), without options.
AutostartResult setAutostart(bool on, const QString& executable);

// The running program's absolute path, as the kernel knows it; empty when
// it cannot be found.
QString runningExecutable();

// The text of the entry that runs `command`.
QString autostartEntryText(const LoginCommand& command);
// The same for `executable` without options.
QString autostartEntryText(const QString& executable);

// One argument as the Exec key of a desktop entry wants it: quoted when it
// holds a reserved character, with freedesktop.org's desktop entry escapes
// applied (both the quoting rules of Exec and the escapes of a string
// value). Field codes cannot arise: '%' is written as "%%".
QString desktopExecArgument(const QString& argument);

}  // namespace desktop
