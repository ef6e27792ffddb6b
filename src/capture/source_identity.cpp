// The identity a camera or source is known by in the settings file.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_identity.h"

#include <QCryptographicHash>

namespace capture {

QString v4l2Identity(const QString& card, const QString& busInfo, const QString& devicePath) {
    if (card.isEmpty() && busInfo.isEmpty()) return QStringLiteral("v4l2:") + devicePath;
    return QStringLiteral("v4l2:%1 @ %2").arg(card, busInfo);
}

QString pipeWireIdentity(const QString& nodeName) { return QStringLiteral("pipewire:") + nodeName; }

QString descriptionIdentity(const QByteArray& description) {
    const QByteArray hash = QCryptographicHash::hash(description, QCryptographicHash::Sha256);
    return QStringLiteral("source:") + QString::fromLatin1(hash.toHex().left(16));
}

}  // namespace capture
