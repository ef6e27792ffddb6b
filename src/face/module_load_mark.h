#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A load of the face module remembered while it runs (and then its first
// detection), so that a start that
// died inside the dynamic linker (a damaged module the file check did not
// catch) is known at the next start, which then judges by skin colour
// instead of dying the same way.
//
// The mark is a file in the program's state folder, named for the process,
// made before the load and removed when the load returns (or the program
// exits normally while it runs). A mark of a process that no longer runs is
// a load that never came back.

#include <QByteArray>
#include <QString>

namespace face {

// $XDG_STATE_HOME/sitback (~/.local/state/sitback); empty without a home.
QString defaultLoadMarkFolder();

class ModuleLoadMark {
public:
    // Marks a load in `folder` (made if need be); an empty folder marks
    // nothing, and so does one that cannot be written (the load goes on).
    explicit ModuleLoadMark(const QString& folder);
    // The load came back: the mark goes.
    ~ModuleLoadMark();
    ModuleLoadMark(const ModuleLoadMark&) = delete;
    ModuleLoadMark& operator=(const ModuleLoadMark&) = delete;

private:
    QByteArray path;
};

struct UnfinishedLoad {
    bool found = false;   // a mark of a process that has ended
    QString unremovable;  // such a mark that cannot be removed, if any
    QString why;          // why not
};
// Whether a load marked in `folder` never came back: a mark of a process
// that has ended. Such marks are removed, so each is told once (one that
// cannot be removed is named instead); the marks of running processes are
// left alone.
UnfinishedLoad takeUnfinishedLoad(const QString& folder);

// The marks of this process stay when it exits: a call into the module
// that never came back (a detection that hangs) is one the next start
// should not make again.
void keepMarksAtExit();

}  // namespace face
