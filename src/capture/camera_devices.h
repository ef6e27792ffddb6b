#pragma once

// The camera enumeration behind listCameras(), with what the preview needs
// to open a camera: its node and the modes it offers.

#include "camera_list.h"
#include "gst_handles.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace capture {

// What the device monitor reports about one video source.
struct DeviceEntry {
    QString name;
    QString devicePath;  // empty when the device has no V4L2 node
};

// Which entries count as cameras, in camera order: V4L2 nodes only, sorted
// by the number in /dev/videoN, each node once (the first report of it).
std::vector<std::size_t> cameraOrder(const std::vector<DeviceEntry>& entries);

struct CameraDevice {
    CameraInfo info;
    gst::CapsPtr caps;  // the modes the camera offers; may be null
};

// The machine's cameras, in camera order (see listCameras()).
std::vector<CameraDevice> enumerateCameraDevices();

}  // namespace capture
