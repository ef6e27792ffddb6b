#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Who was calibrated: where their face was, its size and a few of its
// landmark proportions, the medians of the calibration's detections. At
// start, after a reconnect and after the person was gone, the face that is
// most like them is the person's, not the largest: a colleague beside them
// sits elsewhere, at another distance, with another face.

#include <QPointF>

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "face/face_module_loader.h"
#include "face/face_size.h"

namespace face {

inline constexpr std::size_t kPrintProportions = 4;

struct PersonPrint {
    // The eyes' midpoint and the face's size (largerSize), in the frame's
    // pixels.
    QPointF middle;
    double size = 0;
    // Shares of the eye distance: the mouth's width, the cheeks' width,
    // eyes to mouth and the nose's length.
    std::array<double, kPrintProportions> proportions{};

    bool operator==(const PersonPrint&) const = default;
};

// The print of a face in the frame's pixels; empty when it has no size.
std::optional<PersonPrint> printOf(const FoundFace& face);

// The medians of the prints of a calibration's detections; empty for none.
std::optional<PersonPrint> medianPrint(std::span<const PersonPrint> prints);

// How far apart two prints' proportions are: the mean of their ratios'
// distances from 1 (as logarithms); 0 alike.
double proportionsApart(const PersonPrint& a, const PersonPrint& b);

// How unlike `person` a face's print is: 0 the same; about one for each
// 1.5 of the person's sizes away from their place, each 30 % of size, and
// each 15 % of the proportions on average apart.
double unlikeness(const PersonPrint& person, const PersonPrint& face);
// At most this unlike, a face is the person's: at their place, give or take
// a shift in the chair, leaning in or back, turning their head.
inline constexpr double kMostUnlike = 2.0;

// As stored: x, y, size and the proportions; empty from numbers that are
// not a sound print.
std::vector<double> printNumbers(const PersonPrint& print);
std::optional<PersonPrint> printFromNumbers(std::span<const double> numbers);

// A calibration as the judge uses it: the face's size at the good distance
// and, when known, who sat there.
struct CalibratedFace {
    FaceSize size;
    std::optional<PersonPrint> person;

    // NOLINTNEXTLINE(google-explicit-constructor): a size alone is a calibration
    CalibratedFace(FaceSize faceSize, std::optional<PersonPrint> print = std::nullopt)
        : size(faceSize), person(print) {}
    bool operator==(const CalibratedFace&) const = default;
};

}  // namespace face
