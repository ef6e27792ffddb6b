// Following the person's face from one detection to the next.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_follower.h"

#include <QLineF>

#include <cmath>

#include "face/face_size.h"

namespace face {

std::optional<std::size_t> FaceFollower::follow(std::span<const FoundFace> faces, double scale,
                                                Clock::time_point now) {
    const auto middleOf = [scale](const FoundFace& face) {
        return (face.leftEye + face.rightEye) / 2 * scale;
    };
    const auto sizeOf = [scale](const FoundFace& face) {
        return largerSize(measureFace(face)) * scale;
    };
    std::optional<std::size_t> chosen;
    if (followed) {
        double best = 0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const double size = sizeOf(faces[i]);
            if (!(size > 0)) continue;
            const double growth = size / followed->size;
            const double move = QLineF(middleOf(faces[i]), followed->middle).length() /
                                std::max(size, followed->size);
            if (move > kMostMove || growth > kMostGrowth || growth < 1 / kMostGrowth) continue;
            // Nearest in place and in size, each in the face's own sizes.
            const double distance = move + std::abs(std::log(growth));
            if (!chosen || distance < best) {
                chosen = i;
                best = distance;
            }
        }
        if (!chosen && now - followed->seen < kTakeOverAfter) return std::nullopt;
    }
    if (!chosen) {
        if (faces.empty()) return std::nullopt;
        chosen = 0;  // the largest: the one nearest the camera
    }
    const FoundFace& face = faces[*chosen];
    followed = Followed{middleOf(face), sizeOf(face), now};
    return chosen;
}

}  // namespace face
