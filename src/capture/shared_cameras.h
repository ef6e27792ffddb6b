#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The cameras PipeWire offers to any number of programs at once, listed in
// a stable order, and found again by their node's name.

#include "capture/failure.h"

#include <QFuture>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace capture {

// What PipeWire reports about one of its nodes.
struct SharedNodeEntry {
    QString description;  // node.description
    QString nodeName;     // node.name
    QString serial;       // object.serial
    QString mediaClass;   // media.class
    QString role;         // media.role; empty when not given
    QString modes;        // the caps the node offers, written out
};

// Which nodes count as cameras, in camera order: media class Video/Source
// whose role, where one is given, is Camera; by serial (the order PipeWire
// came to know them), each serial once.
std::vector<std::size_t> sharedCameraOrder(const std::vector<SharedNodeEntry>& entries);

// A camera that PipeWire offers to any number of programs at once.
struct SharedCamera {
    int index = 0;
    QString description;
    QString nodeName;
    QString serial;
    QString modes;  // the caps it offers, written out; empty when not told

    // What to ask pipewiresrc for: this very node (by serial) when known,
    // else by name.
    QString target() const { return serial.isEmpty() ? nodeName : serial; }
    // How the camera is named to the user and found again: its node name,
    // or its serial when it has none.
    QString identity() const { return nodeName.isEmpty() ? serial : nodeName; }
};

// The camera with this node name (or, for a node without a name, this
// serial), if PipeWire offers it now.
std::optional<SharedCamera> findSharedCamera(const std::vector<SharedCamera>& cameras,
                                             const QString& identity);

// What PipeWire said about its cameras. When it could not be asked (no
// daemon reachable, or its GStreamer plugin is missing) the list is empty
// and `problem` says why.
struct SharedCameraListing {
    std::vector<SharedCamera> cameras;
    std::optional<Failure> problem;
};

// Asks PipeWire once, in camera order (a one-shot listing: no device
// monitor is ever started). Blocks the calling thread while PipeWire
// answers, and for as long as a daemon that accepted the connection does
// not answer: call it off the UI thread, as the two below do.
SharedCameraListing listSharedCameras();

// listSharedCameras() on a thread of its own. A daemon that never answers
// leaves that thread behind, and the future never finishes.
QFuture<SharedCameraListing> listSharedCamerasInBackground();

// listSharedCameras() on a thread of its own, waited for at most
// `timeoutMs`; nothing when PipeWire did not answer in that time (the
// thread is left behind: end the process with _exit then).
std::optional<SharedCameraListing> listSharedCamerasWithin(int timeoutMs);

}  // namespace capture
