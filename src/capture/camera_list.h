#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The machine's V4L2 cameras, listed in a stable order (PipeWire's cameras
// are in shared_cameras.h).

#include "capture/gst_handles.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace capture {

struct CameraInfo {
    int index = 0;
    QString name;
    QString devicePath;
};

// The machine's video cameras in a stable order: V4L2 capture nodes by device
// number, each physical camera once, metadata nodes left out. Camera N of
// CameraPreview::startConnecting is entry N here.
std::vector<CameraInfo> listCameras();

// What the device monitor reports about one video source.
struct DeviceEntry {
    QString name;
    QString devicePath;  // empty when the device has no V4L2 node
};

// Which entries count as cameras, in camera order: V4L2 nodes only, sorted
// by the number in /dev/videoN, each node once (the first report of it).
std::vector<std::size_t> cameraOrder(const std::vector<DeviceEntry>& entries);

// A camera with what the preview needs to open it: its node and the modes
// it offers.
struct CameraDevice {
    CameraInfo info;
    gst::CapsPtr caps;  // may be null
    QString identity;   // source_identity.h: the driver's card and bus info
};

// The machine's cameras, in camera order (see listCameras()). Only V4L2 is
// asked: no other source of devices (PipeWire) can hold this up.
std::vector<CameraDevice> enumerateCameraDevices();

// A string of a device's properties; empty when it has none by that key.
QString devicePropertyText(const GstStructure* properties, const char* key);

}  // namespace capture
