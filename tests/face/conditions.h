#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The hard conditions of a real desk, composed from the test portraits: a
// turned head, a rolled head, glare on glasses, leaning in until the frame
// cuts the face, a colleague nearer beside; and the good distance itself.
// Each is judged as the worker judges: calibrated at the good distance,
// then frame after frame; the verdicts are counted right, no face or wrong.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "analysis/distance.h"
#include "composer.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"
#include "face/person_print.h"

namespace facetest {

struct Condition {
    const char* name;
    analysis::DistanceState expected;
    Pose person;
    // A second person (the next portrait), drawn over the first: seen only
    // after the person has been seen alone for a few frames, unless
    // `colleagueFromStart` (in view when watching starts).
    std::optional<Pose> colleague;
    bool colleagueFromStart = false;
    // The person's pose in the frames before the counted ones, when they
    // moved between the two (a shift in the chair); else `person`.
    std::optional<Pose> before = std::nullopt;
};
std::span<const Condition> Conditions();
const Condition& ConditionNamed(const char* name);

// A detector of the module found in `dirs`, its model loaded; null with
// the reason in `error`.
std::unique_ptr<face::FaceDetector> MakeDetector(const QStringList& dirs, std::string& error);

struct Tally {
    int right = 0;
    int noFace = 0;
    int wrong = 0;
    Tally& operator+=(const Tally& other);
    int frames() const { return right + noFace + wrong; }
};

class ConditionJudge {
public:
    ConditionJudge(const Composer& composer, face::FaceDetector& detector);

    // The verdicts of kJudgedFrames frames of the condition, for portrait
    // `portrait` in `background`, after the calibration and the frames
    // before them.
    Tally judge(const Condition& condition, std::size_t portrait, Background background,
                unsigned seed);
    static constexpr int kJudgedFrames = 4;

private:
    // The calibrated reference for a portrait in a room, as the program
    // calibrates (alone, at `seat`); empty: none.
    std::optional<face::CalibratedFace> reference(std::size_t portrait, Background background,
                                                  QPointF seat);

    const Composer& composer;
    face::FaceDetector& detector;
    std::map<std::tuple<std::size_t, Background, double, double>,
             std::optional<face::CalibratedFace>>
        references;
};

}  // namespace facetest
