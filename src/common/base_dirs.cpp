// The user's base directories, a relative value ignored.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base_dirs.h"

#include <QDir>

namespace common {

// Each call reads the environment afresh, falling back from the variable to HOME; configHome() and
// stateHome() differ only in the names they pass. An empty string means no usable folder, so
// callers must check before appending to it.
QString baseDirectory(const char* variable, const char* underHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(underHome));
}

QString configHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }

QString stateHome() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }

}  // namespace common
