#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A shared object checked whole before it is loaded: the dynamic linker maps
// what the file's headers claim, and a file cut short (an interrupted
// upgrade, a damaged disk) then dies of a bus error inside it.

#include <QString>

namespace face {

// Empty when `path` is an ELF shared object of this machine whose header,
// program headers, loadable segments, section table and sections all lie
// within the file; otherwise what is wrong with it, in words for a log.
// Reads only the headers, a few kilobytes.
QString moduleFileProblem(const QString& path);

}  // namespace face
