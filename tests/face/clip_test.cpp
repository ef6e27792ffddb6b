// The frame judge on clips composed from the test portraits, a detection
// every 0.4 s as the worker makes them: the person followed while a
// colleague comes and goes beside them, and the person leaning in until
// the frame cuts their face and then going.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "composer.h"
#include "conditions.h"
#include "face/calibration.h"
#include "face/calibration_outcome.h"
#include "face/frame_judge.h"
#include "program_decode.h"

namespace facetest {
namespace {

using analysis::DistanceState;
using Clock = std::chrono::steady_clock;

const QStringList kBuildDirs{QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
constexpr std::chrono::milliseconds kDetectionInterval{400};

class ClipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        detector = MakeDetector(kBuildDirs, error).release();
        ASSERT_TRUE(detector) << error;
    }
    static void TearDownTestSuite() { delete detector; }

    // Calibrated on the person at the good distance, as FaceJudge does.
    face::CalibratedFace calibrate(const Portrait& person, QPointF at) {
        face::FrameJudge frames(*detector);
        const auto start = face::CalibrationCollector::Clock::now();
        face::CalibrationCollector collector(start);
        for (int i = 0; i < face::kCalibrationDetections; ++i) {
            const Person alone{&person, Pose{1.0, at}};
            const face::FrameJudge::Outcome outcome = frames.judgeFrame(scene({alone}, 700 + i));
            collector.add(outcome.size, outcome.print);
        }
        const face::CalibrationResult result = collector.result(start);
        EXPECT_TRUE(result.eyeDistance && result.eyeToMouth && result.headSize && result.person)
            << (result.failure ? face::inEnglish(face::outcomeOf(result)).toStdString() : "");
        return {{result.eyeDistance.value_or(1), result.eyeToMouth.value_or(0),
                 result.headSize.value_or(0)},
                result.person};
    }
    face::FrameJudge judgeFor(const face::CalibratedFace& calibrated) {
        return face::FrameJudge(*detector, calibrated.size, calibrated.person);
    }
    QImage scene(const std::vector<Person>& people, unsigned seed) const {
        return composer.scene(people, Background::Shelf, Light::Neutral, seed);
    }

    static face::FaceDetector* detector;
    Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA), DecodedAsTheProgramDoes};
};
face::FaceDetector* ClipTest::detector = nullptr;

std::string textOf(const face::FaceJudgement& judgement) {
    return std::string(judgement.statusText);
}

TEST_F(ClipTest, ThePersonIsFollowedWhileAColleagueComesAndGoes) {
    const Portrait& person = Portraits()[3];
    const Portrait& colleague = Portraits()[6];
    const QPointF seat(215, 192);
    face::FrameJudge frames = judgeFor(calibrate(person, seat));
    Clock::time_point now{};
    // 2 s alone; the colleague leans in from the right, 1.3x nearer, stays
    // 4 s, and goes; 2 s alone again.
    std::vector<std::vector<Person>> clip;
    for (int i = 0; i < 5; ++i) clip.push_back({{&person, {1.0, seat}}});
    for (double x : {700.0, 620.0, 540.0}) {
        clip.push_back({{&person, {1.0, seat}}, {&colleague, {1.3, {x, 205}}}});
    }
    for (int i = 0; i < 10; ++i) {
        clip.push_back({{&person, {1.0, seat}}, {&colleague, {1.3, {470.0 + 4 * (i % 3), 205}}}});
    }
    for (double x : {540.0, 620.0, 700.0}) {
        clip.push_back({{&person, {1.0, seat}}, {&colleague, {1.3, {x, 205}}}});
    }
    for (int i = 0; i < 5; ++i) clip.push_back({{&person, {1.0, seat}}});

    int appropriate = 0;
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const face::FrameJudge::Outcome outcome =
            frames.judgeFrame(scene(clip[i], 900 + static_cast<unsigned>(i)), now);
        now += kDetectionInterval;
        EXPECT_FALSE(outcome.judgement.tooClose())
            << "frame " << i << " (" << clip[i].size() << " in view): " << outcome.judgement.title;
        if (outcome.judgement.state == DistanceState::Appropriate) ++appropriate;
        if (outcome.face) {
            EXPECT_LT(outcome.face->leftEye.x(), 320) << "frame " << i << ": the colleague judged";
        }
    }
    EXPECT_GE(appropriate, static_cast<int>(clip.size()) - 1);
}

