#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why a file could not be written in a folder, found by trying: a full disk,
// a used-up quota, a read-only file system and a write-protected folder all
// look alike to QSettings and QSaveFile ("cannot write"), and each wants the
// person to do something else.

#include <QString>

namespace common {

// What stops writing in `folder`, in words that say what to do (say, "the
// disk that holds it is full: free some space and try again"); empty when
// a small file can be written there and kept (the cause is then elsewhere).
// Writes, syncs and removes a small file of its own there: off the UI
// thread.
QString whyFolderIsNotWritable(const QString& folder);

}  // namespace common
