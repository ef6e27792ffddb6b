#pragma once

#include <QString>

#include <vector>

namespace capture {

struct CameraInfo {
    int index = 0;
    QString name;
    QString devicePath;
};

// The machine's video cameras in a stable order: V4L2 capture nodes by device
// number, each physical camera once, metadata nodes left out. Camera N of
// CameraPreview::connectCamera is entry N here.
std::vector<CameraInfo> listCameras();

}  // namespace capture
