#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Video sources the window tests use in place of a camera.

#include <QDir>
#include <QString>
#include <QStringList>

// A PNG still played as a steady preview. In the quoted value, a double
// quote and a backslash of the path (a TMPDIR may hold either) escaped.
inline QString stillSource(const QString& pngPath) {
    QString escaped = pngPath;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("filesrc location=\"%1\" ! pngdec ! imagefreeze").arg(escaped);
}

// Whether this machine has any /dev/video* node (tests that expect "no
// camera" cannot run where one exists; tests that need one skip without).
inline bool hasVideoDevices() {
    return !QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("video*")}, QDir::System)
                .isEmpty();
}
