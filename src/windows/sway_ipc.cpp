// sway's IPC messages, made and taken apart.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/sway_ipc.h"

#include <QByteArrayView>

#include <cstring>

namespace sway_ipc {

namespace {
// Builds a message as magic, length, type and payload, and cuts the first whole one off the front
// of a receive buffer, which is left untouched until that message is complete.
constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 4 + 4;
}  // namespace

QByteArray message(std::uint32_t type, const QByteArray& payload) {
    QByteArray bytes(kMagic, kMagicSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    return bytes + payload;
}

Taken takeMessage(QByteArray& received, QByteArray& payload, std::uint32_t longest) {
    if (received.size() < kHeaderSize) return Taken::NotYet;
    if (!received.startsWith(QByteArrayView(kMagic, kMagicSize))) return Taken::Broken;
    std::uint32_t length = 0;
    std::memcpy(&length, received.constData() + kMagicSize, sizeof length);
    // Checked before waiting for the payload, so an oversized announcement is refused at once
    // instead of being buffered.
    if (length > longest) return Taken::Broken;
    if (received.size() < kHeaderSize + qsizetype(length)) return Taken::NotYet;
    payload = received.mid(kHeaderSize, length);
    // Bytes of a following message stay at the front for the next call; a 5-byte payload removes
    // 14 + 5 = 19 bytes.
    received.remove(0, kHeaderSize + length);
    return Taken::Message;
}

}  // namespace sway_ipc
