#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which of the faces a detection found is the person's: once one is judged,
// the one nearest its last place and size, so a colleague leaning in beside
// them is not judged instead. A new face takes over only once the person's
// has been gone for a while (they left, and someone else sat down).

#include <QPointF>

#include <chrono>
#include <optional>
#include <span>

#include "face/face_module_loader.h"

namespace face {

class FaceFollower {
public:
    using Clock = std::chrono::steady_clock;

    // How long the person's face must have been missing before another
    // face is judged in its place.
    static constexpr std::chrono::seconds kTakeOverAfter{3};
    // A face is the person's when its middle lies within this many of its
    // sizes of where theirs was, and its size within this factor of theirs:
    // between two detections (a fraction of a second) a person moves less.
    static constexpr double kMostMove = 1.0;
    static constexpr double kMostGrowth = 1.6;

    // faces: one detection's, largest first (any picture size: `scale`
    // maps them to a common one, frame pixels). Returns the person's, or
    // empty when theirs is not among them.
    std::optional<std::size_t> follow(std::span<const FoundFace> faces, double scale,
                                      Clock::time_point now);

    // Forgets the person (a new camera, a new calibration).
    void reset() { followed.reset(); }

    // How near the nearest of `faces` that may be the person's is to where
    // theirs was (its move and change of size, each in the face's own
    // sizes: 0 for the same place and size), the one follow() would choose;
    // empty when none may be theirs or nobody is followed.
    std::optional<double> nearness(std::span<const FoundFace> faces, double scale) const;

private:
    struct Followed {
        QPointF middle;
        double size = 0;
        Clock::time_point seen;
    };
    struct Choice {
        std::size_t index;
        double nearness;
    };
    std::optional<Choice> nearest(std::span<const FoundFace> faces, double scale) const;

    std::optional<Followed> followed;
};

}  // namespace face
