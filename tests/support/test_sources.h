#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Video sources the window tests use in place of a camera.

#include <QDir>
#include <QString>
#include <QStringList>

// A PNG still played as a steady preview.
inline QString stillSource(const QString& pngPath) {
    return QStringLiteral("filesrc location=\"%1\" ! pngdec ! imagefreeze").arg(pngPath);
}

// Whether this machine has any /dev/video* node (tests that expect "no
// camera" cannot run where one exists; tests that need one skip without).
inline bool hasVideoDevices() {
    return !QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("video*")}, QDir::System)
                .isEmpty();
}
