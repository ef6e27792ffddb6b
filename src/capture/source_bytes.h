#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Values of a source description that are not UTF-8. GStreamer's parser
// takes property values as UTF-8 text only, and gst-launch-1.0 fails on a
// file name in another encoding. Such a value is parsed as a stand-in and
// set afterwards as the bytes it is, which is how file name properties
// take them.

#include <gst/gst.h>

#include <QByteArray>

#include <utility>
#include <vector>

namespace capture {

struct StandIns {
    QByteArray text;                                        // the description to parse
    std::vector<std::pair<QByteArray, QByteArray>> values;  // stand-in, bytes
};

// The description with each value that is not UTF-8 replaced by a stand-in.
StandIns standInForBytes(const QByteArray& description);

// Sets each string property of the bin's elements that holds a stand-in to
// the bytes it stands for.
void putBytesBack(GstBin* bin, const StandIns& standIns);

}  // namespace capture
