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

#include "analysis/distance.h"
#include "composer.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"

namespace facetest {

struct Condition {
    const char* name;
    analysis::DistanceState expected;
    Pose person;
    // A second person (the next portrait), drawn over the first: seen only
    // after the person has been seen alone for a few frames.
    std::optional<Pose> colleague;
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
    // The calibrated reference for a portrait in a room; empty: none.
    std::optional<face::FaceSize> reference(std::size_t portrait, Background background);

    const Composer& composer;
    face::FaceDetector& detector;
    std::map<std::pair<std::size_t, Background>, std::optional<face::FaceSize>> references;
};

}  // namespace facetest
