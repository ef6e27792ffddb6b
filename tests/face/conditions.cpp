// The hard conditions composed and judged frame after frame.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditions.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "face/calibration.h"
#include "face/frame_judge.h"

namespace facetest {

namespace {

using analysis::DistanceState;

// The person beside a colleague sits left of the middle; the colleague, 1.3x
// nearer, right of it and a little lower, their heads overlapping a little.
constexpr QPointF kPersonBeside{215, 192};
constexpr QPointF kColleagueBeside{470, 205};
// Frames of the person alone before the colleague comes.
constexpr int kAloneFrames = 3;
// Frames of the condition before the counted ones: the verdict's median
// takes three.
constexpr int kSettlingFrames = 2;

const Condition kConditions[] = {
    {"good distance", DistanceState::Appropriate, {1.0}, {}},
    {"turned 0.87", DistanceState::Appropriate, {1.0, kEyeCentre, 0.87}, {}},
    {"turned 0.71", DistanceState::Appropriate, {1.0, kEyeCentre, 0.71}, {}},
    {"turned 0.87, 1.25x nearer", DistanceState::TooClose, {1.25, kEyeCentre, 0.87}, {}},
    {"roll +20", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 20}, {}},
    {"roll -20", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, -20}, {}},
    {"roll +30", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 30}, {}},
    {"roll -30", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, -30}, {}},
    {"glare", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 0, true}, {}},
    {"2.5x nearer", DistanceState::TooClose, {2.5}, {}},
    {"3x nearer", DistanceState::TooClose, {3.0}, {}},
    {"3.5x nearer", DistanceState::TooClose, {3.5}, {}},
    {"4x nearer", DistanceState::TooClose, {4.0}, {}},
    {"colleague 1.3x nearer",
     DistanceState::Appropriate,
     {1.0, kPersonBeside},
     Pose{1.3, kColleagueBeside}},
};

}  // namespace

std::span<const Condition> Conditions() { return kConditions; }

const Condition& ConditionNamed(const char* name) {
    for (const Condition& c : kConditions) {
        if (std::string(c.name) == name) return c;
    }
    throw std::invalid_argument(std::string("no condition ") + name);
}

std::unique_ptr<face::FaceDetector> MakeDetector(const QStringList& dirs, std::string& error) {
    face::FaceModule::Loaded loaded = face::FaceModule::load(dirs);
    if (!loaded.module) {
        error = loaded.error.toStdString();
        return nullptr;
    }
    face::FaceModule::Made made = loaded.module->makeDetector();
    if (!made.detector) error = made.error.toStdString();
    return std::move(made.detector);
}

Tally& Tally::operator+=(const Tally& other) {
    right += other.right;
    noFace += other.noFace;
    wrong += other.wrong;
    return *this;
}

ConditionJudge::ConditionJudge(const Composer& composer, face::FaceDetector& detector)
    : composer(composer), detector(detector) {}

std::optional<face::FaceSize> ConditionJudge::reference(std::size_t portrait,
                                                        Background background) {
    const auto key = std::make_pair(portrait, background);
    if (auto it = references.find(key); it != references.end()) return it->second;
    face::FrameJudge frames(detector);
    std::vector<std::optional<face::FaceSize>> found;
    for (int i = 0; i < face::kCalibrationMinimumFaces; ++i) {
        found.push_back(frames
                            .judgeFrame(composer.frame(Portraits()[portrait], 1.0, background,
                                                       Light::Neutral, 300 + i))
                            .size);
    }
    const face::CalibrationResult result = face::calibrate(found);
    std::optional<face::FaceSize> size;
    if (result.eyeDistance)
        size = face::FaceSize(*result.eyeDistance, result.eyeToMouth.value_or(0));
    references[key] = size;
    return size;
}

Tally ConditionJudge::judge(const Condition& condition, std::size_t portrait, Background background,
                            unsigned seed) {
    Tally tally;
    const std::optional<face::FaceSize> calibrated = reference(portrait, background);
    if (!calibrated) {
        tally.noFace = kJudgedFrames;
        return tally;
    }
    face::FrameJudge frames(detector, *calibrated);
    const Portrait& person = Portraits()[portrait];
    const Portrait& other = Portraits()[(portrait + 1) % Portraits().size()];
    if (condition.colleague) {
        for (int i = 0; i < kAloneFrames; ++i) {
            const Person alone{&person, condition.person};
            frames.judgeFrame(composer.scene({&alone, 1}, background, Light::Neutral, seed++));
        }
    }
    std::vector<Person> people{{&person, condition.person}};
    if (condition.colleague) people.push_back({&other, *condition.colleague});
    for (int i = 0; i < kSettlingFrames + kJudgedFrames; ++i) {
        const auto outcome =
            frames.judgeFrame(composer.scene(people, background, Light::Neutral, seed++));
        if (i < kSettlingFrames) continue;
        if (!outcome.judgement.state) {
            ++tally.noFace;
        } else if (*outcome.judgement.state == condition.expected) {
            ++tally.right;
        } else {
            ++tally.wrong;
        }
    }
    return tally;
}

}  // namespace facetest
