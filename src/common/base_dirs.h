#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's base directories, by the XDG base directory rules: a variable
// that is unset, empty or holds a relative path is ignored, and the default
// under $HOME is used. Every file of the program's own is found through
// these, never through a variable read elsewhere.

#include <QString>

namespace common {

// $variable when it is an absolute path, else $HOME/underHome (cleaned);
// empty when HOME too is unset or relative.
QString baseDirectory(const char* variable, const char* underHome);

// $XDG_CONFIG_HOME, or ~/.config: settings and the start-at-login entry.
QString configHome();
// $XDG_STATE_HOME, or ~/.local/state: what the program remembers of its
// runs.
QString stateHome();

}  // namespace common
