#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The files that keep one instance a session: the folder they lie in, which
// only this user may enter; the lock file; and which file a name stands for,
// so that one deleted and made again under the running instance is told
// from the one it had.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <optional>

#include "common/file_descriptor.h"

namespace desktop {

namespace instance_files {

// $XDG_RUNTIME_DIR, else a folder of our own in the temporary folder (kept
// only while it is ours and closed to others, in a temporary folder where
// others cannot rename it away); empty when no folder can be trusted.
QString runtimeDirectory();

// Which file something is, and whose.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    bool plainFile = false;

    bool isSameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// What `path` itself is (a link is not followed); empty, with errno set,
// when there is nothing there.
std::optional<FileIdentity> identityOf(const QByteArray& path);

// The lock file at `path`, made when missing: never opened through a link,
// never blocking on a FIFO put in its place.
common::FileDescriptor openLockFile(const QByteArray& path);

// Whether `lock` is a plain file of ours that `path` still names.
bool isOurLockFile(const common::FileDescriptor& lock, const QByteArray& path);

}  // namespace instance_files

}  // namespace desktop
