#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which of the faces a detection found is the person's. Once one is
// judged, the one nearest its last place and size, so a colleague leaning
// in beside them is not judged instead. Who was calibrated (PersonPrint)
// decides when nobody is followed yet (at start, after a reconnect, after
// the person was gone): the face most like them, not the largest; and a
// face unlike them that is followed gives way as soon as one like them is
// in view. Without a calibration a new face takes over only once the
// person's has been gone for a while (they left, and someone else sat down).

#include <QPointF>

#include <chrono>
#include <optional>
#include <span>

#include "face/face_module_loader.h"
#include "face/person_print.h"

namespace face {

class FaceFollower {
public:
    using Clock = std::chrono::steady_clock;

    // How long the person's face must have been missing before another
    // face is judged in its place.
    static constexpr std::chrono::seconds kTakeOverAfter{3};
    // Between two detections (a fraction of a second) the person's face
    // moves less than kMostMove of its sizes while leaning in or back,
    // however much it grows (a jump nearer), and shrinks by less than
    // kMostShrink; grown, it may move as many more as it grew when its
    // proportions stay within kLeanApart (proportionsApart()), unlike a
    // colleague leaning in beside. Shifting in the chair it moves up to
    // kMostShift of its sizes, at about the same size (within kShiftGrowth)
    // and with the same proportions (within kShiftApart): a colleague
    // beside, at about the same distance, has other ones.
    static constexpr double kMostMove = 1.0;
    static constexpr double kMostShrink = 1.6;
    static constexpr double kMostShift = 4.0;
    static constexpr double kShiftGrowth = 1.2;
    static constexpr double kShiftApart = 0.08;
    static constexpr double kLeanApart = 0.08;

    // Who was calibrated, in the frame's pixels (empty: not known); starts
    // afresh.
    void setPerson(std::optional<PersonPrint> calibrated);

    // faces: one detection's, largest first (any picture size: `scale`
    // maps them to a common one, frame pixels). Returns the person's, or
    // empty when theirs is not among them.
    std::optional<std::size_t> follow(std::span<const FoundFace> faces, double scale,
                                      Clock::time_point now);

    // Forgets where the person was (a new camera, a new calibration).
    void reset() { followed.reset(); }

    // How near the nearest of `faces` that may be the person's is to where
    // theirs was (its move and change of size, each in the face's own
    // sizes: 0 for the same place and size), the one follow() would choose
    // by place; empty when none may be theirs or nobody is followed.
    std::optional<double> nearness(std::span<const FoundFace> faces, double scale) const;

private:
    struct Followed {
        QPointF middle;
        double size = 0;
        std::optional<PersonPrint> print;
        Clock::time_point seen;
    };
    struct Choice {
        std::size_t index;
        double nearness;
    };
    std::optional<Choice> nearest(std::span<const FoundFace> faces, double scale) const;
    // The face most like the calibrated person, and how unlike it is.
    std::optional<Choice> likest(std::span<const FoundFace> faces, double scale) const;

    std::optional<PersonPrint> person;
    std::optional<Followed> followed;
};

}  // namespace face