// Watching starts with a colleague 1.3x nearer beside the person; the
// person shifts in the chair by two eye distances between two detections,
// back and forth: the person is judged throughout, never the colleague.
TEST_F(ClipTest, ThePersonShiftingSidewaysBesideAColleagueIsFollowed) {
    const Portrait& person = Portraits()[2];
    const Portrait& colleague = Portraits()[5];
    const QPointF seat(270, 192);
    const QPointF shifted(270 - 2 * kGoodEyeDistance, 196);
    face::FrameJudge frames = judgeFor(calibrate(person, seat));
    Clock::time_point now{};
    const Person beside{&colleague, {1.3, {520, 205}}};
    std::vector<QPointF> places;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) places.push_back(seat + QPointF(2 * (i % 2), 0));
        for (int i = 0; i < 4; ++i) places.push_back(shifted + QPointF(2 * (i % 2), 0));
    }
    int appropriate = 0;
    std::string titles;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::vector<Person> people{{&person, {1.0, places[i]}}, beside};
        const face::FrameJudge::Outcome outcome =
            frames.judgeFrame(scene(people, 1200 + static_cast<unsigned>(i)), now);
        now += kDetectionInterval;
        EXPECT_FALSE(outcome.judgement.tooClose())
            << "frame " << i << ": " << outcome.judgement.title;
        if (outcome.judgement.state == DistanceState::Appropriate) ++appropriate;
        titles += " | " + outcome.judgement.title;
        if (outcome.face) {
            EXPECT_LT(outcome.face->leftEye.x(), 400) << "frame " << i << ": the colleague judged";
        }
    }
    EXPECT_GE(appropriate, static_cast<int>(places.size()) - 1) << titles;
}

TEST_F(ClipTest, LeaningInUntilTheFaceNoLongerFitsStaysTooClose) {
    const Portrait& person = Portraits()[1];
    face::FrameJudge frames = judgeFor(calibrate(person, kEyeCentre));
    Clock::time_point now{};
    struct Frame {
        std::vector<Person> people;
        const char* expected;  // the status text after it; null: any
    };
    std::vector<Frame> clip;
    // Two seconds at the good distance, leaning in over 5 s to 4x as near
    // (the frame cuts the face from about 2.5x on), swaying there and
    // nearer still for 4 s (where the face is found only now and then),
    // then gone: a still, empty room.
    for (int i = 0; i < 5; ++i) clip.push_back({{{&person, {1.0}}}, "적당합니다."});
    int n = 0;
    for (double s = 1.25; s <= 4.01; s += 0.25, ++n) {
        clip.push_back(
            {{{&person, {s, {320.0 + 3 * (n % 3), 192}}}}, n < 1 ? nullptr : "가깝습니다."});
    }
    for (int i = 0; i < 10; ++i) {
        const double sway = (i % 4) * 8.0;
        clip.push_back(
            {{{&person, {4.0 + 0.25 * (i % 4), {310.0 + sway, 185.0 + sway / 2}}}}, "가깝습니다."});
    }
    for (int i = 0; i < 12; ++i) clip.push_back({{}, nullptr});

    std::string titles;
    int flips = 0;
    int held = 0;  // too close while the person's face was not found
    std::string last;
    for (std::size_t i = 0; i < clip.size(); ++i) {
        const face::FrameJudge::Outcome outcome = frames.judgeFrame(
            composer.scene(clip[i].people, Background::Shelf, Light::Neutral, 1), now);
        now += kDetectionInterval;
        const std::string text = textOf(outcome.judgement);
        // (-): no face found in this picture.
        titles += " " + text + (outcome.face ? "" : "(-)");
        if (!clip[i].people.empty() && !outcome.face && outcome.judgement.tooClose()) ++held;
        if (!last.empty() && text != last) ++flips;
        last = text;
        if (clip[i].expected) {
            EXPECT_EQ(text, clip[i].expected) << "frame " << i << ":" << titles;
        }
    }
    // Close, then gone: too close is kept until the room has stood still
    // for kStillFor, then the verdict is no face (never a warning for an
    // empty room). Three changes of the text in all: appropriate, too
    // close, no face.
    EXPECT_EQ(last, "얼굴 없음") << titles;
    EXPECT_EQ(flips, 2) << titles;
    EXPECT_GT(held, 0) << "the person's face was always found:" << titles;
}

// The light turned almost off: nobody can be found, and the title says
// why instead of "no face"; never a warning.
TEST_F(ClipTest, ADarkRoomIsNamedAsTheReason) {
    const Portrait& person = Portraits()[5];
    face::FrameJudge frames = judgeFor(calibrate(person, kEyeCentre));
    Clock::time_point now{};
    for (int i = 0; i < 6; ++i) {
        QImage dark = composer.frame(person, 1.0, Background::BeigeWall, Light::Neutral, 40 + i);
        for (int y = 0; y < dark.height(); ++y) {
            uchar* p = dark.scanLine(y);
            for (int x = 0; x < dark.width() * 3; ++x) p[x] = static_cast<uchar>(p[x] / 10);
        }
        const face::FrameJudge::Outcome outcome = frames.judgeFrame(dark, now);
        now += kDetectionInterval;
        EXPECT_FALSE(outcome.judgement.tooClose()) << i;
        if (!outcome.judgement.state) {
            EXPECT_EQ(outcome.judgement.title, "- // 상태 : 너무 어두움") << i;
        }
    }
}

}  // namespace
}  // namespace facetest
