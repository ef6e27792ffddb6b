// The face judge's pure parts: ratio to state, the median and hysteresis,
// no face, titles, calibration, the default reference and the pace.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "face/calibration.h"
#include "face/calibration_outcome.h"
#include "face/default_reference.h"
#include "face/detection_pace.h"
#include "face/detection_sizer.h"
#include "face/face_judgement.h"

namespace face {
namespace {

using analysis::DistanceState;
using std::chrono::milliseconds;

// Checks the face judge's arithmetic with made-up eye distances, so it needs no camera or module.
// A ratio is the reference eye distance over the current one, so a larger face gives a smaller
// ratio; the judge takes the median of the last three detections and derives state and title from
// it. The state carries over between calls, so the order of detections matters. Further tests
// cover calibration, which yields such a reference, the default for it, and the rest and picture
// size between detections.
TEST(FaceJudgement, BoundsAreTheSkinBandInEyeDistance) {
    // count / 3750 = 1 / r^2 at the two thresholds of the skin judge.
    EXPECT_NEAR(3750.0 / (kTooCloseBelow * kTooCloseBelow), 4500.0, 1e-9);
    EXPECT_NEAR(3750.0 / (kTooFarAbove * kTooFarAbove), 3000.0, 1e-9);
}

struct RatioCase {
    double ratio;
    DistanceState state;
};

// The bounds themselves count as Appropriate: 0.9128 lies just under the lower one, about 0.91287,
// and 1.1181 just over the upper one, about 1.11803.
TEST(FaceJudgement, RatioToState) {
    const RatioCase cases[] = {
        {0.50, DistanceState::TooClose},
        {0.9128, DistanceState::TooClose},
        {kTooCloseBelow, DistanceState::Appropriate},
        {0.98, DistanceState::Appropriate},
        {1.0, DistanceState::Appropriate},
        {kTooFarAbove, DistanceState::Appropriate},
        {1.1181, DistanceState::TooFar},
        {2.0, DistanceState::TooFar},
    };
    for (const RatioCase& c : cases) {
        EXPECT_EQ(stateOfRatio(c.ratio), c.state) << "r = " << c.ratio;
    }
}

struct TitleCase {
    std::optional<double> eyeDistance;  // reference 100
    const char* title;
};

TEST(FaceJudgement, Titles) {
    const TitleCase cases[] = {
        {100.0 / 0.98, "98 % // 상태 : 적당합니다."},
        {800.0, "13 % // 상태 : 가깝습니다."},  // 12.5 %: halves away from zero
        {125.0, "80 % // 상태 : 가깝습니다."},
        {100.0 / 1.5, "150 % // 상태 : 너무멉니다."},
        {std::nullopt, "- // 상태 : 얼굴 없음"},
    };
    for (const TitleCase& c : cases) {
        FaceDistanceJudge judge(100.0);
        EXPECT_EQ(judge.add(c.eyeDistance).title, c.title);
    }
    EXPECT_EQ(FaceJudgement{}.title, "- // 상태 : 얼굴 없음");
    EXPECT_EQ(FaceJudgement::ratioPercent(1.375), 138);
    // Both 0.9125 and 0.914 show as 91 %, though the bound of about 0.9129 lies between them, so
    // the percentage alone does not tell the state.
    EXPECT_EQ(FaceJudgement::ratioPercent(0.9125), 91);
    EXPECT_EQ(FaceJudgement::ratioPercent(0.914), 91);
}

TEST(FaceJudgement, NoFaceIsNeverAWarning) {
    FaceDistanceJudge judge(100.0);
    const FaceJudgement& j = judge.add(std::nullopt);
    EXPECT_FALSE(j.ratio);
    EXPECT_FALSE(j.state);
    EXPECT_FALSE(j.tooClose());
    EXPECT_EQ(j.statusText, kNoFaceText);
}

// Each row: detections fed in order (0 = no face), then the ratio and state
// after the last; reference 100.
struct SequenceCase {
    const char* what;
    std::vector<double> detections;
    std::optional<double> ratio;
    std::optional<DistanceState> state;
};

TEST(FaceJudgement, MedianOfTheLastThree) {
    const SequenceCase cases[] = {
        {"one detection alone", {100}, 1.0, DistanceState::Appropriate},
        {"a stray near reading is outvoted", {100, 100, 200}, 1.0, DistanceState::Appropriate},
        {"median, not mean", {90, 200, 100}, 1.0, DistanceState::Appropriate},
        {"two of three near", {100, 125, 125}, 0.8, DistanceState::TooClose},
        {"only the last three count", {50, 50, 50, 100, 100, 100}, 1.0, DistanceState::Appropriate},
        {"one miss keeps the face, two found: the mean of their ratios",
         {100, 104, 0},
         (1.0 + 100.0 / 104) / 2,
         DistanceState::Appropriate},
        {"two misses of three: no face", {100, 0, 0}, std::nullopt, std::nullopt},
        {"a miss and a face: no face yet", {0, 100}, std::nullopt, std::nullopt},
        {"back after misses", {0, 0, 100, 100}, 1.0, DistanceState::Appropriate},
    };
    for (const SequenceCase& c : cases) {
        FaceDistanceJudge judge(100.0);
        FaceJudgement j;
        for (double d : c.detections) {
            j = judge.add(d > 0 ? std::optional<double>(d) : std::nullopt);
        }
        ASSERT_EQ(j.ratio.has_value(), c.ratio.has_value()) << c.what;
        if (c.ratio) {
            EXPECT_NEAR(*j.ratio, *c.ratio, 1e-9) << c.what;
        }
        EXPECT_EQ(j.state, c.state) << c.what;
    }
}

TEST(FaceJudgement, HysteresisKeepsAStateOnItsBound) {
    // Ratios fed one at a time, three times each so the median is the ratio.
    struct Step {
        double ratio;
        DistanceState state;
    };
    // The rows depend on their order. TooClose still holds at 0.93 and is left at 0.934; TooFar
    // holds at 1.10 and is left at 1.097, while entering takes the bounds near 0.913 and 1.118. So
    // 0.92 keeps whichever state the row before it left.
    const Step steps[] = {
        {1.00, DistanceState::Appropriate},  {0.90, DistanceState::TooClose},
        {0.92, DistanceState::TooClose},  // back over the bound, not far enough
        {0.93, DistanceState::TooClose},     {0.934, DistanceState::Appropriate},
        {0.92, DistanceState::Appropriate},  // entering takes the plain bound
        {1.13, DistanceState::TooFar},       {1.10, DistanceState::TooFar},
        {1.097, DistanceState::Appropriate}, {0.80, DistanceState::TooClose},
        {1.20, DistanceState::TooFar},  // straight across the band
    };
    FaceDistanceJudge judge(100.0);
    for (const Step& step : steps) {
        FaceJudgement j;
        // Three feeds push out the older readings; two already settle the median, so a jump from
        // 0.80 to 1.20 meets no value in between.
        for (int i = 0; i < 3; ++i) j = judge.add(100.0 / step.ratio);
        EXPECT_EQ(j.state, step.state) << "r = " << step.ratio;
    }
}

TEST(FaceJudgement, NoFaceForgetsTheStateAndANewReferenceStartsAfresh) {
    FaceDistanceJudge judge(100.0);
    for (int i = 0; i < 3; ++i) judge.add(110.0);  // r 0.909: too close
    EXPECT_TRUE(judge.current().tooClose());
    // Two misses in the last three clear the state. Had it survived, 0.92 would still read as
    // TooClose, as the test above shows.
    for (int i = 0; i < 2; ++i) judge.add(std::nullopt);
    EXPECT_FALSE(judge.current().state);
    // Back at r 0.92: judged afresh by the plain bounds.
    for (int i = 0; i < 3; ++i) judge.add(100.0 / 0.92);
    EXPECT_EQ(judge.current().state, DistanceState::Appropriate);

    // The old readings must go too: 108.7 px left in the window would give 50 / 108.7 = 0.46
    // instead of 0.5.
    judge.setReference(50.0);
    EXPECT_FALSE(judge.current().state);
    EXPECT_NEAR(*judge.add(100.0).ratio, 0.5, 1e-12);
}

std::vector<std::optional<FaceSize>> Detections(int faces, int misses, double centre,
                                                double spread) {
    std::vector<std::optional<FaceSize>> out;
    for (int i = 0; i < faces; ++i) {
        // Evenly over centre * (1 - spread / 2) .. centre * (1 + spread / 2).
        const double at = faces > 1 ? static_cast<double>(i) / (faces - 1) - 0.5 : 0.0;
        out.push_back(centre * (1.0 + spread * at));
    }
    for (int i = 0; i < misses; ++i) out.push_back(std::nullopt);
    return out;
}

// Why a calibration gave none, in English; empty when it gave one.
std::string failureText(const CalibrationResult& result) {
    return result.failure ? inEnglish(outcomeOf(result)).toStdString() : std::string();
}

TEST(Calibration, MedianOrWhyNot) {
    struct Case {
        const char* what;
        int faces, misses;
        double spread;
        bool steady;
        const char* reason;
    };
    const Case cases[] = {
        {"twenty steady", 20, 0, 0.04, true, ""},
        {"ten of twenty", 10, 10, 0.02, true, ""},
        {"nobody", 0, 20, 0, false, "no face was seen"},
        {"too few faces", 9, 11, 0.02, false, "a face was seen in only 9 of 20 pictures"},
        {"moving", 20, 0, 0.25, false, "the face moved too much (its size varied by 20 %)"},
    };
    for (const Case& c : cases) {
        const auto detections = Detections(c.faces, c.misses, 83.4, c.spread);
        const CalibrationResult result = calibrate(detections);
        EXPECT_EQ(result.eyeDistance.has_value(), c.steady) << c.what;
        if (c.steady) {
            EXPECT_NEAR(*result.eyeDistance, 83.4, 1e-9) << c.what;
            EXPECT_FALSE(result.failure) << c.what;
        } else {
            EXPECT_NE(failureText(result).find(c.reason), std::string::npos)
                << c.what << ": " << failureText(result);
        }
        EXPECT_EQ(result.faces, c.faces) << c.what;
        EXPECT_EQ(result.detections, c.faces + c.misses) << c.what;
    }
}

TEST(Calibration, MedianIgnoresAFewStrayDetections) {
    std::vector<std::optional<FaceSize>> detections(17, FaceSize(80.0));
    detections.push_back(40.0);
    detections.push_back(160.0);
    detections.push_back(81.0);
    const CalibrationResult result = calibrate(detections);
    ASSERT_TRUE(result.eyeDistance) << failureText(result);
    EXPECT_DOUBLE_EQ(*result.eyeDistance, 80.0);
}

TEST(Calibration, CollectorTakesTwentyDetectionsHoweverLongUpToItsBound) {
    const auto start = CalibrationCollector::Clock::time_point{};
    // A busy machine: twenty detections over 25 s are still a calibration.
    CalibrationCollector slow(start);
    for (int i = 0; i < kCalibrationDetections - 1; ++i) slow.add(FaceSize(80.0, 88.0));
    EXPECT_FALSE(slow.finished(start + std::chrono::seconds(25)));
    EXPECT_EQ(slow.gathered(), kCalibrationDetections - 1);
    slow.add(FaceSize(80.0, 88.0));
    const auto done = start + std::chrono::seconds(25);
    ASSERT_TRUE(slow.finished(done));
    EXPECT_DOUBLE_EQ(*slow.result(done).eyeDistance, 80.0);
    EXPECT_DOUBLE_EQ(*slow.result(done).eyeToMouth, 88.0);

    // At the bound with too few detections: the machine, not the person.
    CalibrationCollector busy(start);
    for (int i = 0; i < 9; ++i) busy.add(FaceSize(80.0));
    EXPECT_FALSE(busy.finished(start + kCalibrationTime - std::chrono::milliseconds(1)));
    ASSERT_TRUE(busy.finished(start + kCalibrationTime));
    const CalibrationResult tooBusy = busy.result(start + kCalibrationTime);
    EXPECT_FALSE(tooBusy.eyeDistance);
    EXPECT_NE(failureText(tooBusy).find("only 9 pictures could be judged in 30 s, the computer is "
                                        "too busy"),
              std::string::npos)
        << failureText(tooBusy);

    // Enough detections at the bound, the face in too few of them: the person.
    CalibrationCollector away(start);
    for (int i = 0; i < 12; ++i) away.add(i < 4 ? std::optional<FaceSize>(80.0) : std::nullopt);
    const CalibrationResult turnedAway = away.result(start + kCalibrationTime);
    EXPECT_NE(failureText(turnedAway).find("a face was seen in only 4 of 12 pictures"),
              std::string::npos)
        << failureText(turnedAway);
}

TEST(Calibration, EyeToMouthOnlyWhenSteady) {
    std::vector<std::optional<FaceSize>> steady, unsteady;
    for (int i = 0; i < 20; ++i) {
        steady.push_back(FaceSize(80.0, 86.0 + (i % 2)));
        unsteady.push_back(FaceSize(80.0, 60.0 + 3 * i));
    }
    EXPECT_DOUBLE_EQ(*calibrate(steady).eyeToMouth, 86.5);
    const CalibrationResult acrossOnly = calibrate(unsteady);
    EXPECT_DOUBLE_EQ(*acrossOnly.eyeDistance, 80.0);
    EXPECT_FALSE(acrossOnly.eyeToMouth);
}

TEST(DefaultReference, SixtyThreeMillimetresAtSixtyCentimetres) {
    EXPECT_NEAR(defaultReferenceEyeDistance(640), 52.74, 0.01);
    EXPECT_NEAR(defaultReferenceEyeDistance(320), 26.37, 0.01);
    EXPECT_NEAR(defaultReferenceEyeDistance(1280), 105.48, 0.01);
}

TEST(DetectionPace, BusyShareAndInterval) {
    using std::chrono::microseconds;
    // 15 ms at 320 wide, steady: the interval rules, 1.8 detections a second.
    EXPECT_EQ(restAfter(microseconds(15000), kSteadyPace), milliseconds(535));
    // 40 ms at 640 wide: the share rules.
    EXPECT_EQ(restAfter(microseconds(40000), kSteadyPace), milliseconds(960));
    for (long long busy : {1000LL, 15000LL, 40000LL, 200000LL}) {
        double last = 0;
        for (const DetectionPace pace : {kChangingPace, kNearBoundPace, kSteadyPace}) {
            const double rest = static_cast<double>(restAfter(microseconds(busy), pace).count());
            EXPECT_LE(busy / 1000.0 / (busy / 1000.0 + rest), pace.busyShare + 1e-9) << busy;
            EXPECT_GE(busy / 1000.0 + rest, static_cast<double>(pace.interval.count())) << busy;
            // The less the need, the longer the rest.
            EXPECT_GE(rest, last) << busy;
            last = rest;
        }
        const double calibrating =
            static_cast<double>(restAfter(microseconds(busy), kCalibrationPace).count());
        EXPECT_LE(busy / 1000.0 / (busy / 1000.0 + calibrating), kCalibrationPace.busyShare + 1e-9);
        EXPECT_LE(calibrating, last);
    }
}

// More detections while the verdict may change, fewer while it holds.
TEST(DetectionPace, NeedFollowsTheVerdict) {
    FaceDistanceJudge judge(100.0);
    const auto add = [&](std::optional<double> eyeDistance) {
        const FaceJudgement before = judge.current();
        const FaceJudgement& after = judge.add(eyeDistance);
        return detectionNeed(before, after,
                             eyeDistance ? std::optional(100.0 / *eyeDistance) : std::nullopt);
    };
    struct Step {
        std::optional<double> eyeDistance;  // reference 100: ratio 100 / eye distance
        DetectionNeed need;
    } steps[] = {
        {std::nullopt, DetectionNeed::Steady},      // nobody there, nobody found
        {100.0, DetectionNeed::Changing},           // a face comes: not yet the verdict
        {100.0, DetectionNeed::Changing},           // the verdict turns to it
        {100.0, DetectionNeed::Steady},             // ratio 1, far from the bounds
        {100.0 / 0.94, DetectionNeed::NearBound},   // 0.94: near the too-close bound
        {100.0 / 0.80, DetectionNeed::Changing},    // alone too close
        {100.0 / 0.80, DetectionNeed::Changing},    // the verdict turns too close
        {100.0 / 0.80, DetectionNeed::Steady},      // and holds
        {100.0 / 0.925, DetectionNeed::NearBound},  // alone within the hysteresis
        {std::nullopt, DetectionNeed::Changing},    // the face gone
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(add(steps[i].eyeDistance), steps[i].need) << "step " << i;
    }
    EXPECT_EQ(paceFor(DetectionNeed::Steady, true).interval, kCalibrationPace.interval);
}

TEST(DetectionPace, SizeFollowsTheFace) {
    using S = DetectionSize;
    struct Case {
        S last;
        std::optional<double> share;
        S next;
    };
    const Case cases[] = {
        {S::Small, 0.13, S::Small},
        {S::Small, 0.08, S::Large},
        {S::Small, std::nullopt, S::Large},
        {S::Large, 0.08, S::Large},
        {S::Large, 0.11, S::Large},
        {S::Large, 0.12, S::Small},
        {S::Large, std::nullopt, S::Small},
        // A near face found at 640 is kept there: at 320 it may not fit.
        {S::Large, 0.3, S::Large},
        {S::Small, 0.3, S::Small},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextDetectionSize(c.last, c.share), c.next)
            << static_cast<int>(c.last) << " " << c.share.value_or(-1);
    }
    EXPECT_EQ(detectionWidth(S::Small, 640), 320);
    EXPECT_EQ(detectionWidth(S::Large, 1280), 640);
    EXPECT_EQ(detectionWidth(S::Large, 320), 320);
}

// A still face, found at some sizes and not at others, detected ten times
// as the frame judge does (again at 640 at once when 320 misses a face 640
// found): which detections found it, and at which sizes.
TEST(DetectionSizer, ASizeThatFoundTheFaceIsKept) {
    using S = DetectionSize;
    struct Case {
        const char* what;
        double share;  // the face's eye distance over the picture's width
        bool foundSmall, foundLarge;
        int leastFound;       // of ten detections
        int mostSizeChanges;  // between detections
    };
    const Case cases[] = {
        {"mid-size, found at 640 alone", 0.15, false, true, 9, 1},
        {"mid-size, found at both", 0.15, true, true, 10, 1},
        {"small, found at 640 alone", 0.08, false, true, 9, 1},
        {"large, found at 320 alone", 0.2, true, false, 10, 0},
        {"near, found at 640 alone", 0.3, false, true, 9, 1},
        {"found nowhere: the sizes take turns", 0.15, false, false, 0, 9},
    };
    for (const Case& c : cases) {
        DetectionSizer sizer;
        int found = 0;
        int changes = 0;
        std::vector<S> sizes;
        for (int i = 0; i < 10; ++i) {
            const auto findsAt = [&](S size) {
                return size == S::Small ? c.foundSmall : c.foundLarge;
            };
            bool seen = findsAt(sizer.current());
            if (!seen && sizer.tryingSmall()) {
                sizer.missedAtSmall();
                seen = findsAt(sizer.current());
            }
            if (!sizes.empty() && sizes.back() != sizer.current()) ++changes;
            sizes.push_back(sizer.current());
            if (seen) ++found;
            sizer.after(seen ? std::optional<double>(c.share) : std::nullopt);
        }
        EXPECT_GE(found, c.leastFound) << c.what;
        EXPECT_LE(changes, c.mostSizeChanges) << c.what;
    }
    // A face 320 missed is tried there again once its size has changed.
    DetectionSizer sizer;
    sizer.after(std::nullopt);  // to 640
    ASSERT_EQ(sizer.current(), S::Large);
    sizer.after(0.15);
    ASSERT_TRUE(sizer.tryingSmall());
    sizer.missedAtSmall();
    sizer.after(0.16);
    EXPECT_EQ(sizer.current(), S::Large) << "about the same face: kept at 640";
    sizer.after(0.22);
    EXPECT_EQ(sizer.current(), S::Small) << "grown nearer: tried at 320 again";
}

}  // namespace
}  // namespace face
