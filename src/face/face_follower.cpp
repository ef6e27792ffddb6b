// Following the person's face from one detection to the next.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_follower.h"

#include <QLineF>

#include <cmath>

#include "face/face_size.h"

namespace face {

namespace {

QPointF middleOf(const FoundFace& face, double scale) {
    return (face.leftEye + face.rightEye) / 2 * scale;
}

double sizeOf(const FoundFace& face, double scale) { return largerSize(measureFace(face)) * scale; }

}  // namespace

std::optional<FaceFollower::Choice> FaceFollower::nearest(std::span<const FoundFace> faces,
                                                          double scale) const {
    if (!followed) return std::nullopt;
    std::optional<Choice> chosen;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const double size = sizeOf(faces[i], scale);
        if (!(size > 0)) continue;
        const double growth = size / followed->size;
        const double move = QLineF(middleOf(faces[i], scale), followed->middle).length() /
                            std::max(size, followed->size);
        if (move > kMostMove || growth > kMostGrowth || growth < 1 / kMostGrowth) continue;
        // Nearest in place and in size, each in the face's own sizes.
        const double distance = move + std::abs(std::log(growth));
        if (!chosen || distance < chosen->nearness) chosen = Choice{i, distance};
    }
    return chosen;
}

std::optional<double> FaceFollower::nearness(std::span<const FoundFace> faces, double scale) const {
    const std::optional<Choice> chosen = nearest(faces, scale);
    if (!chosen) return std::nullopt;
    return chosen->nearness;
}

std::optional<std::size_t> FaceFollower::follow(std::span<const FoundFace> faces, double scale,
                                                Clock::time_point now) {
    std::optional<std::size_t> chosen;
    if (const std::optional<Choice> nearestFace = nearest(faces, scale)) {
        chosen = nearestFace->index;
    } else if (followed && now - followed->seen < kTakeOverAfter) {
        return std::nullopt;
    }
    if (!chosen) {
        if (faces.empty()) return std::nullopt;
        chosen = 0;  // the largest: the one nearest the camera
    }
    const FoundFace& face = faces[*chosen];
    followed = Followed{middleOf(face, scale), sizeOf(face, scale), now};
    return chosen;
}

}  // namespace face
