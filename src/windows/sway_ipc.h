#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// sway's (i3's) IPC messages: "i3-ipc", the payload's length and the
// message type (both native 32-bit integers), then the payload; events
// have the type's high bit set.

#include <QByteArray>

#include <cstdint>

namespace sway_ipc {

inline constexpr std::uint32_t kRunCommand = 0;
inline constexpr std::uint32_t kSubscribe = 2;
inline constexpr std::uint32_t kGetOutputs = 3;
inline constexpr std::uint32_t kGetTree = 4;

// A message to send.
QByteArray message(std::uint32_t type, const QByteArray& payload);

enum class Taken { Message, NotYet, Broken };

// Takes the first whole message out of `received` into `payload`: NotYet
// while it has not all come, Broken when it is no message of sway's or
// announces more than `longest` bytes.
Taken takeMessage(QByteArray& received, QByteArray& payload, std::uint32_t longest);

}  // namespace sway_ipc
