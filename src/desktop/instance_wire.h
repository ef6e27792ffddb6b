#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What a later start and the running instance say on the socket: a request
// line, and an answer line that tells what the running one does about its
// window.

#include <QByteArray>

#include <optional>

#include "desktop/single_instance.h"

namespace desktop {

namespace instance_wire {

inline constexpr char kActivate[] = "activate";
// The longest line either side reads.
inline constexpr qsizetype kLongestLine = 64;

QByteArray answerWord(SingleInstance::Activation activation);
// Empty for a word no version of the program answers.
std::optional<SingleInstance::Activation> activationOf(const QByteArray& word);

}  // namespace instance_wire

}  // namespace desktop
