#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which camera or source pictures come from, as one line of text: what the
// face judge's calibrations are kept by. It names the same camera again
// after a restart, a replug into the same port or a renumbered /dev/video
// node, and tells two cameras of the same model apart.
//
//   v4l2:<card> @ <bus info>   a V4L2 camera, by what its driver calls it
//                              and where it is plugged in ("v4l2:<device
//                              node>" when the driver tells neither)
//   pipewire:<node name>       a PipeWire camera (--shared)
//   source:<hash>              a launch description (--source): the first
//                              16 hex digits of the SHA-256 of its bytes

#include <QByteArray>
#include <QString>

namespace capture {

QString v4l2Identity(const QString& card, const QString& busInfo, const QString& devicePath);
QString pipeWireIdentity(const QString& nodeName);
QString descriptionIdentity(const QByteArray& description);

}  // namespace capture
