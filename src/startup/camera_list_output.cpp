// The command line's camera lists: --list-cameras for the cameras of the
// system and for PipeWire's.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/command_line.h"

#include <QCoreApplication>

#include <optional>

#include "capture/failure_words.h"

namespace startup {

// Produces the text that listing the cameras prints: one line per camera with its number, name and
// identity or device path, separated by tabs. The listing goes to standard output and the reason
// for an empty one to standard error; nothing is printed here, both are returned to the caller.
QString formatSharedCameraList(const std::vector<capture::SharedCamera>& cameras) {
    QString text;
    for (const capture::SharedCamera& camera : cameras) {
        // The number is filled in first, then both texts in one call, so a description that holds
        // "%3" is kept as it is.
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(camera.index)
                    .arg(camera.description, camera.identity());
    }
    return text;
}

CameraListOutput listCamerasForCommandLine(bool shared) {
    CameraListOutput output;
    const QString program = QCoreApplication::applicationName().isEmpty()
                                ? QStringLiteral("sitback")
                                : QCoreApplication::applicationName();
    if (!shared) {
        const std::vector<capture::CameraInfo> cameras = capture::listCameras();
        output.standardOutput = formatCameraList(cameras);
        // Finding no camera still counts as a finished listing; only the message on standard error
        // is added.
        if (cameras.empty()) {
            output.standardError = program + QStringLiteral(": no camera found\n");
        }
        return output;
    }
    const std::optional<capture::SharedCameraListing> listing =
        capture::listSharedCamerasWithin(kSharedListTimeoutMs);
    // An empty result means that no answer came in time. Clearing finished lets the caller tell
    // this from an answer that lists no cameras.
    if (!listing) {
        output.finished = false;
        output.standardError = program + QStringLiteral(
                                             ": no camera found: PipeWire did not "
                                             "answer within %1 s\n")
                                             .arg(kSharedListTimeoutMs / 1000);
        return output;
    }
    output.standardOutput = formatSharedCameraList(listing->cameras);
    if (listing->cameras.empty()) {
        // An empty answer may carry its own reason, which is preferred over the general one.
        output.standardError =
            program + QStringLiteral(": no camera found: %1\n")
                          .arg(listing->problem ? capture::inEnglish(*listing->problem)
                                                : QStringLiteral("PipeWire offers none"));
    }
    return output;
}

QString formatCameraList(const std::vector<capture::CameraInfo>& cameras) {
    QString text;
    for (const capture::CameraInfo& camera : cameras) {
        text +=
            QStringLiteral("%1\t%2\t%3\n").arg(camera.index).arg(camera.name, camera.devicePath);
    }
    return text;
}

}  // namespace startup
