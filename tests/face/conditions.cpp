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
// The head outlines reach 1.55 eye distances sideways: 129 pixels for the person and 167 for the
// colleague, 296 together against 255 between their middles, hence an overlap of about 41.
constexpr QPointF kColleagueBeside{470, 205};
// A person sitting a little left of the middle shifts further left in the
// chair by two eye distances, a colleague 1.3x nearer on their right.
constexpr QPointF kPersonBeforeShift{270, 192};
// 270 - 166 = 104, which keeps both eyes in the frame, at about columns 62 and 146.
constexpr QPointF kPersonShifted{270 - 2 * kGoodEyeDistance, 196};
// The colleague's head reaches left to about column 353: it overlaps the person before the shift
// (up to 399) and is clear of them after it (up to 233).
constexpr QPointF kColleagueRight{520, 205};
// Frames of the person alone before the colleague comes.
constexpr int kAloneFrames = 3;
// Frames of the condition before the counted ones: the verdict's median
// takes three.
constexpr int kSettlingFrames = 2;

// Each entry gives the name, the expected verdict, the person's pose, the colleague's pose ({} for
// none), whether the colleague is there from the start, and the pose before a move. Poses are
// filled by position, so {1.0, kEyeCentre, 1.0, 0, false, 30} is a turn of 30 degrees; a new Pose
// field belongs at its end. Names must be unique, since the lookup takes the first match.
const Condition kConditions[] = {
    {"good distance", DistanceState::Appropriate, {1.0}, {}},
    {"turned 0.87", DistanceState::Appropriate, {1.0, kEyeCentre, 0.87}, {}},
    {"turned 0.71", DistanceState::Appropriate, {1.0, kEyeCentre, 0.71}, {}},
    {"turned 0.87, 1.25x nearer", DistanceState::TooClose, {1.25, kEyeCentre, 0.87}, {}},
    {"turned 30 degrees", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 0, false, 30}, {}},
    {"turned -30 degrees", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 0, false, -30}, {}},
    {"turned 45 degrees", DistanceState::Appropriate, {1.0, kEyeCentre, 1.0, 0, false, 45}, {}},
    {"turned 30 degrees, 1.25x nearer",
     DistanceState::TooClose,
     {1.25, kEyeCentre, 1.0, 0, false, 30},
     {}},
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
    {"colleague 1.3x nearer from the start",
     DistanceState::Appropriate,
     {1.0, kPersonBeside},
     Pose{1.3, kColleagueBeside},
     true},
    {"colleague 1.6x nearer from the start",
     DistanceState::Appropriate,
     {1.0, kPersonBeside},
     Pose{1.6, kColleagueBeside},
     true},
    {"shifted 2 eye distances, colleague beside",
     DistanceState::Appropriate,
     {1.0, kPersonShifted},
     Pose{1.3, kColleagueRight},
     true,
     Pose{1.0, kPersonBeforeShift}},
    {"jump 3x nearer", DistanceState::TooClose, {3.0}, {}, false, Pose{1.0}},
};

}  // namespace

std::span<const Condition> Conditions() { return kConditions; }

// A misspelt name throws, so a test cannot go on with the wrong condition. The reference points
// into the static table and stays valid.
const Condition& ConditionNamed(const char* name) {
    for (const Condition& c : kConditions) {
        if (std::string(c.name) == name) return c;
    }
    throw std::invalid_argument(std::string("no condition ") + name);
}

