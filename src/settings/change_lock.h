#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The lock that makes changes of the settings file take turns between
// processes: an flock() on a file beside it. The kernel lets go of it when
// its process ends, however it ends, so a lock left by a killed process, an
// empty file (a power cut while it was made) or one written by another
// machine on a shared home is never stale: whatever the file holds, it is
// not read. Something else in its place (a pipe, a device, a link) is
// removed and a plain file made instead; what cannot be mended is told with
// the file to remove. The file goes when the lock is let go.

#include <QByteArray>
#include <QString>

#include "common/file_descriptor.h"

namespace settings {

class ChangeLock {
public:
    enum class Outcome {
        Held,          // taken: changes may be made
        HeldByOther,   // another process held it for all of the wait
        CannotBeMade,  // the file cannot be made or opened (see problem())
    };

    // Takes the lock at `path`, waiting `waitMs` at most while another
    // process holds it.
    ChangeLock(const QString& path, int waitMs);
    ~ChangeLock();
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;

    Outcome outcome() const { return result; }
    // CannotBeMade: why, naming the file.
    QString problem() const { return reason; }

private:
    bool open(const QByteArray& path);

    common::FileDescriptor descriptor;  // locked while this lives
    QByteArray lockPath;                // once held
    Outcome result = Outcome::CannotBeMade;
    QString reason;
};

}  // namespace settings
