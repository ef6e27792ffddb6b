// Who was calibrated: a face's place, size and proportions, and how unlike two are.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/person_print.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

#include "face/face_size.h"

namespace face {

namespace {

// The landmarks are indexed directly; printOf() needs them up to 54.
double distance(const FoundFace& face, int a, int b) {
    return QLineF(face.landmarks[a], face.landmarks[b]).length();
}

// Takes a copy because nth_element reorders it. The list must not be empty, which medianPrint()
// sees to. An even count gives the upper of the two middle values: 3 for 1, 2, 3, 4.
double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Sizes and proportions are divided by and put through logarithms, so zero, negative, infinite and
// NaN values are all refused.
bool usable(double v) { return std::isfinite(v) && v > 0; }

// How far apart two sizes are, as a share of the person's.
constexpr double kPlaceUnit = 1.5;
// Logarithms make larger and smaller count alike: 1.3 times the size and 1/1.3 of it are both one
// unit.
const double kSizeUnit = std::log(1.3);
constexpr double kProportionUnit = 0.15;

}  // namespace

std::optional<PersonPrint> printOf(const FoundFace& face) {
    const FaceSize size = measureFace(face);
    const double eyes = face.eyeDistance;
    if (!usable(eyes) || !usable(size.across)) return std::nullopt;
    PersonPrint print;
    print.middle = (face.leftEye + face.rightEye) / 2;
    print.size = largerSize(size);
    // The order is part of the stored form and prints are compared index by index, so changing it
    // would set old prints against the wrong proportions.
    print.proportions = {distance(face, 48, 54) / eyes, distance(face, 2, 14) / eyes,
                         size.down / eyes, distance(face, 27, 33) / eyes};
    for (double p : print.proportions) {
        if (!usable(p)) return std::nullopt;
    }
    return print;
}

// Each number has its own median, so a single stray detection hardly moves the result, which need
// not equal any one of the prints.
std::optional<PersonPrint> medianPrint(std::span<const PersonPrint> prints) {
    if (prints.empty()) return std::nullopt;
    const auto medianOf = [&](auto value) {
        std::vector<double> values;
        values.reserve(prints.size());
        for (const PersonPrint& p : prints) values.push_back(value(p));
        return median(std::move(values));
    };
    PersonPrint made;
    made.middle = {medianOf([](const PersonPrint& p) { return p.middle.x(); }),
                   medianOf([](const PersonPrint& p) { return p.middle.y(); })};
    made.size = medianOf([](const PersonPrint& p) { return p.size; });
    for (std::size_t i = 0; i < kPrintProportions; ++i) {
        made.proportions[i] = medianOf([i](const PersonPrint& p) { return p.proportions[i]; });
    }
    return made;
}

// Swapping a and b gives the same result, since the sign of each logarithm is dropped. Both prints
// need positive proportions.
double proportionsApart(const PersonPrint& a, const PersonPrint& b) {
    double apart = 0;
    for (std::size_t i = 0; i < kPrintProportions; ++i) {
        apart += std::abs(std::log(a.proportions[i] / b.proportions[i]));
    }
    return apart / kPrintProportions;
}

// Distance is measured in the person's size, so the arguments are not interchangeable. For a
// person of size 100, a face 150 pixels away and 130 large with the same proportions scores 1 + 1
// = 2, just within kMostUnlike. Without a usable size the result is HUGE_VAL, beyond any limit.
double unlikeness(const PersonPrint& person, const PersonPrint& face) {
    if (!usable(person.size) || !usable(face.size)) return HUGE_VAL;
    const double place = QLineF(person.middle, face.middle).length() / person.size;
    const double size = std::abs(std::log(face.size / person.size));
    return place / kPlaceUnit + size / kSizeUnit + proportionsApart(person, face) / kProportionUnit;
}

// printFromNumbers() reads the numbers back by position, so the two must change together.
std::vector<double> printNumbers(const PersonPrint& print) {
    std::vector<double> numbers{print.middle.x(), print.middle.y(), print.size};
    numbers.insert(numbers.end(), print.proportions.begin(), print.proportions.end());
    return numbers;
}

// Expects exactly seven numbers. The midpoint need only be finite, as zero or negative coordinates
// are accepted; the size and proportions must also be positive.
std::optional<PersonPrint> printFromNumbers(std::span<const double> numbers) {
    if (numbers.size() != 3 + kPrintProportions) return std::nullopt;
    for (double n : numbers) {
        if (!std::isfinite(n)) return std::nullopt;
    }
    PersonPrint print;
    print.middle = {numbers[0], numbers[1]};
    print.size = numbers[2];
    if (!usable(print.size)) return std::nullopt;
    for (std::size_t i = 0; i < kPrintProportions; ++i) {
        print.proportions[i] = numbers[3 + i];
        if (!usable(print.proportions[i])) return std::nullopt;
    }
    return print;
}

}  // namespace face
