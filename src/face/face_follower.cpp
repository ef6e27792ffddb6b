// Following the person's face from one detection to the next.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_follower.h"

#include <QLineF>

#include <cmath>

#include "face/face_size.h"

namespace face {

namespace {

// Chooses which face of a detection is the followed person's. follow() weighs the face that best
// continues the last one in place and size against the one most like the calibrated print, then
// stores its choice, which the next call compares with. Places and sizes are multiplied by the
// scale first, so detections at different widths compare only if each comes with its matching
// scale.
QPointF middleOf(const FoundFace& face, double scale) {
    return (face.leftEye + face.rightEye) / 2 * scale;
}

double sizeOf(const FoundFace& face, double scale) { return largerSize(measureFace(face)) * scale; }

}  // namespace

void FaceFollower::setPerson(std::optional<PersonPrint> calibrated) {
    person = calibrated;
    // With the old face forgotten, the next follow() goes by the new print instead of by place.
    followed.reset();
}

std::optional<FaceFollower::Choice> FaceFollower::nearest(std::span<const FoundFace> faces,
                                                          double scale) const {
    if (!followed) return std::nullopt;
    const auto sameProportions = [&](const FoundFace& face, double scale, double within) {
        if (!followed->print) return false;
        const std::optional<PersonPrint> print = printOf(face.scaled(scale));
        return print && proportionsApart(*print, *followed->print) <= within;
    };
    std::optional<Choice> chosen;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const double size = sizeOf(faces[i], scale);
        // Written as a negation so that NaN is skipped too; the logarithm below needs a positive
        // growth.
        if (!(size > 0)) continue;
        const double growth = size / followed->size;
        // In the sizes the person's face had: a face grown nearer moves
        // its middle by about as much as it grows.
        const double move =
            QLineF(middleOf(faces[i], scale), followed->middle).length() / followed->size;
        // Growth has no upper limit here, only shrinking has. A face grown to twice its size may
        // move twice kMostMove, but beyond kMostMove itself its proportions must match.
        const bool leaning = growth >= 1 / kMostShrink &&
                             (move <= kMostMove || (move <= kMostMove * growth &&
                                                    sameProportions(faces[i], scale, kLeanApart)));
        // A move up to kMostShift counts only with a size change bounded both ways and matching
        // proportions, which need a print from both faces.
        const bool shifting = move <= kMostShift && growth <= kShiftGrowth &&
                              growth >= 1 / kShiftGrowth &&
                              sameProportions(faces[i], scale, kShiftApart);
        if (!leaning && !shifting) continue;
        // Nearest in place and in size, each in the face's own sizes.
        const double distance = move + std::abs(std::log(growth));
        // A move of 0.5 with a doubled size scores 0.5 + 0.69 = 1.19; on a tie the earlier face
        // stays.
        if (!chosen || distance < chosen->nearness) chosen = Choice{i, distance};
    }
    return chosen;
}

std::optional<FaceFollower::Choice> FaceFollower::likest(std::span<const FoundFace> faces,
                                                         double scale) const {
    if (!person) return std::nullopt;
    std::optional<Choice> chosen;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::optional<PersonPrint> print = printOf(faces[i].scaled(scale));
        if (!print) continue;
        const double unlike = unlikeness(*person, *print);
        if (!chosen || unlike < chosen->nearness) chosen = Choice{i, unlike};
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
    const std::optional<Choice> near = nearest(faces, scale);
    const std::optional<Choice> like = likest(faces, scale);
    // likest() returns the best match however poor, so this limit decides whether it counts as the
    // person.
    const bool likePerson = like && like->nearness <= kMostUnlike;
    std::optional<std::size_t> chosen;
    if (near) {
        chosen = near->index;
        // The face followed is not like the person, and one that is has
        // come into view: theirs.
        if (likePerson && like->index != near->index && person) {
            const std::optional<PersonPrint> followedPrint =
                printOf(faces[near->index].scaled(scale));
            // A face that gives no print counts as unlike the person.
            if (!followedPrint || unlikeness(*person, *followedPrint) > kMostUnlike) {
                chosen = like->index;
            }
        }
    } else if (!likePerson && followed && now - followed->seen < kTakeOverAfter) {
        // The followed face and its time stay untouched, so the wait runs from when it was last
        // seen and does not start anew.
        return std::nullopt;
    } else if (like) {
        chosen = like->index;  // the person, or the one most like them
    } else if (!faces.empty()) {
        chosen = 0;  // the largest: the one nearest the camera
    }
    // A detection without faces keeps the followed face, so it can still be matched later.
    if (!chosen) return std::nullopt;
    const FoundFace& face = faces[*chosen];
    // The print is replaced even by an empty one; until a later face gives one, matches that need
    // proportions fail.
    followed =
        Followed{middleOf(face, scale), sizeOf(face, scale), printOf(face.scaled(scale)), now};
    return chosen;
}

}  // namespace face