// Returns null with the reason in error if the module does not load or makes no detector. On
// success error is left as it was.
std::unique_ptr<face::FaceDetector> MakeDetector(const QStringList& dirs, std::string& error) {
    face::FaceModule::Loaded loaded = face::FaceModule::load(dirs);
    if (!loaded.module) {
        error = face::inEnglish(*loaded.error).toStdString();
        return nullptr;
    }
    face::FaceModule::Made made = loaded.module->makeDetector();
    if (!made.detector) error = face::inEnglish(*made.error).toStdString();
    // The move must be written out: detector is a member of a local, not a local itself, and a
    // unique_ptr cannot be copied.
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

// Calibrates on the person alone at s = 1 in neutral light, once for each portrait, room and seat.
// Nothing is returned when no eye distance came out, and that result is kept too, so a failed
// calibration is not repeated.
std::optional<face::CalibratedFace> ConditionJudge::reference(std::size_t portrait,
                                                              Background background, QPointF seat) {
    const auto key = std::make_tuple(portrait, background, seat.x(), seat.y());
    if (auto it = references.find(key); it != references.end()) return it->second;
    face::FrameJudge frames(detector);
    const auto start = face::CalibrationCollector::Clock::now();
    face::CalibrationCollector collector(start);
    for (int i = 0; i < face::kCalibrationMinimumFaces; ++i) {
        const Person alone{&Portraits()[portrait], Pose{1.0, seat}};
        const face::FrameJudge::Outcome outcome =
            frames.judgeFrame(composer.scene({&alone, 1}, background, Light::Neutral, 300 + i));
        collector.add(outcome.size, outcome.print);
    }
    const face::CalibrationResult result = collector.result(start);
    std::optional<face::CalibratedFace> calibrated;
    // Only the eye distance is required. A missing eye-to-mouth or head size goes on as 0, and
    // person is passed on as the collector gave it.
    if (result.eyeDistance) {
        calibrated =
            face::CalibratedFace(face::FaceSize(*result.eyeDistance, result.eyeToMouth.value_or(0),
                                                result.headSize.value_or(0)),
                                 result.person);
    }
    references[key] = calibrated;
    return calibrated;
}

// Each call starts a new FrameJudge, so no condition inherits the followed person or the verdicts
// of the one before. The three counts of the returned tally add up to kJudgedFrames.
Tally ConditionJudge::judge(const Condition& condition, std::size_t portrait, Background background,
                            unsigned seed) {
    Tally tally;
    // value_or returns a temporary, which this const reference keeps alive to the end of the
    // method. Calibration uses only its eyeCentre, so a person expected to be too close is still
    // calibrated at the good distance.
    const Pose& before = condition.before.value_or(condition.person);
    const std::optional<face::CalibratedFace> calibrated =
        reference(portrait, background, before.eyeCentre);
    if (!calibrated) {
        // Without a reference all frames count as no face, so the totals stay comparable between
        // portraits.
        tally.noFace = kJudgedFrames;
        return tally;
    }
    face::FrameJudge frames(detector, calibrated->size, calibrated->person);
    const Portrait& person = Portraits()[portrait];
    // The next portrait in the table, the last wrapping round to the first, so the colleague is
    // never the person.
    const Portrait& other = Portraits()[(portrait + 1) % Portraits().size()];
    // Lead-in frames, wanted if the colleague arrives later or the person moves. "jump 3x nearer"
    // gets three frames at s = 1 first; a colleague there from the start without a move gets none,
    // so the first frame already shows both.
    if ((condition.colleague && !condition.colleagueFromStart) || condition.before) {
        for (int i = 0; i < kAloneFrames; ++i) {
            std::vector<Person> first{{&person, before}};
            if (condition.colleague && condition.colleagueFromStart) {
                first.push_back({&other, *condition.colleague});
            }
            // The outcome is dropped: these frames only give the judge its history. The seed moves
            // on so that no two frames share their noise.
            frames.judgeFrame(composer.scene(first, background, Light::Neutral, seed++));
        }
    }
    std::vector<Person> people{{&person, condition.person}};
    // Added last, because scene() paints in order and the nearer colleague has to cover the person
    // where they overlap.
    if (condition.colleague) people.push_back({&other, *condition.colleague});
    // After a move, the first frames count too: no settling.
    const int settling = condition.before ? 0 : kSettlingFrames;
    for (int i = 0; i < settling + kJudgedFrames; ++i) {
        const auto outcome =
            frames.judgeFrame(composer.scene(people, background, Light::Neutral, seed++));
        // Settling frames are still judged, as the verdict builds on them; they are only left out
        // of the count.
        if (i < settling) continue;
        // Tested before the state is read, and counted apart: a frame without a verdict is a
        // missed face, not a wrong distance.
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
