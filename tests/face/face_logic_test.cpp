// The face judge's pure parts around the verdict: the face's size from its
// landmarks, following the person's face, "too close" kept for a face grown
// out of the frame, darkness, and the titles of the states without a face.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <vector>

#include "face/calibration.h"
#include "face/close_hold.h"
#include "face/face_follower.h"
#include "face/face_judgement.h"
#include "face/face_size.h"
#include "face/frame_judge.h"
#include "face/person_print.h"
#include "face/picture_light.h"

namespace face {
namespace {

using analysis::DistanceState;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A frontal face whose distances are the mean shares measureFace() scales
// by: eye distance `e`, eye-to-mouth 1.083 e, its eyes' midpoint at `at`.
FoundFace MeanFace(double e, QPointF at = {320, 200}, double squeeze = 1.0) {
    // Landmark coordinates are built in eye distances from `at`, then scaled by `e`. `squeeze`
    // narrows x alone, so 0.71 imitates a turned head: across becomes 0.71 e while every height
    // stays as it was.
    FoundFace face;
    const double m = 1.083;  // eye to mouth, in eye distances
    const auto put = [&](int i, double x, double y) {
        face.landmarks[i] = at + QPointF(x * e * squeeze, y * e);
    };
    // Gives every one of the 68 points a defined place first. The lines below overwrite the ones
    // that matter, so their order counts: the whole mouth is put on one spot before its corners 48
    // and 54 and the lip point 51 are moved.
    for (int i = 0; i < 68; ++i) put(i, 0, 0.5);
    // All six points of an eye share one spot, so an eye's mean and any single point of it agree.
    // That is why points 36 and 42 can serve as the eye centres further down.
    for (int i = 36; i < 42; ++i) put(i, -0.5, 0);
    for (int i = 42; i < 48; ++i) put(i, 0.5, 0);
    for (int i = 48; i < 60; ++i) put(i, 0, m);
    put(48, -0.993 / 2, m), put(54, 0.993 / 2, m);
    // Three pairs of jaw points, each symmetric about the midline. Their widths in eye distances
    // shrink downwards: 2.322, 2.285 and 1.979.
    put(1, -2.322 / 2, 0.3), put(15, 2.322 / 2, 0.3);
    put(2, -2.285 / 2, 0.6), put(14, 2.285 / 2, 0.6);
    put(4, -1.979 / 2, 1.2), put(12, 1.979 / 2, 1.2);
    // Heights on the midline are shares of the eye-to-mouth distance `m`, not of `e`. The nose
    // point 33 lies at 0.717 * 1.083 = 0.777 e and the chin point 8 at 1.792 * 1.083 = 1.941 e
    // below the eyes.
    put(27, 0, 0), put(33, 0, 0.717 * m), put(8, 0, (0.717 + 1.075) * m);
    put(51, 0, (0.717 + 1.075 - 0.876) * m);
    face.leftEye = face.landmarks[36];
    face.rightEye = face.landmarks[42];
    // Taken from the placed points, so it includes the squeeze: with e = 80 and squeeze 0.71 it is
    // 56.8, not 80.
    face.eyeDistance = QLineF(face.leftEye, face.rightEye).length();
    // The box ignores `squeeze`. For e = 80 at (320, 200) it is a square of 192 px with its top
    // left corner at (224, 144).
    face.box = QRectF(at - QPointF(1.2 * e, 0.7 * e), QSizeF(2.4 * e, 2.4 * e));
    return face;
}

// Another person's face: eye distance `e`, but a longer nose, a wider
// mouth, a longer way from the eyes to it.
FoundFace OtherFace(double e, QPointF at) {
    // The changes below leave the eye points and the box alone, so the eye centres, eye distance
    // and box taken over from MeanFace() still fit the landmarks.
    FoundFace face = MeanFace(e, at);
    // Lowers the whole mouth, which makes eye-to-mouth 1.203 e instead of 1.083 e. With the
    // corners moved out next, the mouth is 1.153 e wide instead of 0.993 e.
    for (int i = 48; i < 60; ++i) face.landmarks[i] += QPointF(0, 0.12 * e);
    face.landmarks[48] += QPointF(-0.08 * e, 0);
    face.landmarks[54] += QPointF(0.08 * e, 0);
    face.landmarks[33] += QPointF(0, 0.15 * e);
    return face;
}

// `across` and `down` are in different units: a frontal face of 80 gives 80 and 86.64. The larger
// size is still 80, so `down` has to be brought back to eye distances (86.64 / 1.083) before the
// two are compared.
TEST(FaceSize, AcrossAndDownOfAFrontalFace) {
    const FaceSize size = measureFace(MeanFace(80));
    EXPECT_NEAR(size.across, 80, 0.5);
    EXPECT_NEAR(size.down, 1.083 * 80, 0.5);
    EXPECT_NEAR(largerSize(size), 80, 0.5);
}

TEST(FaceSize, ATurnShrinksAcrossAlone) {
    // Here across is 56.8 while down stays 86.64, so the larger size has to come from down: 86.64
    // / 1.083 = 80.
    const FaceSize turned = measureFace(MeanFace(80, {320, 200}, 0.71));
    EXPECT_NEAR(turned.across, 0.71 * 80, 0.5);
    EXPECT_NEAR(turned.down, 1.083 * 80, 0.5);
    EXPECT_NEAR(largerSize(turned), 80, 1.0) << "the face's size, whichever way it is turned";
}

TEST(FaceSize, BadEyePointsOrASmileDoNotMoveIt) {
    FoundFace glare = MeanFace(80);
    // Glare on the left lens: its eye points 12 px outward and up.
    for (int i = 36; i < 42; ++i) glare.landmarks[i] += QPointF(-12, -6);
    // The stored eye centre and eye distance must follow the moved landmarks, or the face would
    // contradict itself. The eye distance becomes sqrt(92² + 6²) = 92.2, so a size read from the
    // eyes alone would be 15 % too large.
    glare.leftEye += QPointF(-12, -6);
    glare.eyeDistance = QLineF(glare.leftEye, glare.rightEye).length();
    const FaceSize withGlare = measureFace(glare);
    EXPECT_NEAR(withGlare.across, 80, 0.5);
    EXPECT_NEAR(withGlare.down, 1.083 * 80, 0.5);

    FoundFace smile = MeanFace(80);
    // Widens the mouth from 79.4 to 109.4 px and lifts its corners by 5 px. Across must not follow
    // this one feature.
    smile.landmarks[48] += QPointF(-15, -5);
    smile.landmarks[54] += QPointF(15, -5);
    EXPECT_NEAR(measureFace(smile).across, 80, 0.5);
}

// The ratio is the reference size divided by the face's size, so below 1 means nearer than
// calibrated. Of the two directions the smaller ratio counts: for the face that is nearer and
// turned, across gives 80 / 87 = 0.92 and down gives 88 / 110 = 0.8, so the answer is 0.8.
TEST(FaceJudgement, TheNearerOfAcrossAndDown) {
    const FaceSize reference(80, 88);
    struct Case {
        const char* what;
        FaceSize face;
        double ratio;
    };
    const Case cases[] = {
        {"as calibrated", {80, 88}, 1.0},
        {"turned: across shrinks, down holds", {0.71 * 80, 88}, 1.0},
        {"looking down: down shrinks, across holds", {80, 0.8 * 88}, 1.0},
        {"nearer", {100, 110}, 0.8},
        {"nearer and turned", {0.87 * 100, 110}, 0.8},
        {"down not measured: across alone", {0.71 * 80, 0}, 1 / 0.71},
    };
    for (const Case& c : cases) {
        // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(ratioOf(reference, c.face)) << c.what;
        EXPECT_NEAR(*ratioOf(reference, c.face), c.ratio, 1e-9) << c.what;
    }
    // A reference of the eye distance alone (the default, an old
    // calibration) judges across alone.
    EXPECT_NEAR(*ratioOf(FaceSize(80), FaceSize(40, 200)), 2.0, 1e-9);
    // Without a width there is no ratio at all, even though a usable down of 88 was measured.
    EXPECT_FALSE(ratioOf(reference, FaceSize(0, 88)));
}

TEST(FaceJudgement, StatesWithoutAFaceNeverWarn) {
    EXPECT_EQ(FaceJudgement::without(kPreparingText).title, "- // 상태 : 준비 중");
    EXPECT_EQ(FaceJudgement::without(kTooDarkText).title, "- // 상태 : 너무 어두움");
    EXPECT_FALSE(FaceJudgement::without(kTooDarkText).tooClose());
    // No verdict is stored for these texts, so code reading `state` must be ready for an empty
    // optional.
    EXPECT_FALSE(FaceJudgement::without(kPreparingText).state);
    // held() makes a judgement from a verdict alone, with no measured face behind it. It must warn
    // and carry the usual title for that verdict.
    const FaceJudgement held = FaceJudgement::held(DistanceState::TooClose);
    EXPECT_TRUE(held.tooClose());
    EXPECT_EQ(held.title, "- // 상태 : 가깝습니다.");
}

// One follower lives through all the steps, so their order and times matter. The result is an
// index into the faces just passed, not an identity: the same person is 0 when alone and 1 beside
// a larger colleague. The person is last seen at 3800 ms, so at 6400 ms (2.6 s) nobody is
// followed, and at 6800 ms, exactly 3 s, the new face is taken.
TEST(FaceFollower, KeepsThePersonWhileAColleagueComesAndGoes) {
    FaceFollower follower;
    const Clock::time_point t0{};
    const FoundFace person = MeanFace(80, {220, 190});
    const FoundFace colleague = OtherFace(104, {470, 205});
    const FoundFace leaningIn = MeanFace(92, {228, 200});
    struct Step {
        const char* what;
        std::vector<FoundFace> faces;  // largest first, as found
        int ms;
        std::optional<std::size_t> followed;
    };
    const Step steps[] = {
        {"the person alone", {person}, 0, 0},
        {"a colleague leans in, nearer", {colleague, person}, 400, 1},
        {"the person leans in too", {colleague, leaningIn}, 800, 1},
        {"the person hidden: nobody judged", {colleague}, 1200, std::nullopt},
        {"still hidden", {colleague}, 3000, std::nullopt},
        {"back", {colleague, person}, 3400, 1},
        {"the colleague leaves", {person}, 3800, 0},
        {"the person leaves", {}, 4200, std::nullopt},
        {"a colleague alone, the person gone only 2.6 s", {colleague}, 6400, std::nullopt},
        {"gone 3 s: the new face is followed", {colleague}, 6800, 0},
        {"and kept beside the first", {colleague, person}, 7200, 0},
    };
    for (const Step& step : steps) {
        // The time is an argument, so seconds of absence are played through without waiting.
        EXPECT_EQ(follower.follow(step.faces, 1.0, t0 + milliseconds(step.ms)), step.followed)
            << step.what;
    }
    // With no calibrated person set, a reset leaves nothing to compare with, so the choice falls
    // on the largest face.
    follower.reset();
    const std::vector<FoundFace> both{colleague, person};
    EXPECT_EQ(follower.follow(both, 1.0, t0 + milliseconds(8000)), 0u)
        << "after a reset: the largest";
}

// Who is followed, from the faces of the first detection on, with and
// without a calibration of who sits there; detections 0.4 s apart.
TEST(FaceFollower, WhoIsFollowed) {
    const FoundFace person = MeanFace(80, {220, 190});
    const std::optional<PersonPrint> calibrated = printOf(person);
    // printOf() returns an optional. If it were empty here, the calibrated cases below would
    // silently run as uncalibrated ones.
    ASSERT_TRUE(calibrated);
    const FoundFace colleague = OtherFace(104, {470, 205});
    // Has the same eye distance as the person, so the proportions and the place have to tell the
    // two apart.
    const FoundFace colleagueAlike = OtherFace(80, {470, 195});
    const FoundFace nearerStill = OtherFace(170, {480, 215});
    using Faces = std::vector<FoundFace>;
    const std::optional<std::size_t> none;
    const struct {
        const char* what;
        std::optional<PersonPrint> calibrated;
        std::vector<Faces> detections;  // each largest first
        // One entry for each detection: the index expected within that detection's faces, or empty
        // when nobody may be followed.
        std::vector<std::optional<std::size_t>> followed;
    } cases[] = {
        {"start, a colleague nearer beside: the person", calibrated, {{colleague, person}}, {1}},
        {"start, a colleague much nearer: the person", calibrated, {{nearerStill, person}}, {1}},
        {"start, not calibrated: the largest", std::nullopt, {{colleague, person}}, {0}},
        {"start, the colleague alone, then the person sits down",
         calibrated,
         {{colleague}, {colleague, person}, {colleague, person}},
         {0, 1, 1}},
        {"the person shifts 2.5 eye distances, a colleague beside",
         calibrated,
         {{colleague, MeanFace(80, {300, 190})},
          {colleague, MeanFace(80, {100, 195})},
          {colleague, MeanFace(80, {300, 190})}},
         {1, 1, 1}},
        {"a shift, not calibrated: still the person",
         std::nullopt,
         {{MeanFace(80, {300, 190})}, {MeanFace(80, {100, 195})}},
         {0, 0}},
        {"the person missed: a colleague alike in size is not them",
         std::nullopt,
         {{person}, {colleagueAlike}, {colleagueAlike, person}},
         {0, none, 1}},
        {"a jump 3x nearer where they were",
         calibrated,
         {{person}, {MeanFace(240, {225, 200})}},
         {0, 0}},
        {"a colleague leaning in over the person",
         calibrated,
         {{person}, {OtherFace(160, {300, 180}), person}, {OtherFace(160, {340, 185})}},
         {0, 1, none}},
    };
    for (const auto& c : cases) {
        // A new follower for each case, so nobody followed in one case influences the next.
        FaceFollower follower;
        follower.setPerson(c.calibrated);
        Clock::time_point now{};
        // Must stop the test on a mismatch, because the loop below indexes `followed` by the
        // detection number and would read past its end.
        ASSERT_EQ(c.detections.size(), c.followed.size()) << c.what;
        for (std::size_t i = 0; i < c.detections.size(); ++i) {
            EXPECT_EQ(follower.follow(c.detections[i], 1.0, now), c.followed[i])
                << c.what << ", detection " << i;
            // The longest case has three detections and so spans 0.8 s. That is well under the 3 s
            // after which a stranger is accepted, so no result here comes from that rule.
            now += milliseconds(400);
        }
    }
}

TEST(FaceFollower, AfterAReconnectOrTheirAbsenceTheLikestNotTheLargest) {
    const FoundFace person = MeanFace(80, {220, 190});
    const FoundFace colleague = OtherFace(104, {470, 205});
    FaceFollower follower;
    follower.setPerson(printOf(person));
    const Clock::time_point t0{};
    ASSERT_EQ(follower.follow(std::vector{person}, 1.0, t0), 0u);
    // Forgets the followed face but not the person given to setPerson(). That is why the next call
    // picks index 1, the smaller face, without the print being set again.
    follower.reset();  // a new camera
    EXPECT_EQ(follower.follow(std::vector{colleague, person}, 1.0, t0 + milliseconds(400)), 1u);
    // Gone for longer than the take-over time: the colleague alone is
    // judged, and gives way to the person as soon as they are back.
    EXPECT_EQ(follower.follow(std::vector<FoundFace>{}, 1.0, t0 + milliseconds(800)), std::nullopt);
    // The person was last seen at 400 ms, 4.6 s earlier, so the colleague may be followed now.
    EXPECT_EQ(follower.follow(std::vector{colleague}, 1.0, t0 + milliseconds(5000)), 0u);
    // The calibrated person wins after a single detection, 0.4 s later. The 3 s wait protects a
    // followed person from strangers, not a stranger from the person.
    EXPECT_EQ(follower.follow(std::vector{colleague, person}, 1.0, t0 + milliseconds(5400)), 1u);
}

// A calibration remembers who sat there: the medians of its faces' prints,
// stored as numbers and read back; numbers that are no print are none.
TEST(PersonPrint, CalibratedAsTheMedianAndStoredAsNumbers) {
    const auto start = CalibrationCollector::Clock::now();
    CalibrationCollector collector(start);
    // The faces vary on purpose so that the medians can be told from the first value: eye
    // distances run through 80, 81, 82 and x through 220 to 224, which gives the 81 and 222
    // expected below.
    for (int i = 0; i < kCalibrationDetections; ++i) {
        const FoundFace face = MeanFace(80 + (i % 3), {220.0 + (i % 5), 190});
        collector.add(measureFace(face), printOf(face));
    }
    const CalibrationResult result = collector.result(start);
    ASSERT_TRUE(result.person);
    EXPECT_NEAR(result.person->middle.x(), 222, 1e-9);
    EXPECT_NEAR(result.person->size, largerSize(measureFace(MeanFace(81))), 1e-9);
    EXPECT_NEAR(result.person->proportions[0], 0.993, 1e-3);
    // Compared for exact equality, so writing a print as numbers and reading it back must not
    // round anything.
    EXPECT_EQ(printFromNumbers(printNumbers(*result.person)), result.person);
    // Two ways to be no print: too few numbers, and, in the next line, seven numbers with a
    // negative third one.
    EXPECT_FALSE(printFromNumbers(std::vector<double>{220, 190, 80}));
    EXPECT_FALSE(printFromNumbers(std::vector<double>{220, 190, -1, 1, 2, 1, 1}));
    EXPECT_NEAR(unlikeness(*result.person, *result.person), 0, 1e-9);
    // The limit kMostUnlike must lie below the difference between these two faces, or the follower
    // could not keep them apart.
    EXPECT_GT(unlikeness(*result.person, *printOf(OtherFace(104, {470, 205}))), kMostUnlike);

    // No face, no person.
    CalibrationCollector empty(start);
    // Detections without a face still go through the collector, but they must not produce a print.
    for (int i = 0; i < kCalibrationDetections; ++i) empty.add(std::nullopt);
    EXPECT_FALSE(empty.result(start).person);
}

TEST(FaceFollower, FacesOfAnotherPictureSizeAreScaled) {
    FaceFollower follower;
    const Clock::time_point t0{};
    const std::vector<FoundFace> at640{MeanFace(80, {220, 190})};
    ASSERT_EQ(follower.follow(at640, 1.0, t0), 0u);
    // The same face found at 320 wide: half the pixels.
    const std::vector<FoundFace> at320{MeanFace(52, {235, 102}), MeanFace(40, {110, 95})};
    // The scale 2.0 turns found pixels into those of the earlier picture: eye distance 40 at (110,
    // 95) becomes 80 at (220, 190), an exact match. The other face becomes 104 at (470, 204). Both
    // have the same proportions, so place and size decide.
    EXPECT_EQ(follower.follow(at320, 2.0, t0 + milliseconds(400)), 1u);
}

// Despite the name, 0 is the best value and larger means less near. A shift counts in face sizes
// (8 px of 80 is 0.1) and a change of size as the logarithm of the ratio (100 / 80 gives ln 1.25 =
// 0.223).
TEST(FaceFollower, NearnessOfTheFaceItWouldChoose) {
    const auto t0 = std::chrono::steady_clock::time_point{};
    FaceFollower follower;
    const FoundFace person = MeanFace(80, {220, 190});
    EXPECT_FALSE(follower.nearness(std::vector{person}, 1.0)) << "nobody followed yet";
    ASSERT_EQ(follower.follow(std::vector{person}, 1.0, t0), 0u);
    // The unit for the shifts in the cases: for this face 80 px, so 2.5 sizes are 200 px.
    const double size = largerSize(measureFace(person));
    const struct {
        const char* what;
        std::vector<FoundFace> faces;
        double scale;
        std::optional<double> nearness;
    } cases[] = {
        {"the same place and size", {person}, 1.0, 0.0},
        {"the same at half the size", {MeanFace(40, {110, 95})}, 2.0, 0.0},
        {"moved by a tenth of its size", {MeanFace(80, {220 + 0.1 * size, 190})}, 1.0, 0.1},
        {"a quarter larger", {MeanFace(100, {220, 190})}, 1.0, std::log(1.25)},
        // The nearest of two, as follow() would choose.
        {"beside a colleague", {OtherFace(104, {470, 205}), person}, 1.0, 0.0},
        {"leaning in: much larger where it was", {MeanFace(140, {220, 190})}, 1.0, std::log(1.75)},
        {"shifted in the chair", {MeanFace(80, {220 + 2.5 * size, 190})}, 1.0, 2.5},
        {"none that may be theirs",
         {MeanFace(40, {220, 190}), MeanFace(80, {220 + 4.5 * size, 190}),
          OtherFace(80, {220 + 2.5 * size, 190})},
         1.0,
         std::nullopt},
        {"no face", {}, 1.0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every case is measured against the face followed at the start. nearness() therefore must
        // not move the follower, or one case would shift the values of the next.
        const std::optional<double> nearness = follower.nearness(c.faces, c.scale);
        ASSERT_EQ(nearness.has_value(), c.nearness.has_value()) << c.what;
        if (nearness) {
            EXPECT_NEAR(*nearness, *c.nearness, 1e-3) << c.what;
        }
    }
}

// Here the scale divides, from frame pixels to those of the detection picture. The bounds are the
// width divided and multiplied by 1.25, the lower one rounded down and the upper one up: 208 / 2 =
// 104 gives 83.2 and 130, so 83 and 130; 81 gives 64.8 and 101.25, so 64 and 102.
TEST(FrameJudgeFirstLook, BoxWidthsAboutThePersons) {
    const struct {
        QRectF box;  // frame pixels
        double scale;
        int smallest, largest;  // detection picture pixels; 0: no bound
    } cases[] = {
        {{100, 60, 208, 210}, 2.0, 83, 130},  // 104 px at 320 wide: a quarter either way
        {{100, 60, 208, 210}, 1.0, 166, 260},
        {{0, 0, 81, 81}, 1.0, 64, 102},  // rounded outwards
        {{}, 1.0, 0, 0},                 // no box
        {{0, 0, 80, 80}, 0.0, 0, 0},     // no picture size
    };
    for (const auto& c : cases) {
        const BoxWidths widths = boxWidthsAfter(c.box, c.scale);
        EXPECT_EQ(widths.smallest, c.smallest) << c.box.width() << " / " << c.scale;
        EXPECT_EQ(widths.largest, c.largest) << c.box.width() << " / " << c.scale;
    }
}

// With all cells equal, the change between two such samples is simply the difference of their
// values. `value` must lie in 0 to 255, as the cast wraps anything else.
PictureSample Flat(int value) {
    PictureSample sample;
    sample.cells.fill(static_cast<std::uint8_t>(value));
    return sample;
}

TEST(PictureLight, DarkOrBacklit) {
    QImage dark(320, 240, QImage::Format_RGB888);
    dark.fill(QColor(25, 22, 20));
    EXPECT_TRUE(tooDarkForFaces(samplePicture(dark)));
    QImage room(320, 240, QImage::Format_RGB888);
    room.fill(QColor(128, 120, 110));
    EXPECT_FALSE(tooDarkForFaces(samplePicture(room)));
    // A dark figure before a bright window.
    QImage backlit(320, 240, QImage::Format_RGB888);
    // The window's brightness is about 234 and the figure's about 45 over 40 % of the picture. The
    // mean is near 158, brighter than the room above, so the average alone could not reveal this
    // case.
    backlit.fill(QColor(230, 235, 240));
    for (int y = 20; y < 240; ++y) {
        for (int x = 90; x < 230; ++x) backlit.setPixelColor(x, y, QColor(50, 45, 40));
    }
    EXPECT_TRUE(tooDarkForFaces(samplePicture(backlit)));
    // The same figure before a mid-grey wall is only a dark shirt.
    QImage grey = backlit;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The condition is the exact complement of the figure's rectangle, so the figure keeps
            // its pixels and just the background changes.
            if (x < 90 || x >= 230 || y < 20) grey.setPixelColor(x, y, QColor(120, 120, 120));
        }
    }
    EXPECT_FALSE(tooDarkForFaces(samplePicture(grey)));
    EXPECT_DOUBLE_EQ(pictureChange(Flat(100), Flat(104)), 4.0);
    // A null picture counts as too dark, so samplePicture() must cope with an image that has no
    // pixels.
    EXPECT_TRUE(tooDarkForFaces(samplePicture(QImage())));
}

TEST(PictureLight, EachCellTheMeanOfItsSampledPixels) {
    // Every other pixel of every other row, each counted in the cell of the
    // 32 x 24 grid it lies in: at sizes the grid divides and sizes it does
    // not, down to a picture smaller than the grid.
    const QSize sizes[] = {{640, 480}, {320, 240}, {321, 243}, {100, 75}, {7, 5}};
    unsigned seed = 1;
    for (const QSize size : sizes) {
        QImage picture(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y) {
            // Fetched row by row because QImage pads each line to a multiple of four bytes: 321
            // pixels take 963 bytes, but the next row starts after 964.
            uchar* row = picture.scanLine(y);
            for (int i = 0; i < 3 * size.width(); ++i) {
                // A fixed starting seed gives the same noise on every run. The unsigned overflow
                // is intended and well defined, and the byte is taken from the middle bits because
                // the lowest bits of such a generator repeat quickly.
                seed = seed * 1103515245U + 12345U;
                row[i] = static_cast<uchar>(seed >> 16);
            }
        }
        std::array<long, PictureSample::kColumns * PictureSample::kRows> sums{}, counts{};
        for (int y = 0; y < size.height(); y += 2) {
            for (int x = 0; x < size.width(); x += 2) {
                const uchar* p = picture.constScanLine(y) + 3 * x;
                // Multiplying before the integer division spreads uneven sizes over the grid and
                // stays inside it. At 321 x 243 the last sampled pixel (320, 242) falls in row 23
                // and column 31, which is cell 767, the last one.
                const int cell =
                    (y * PictureSample::kRows / size.height()) * PictureSample::kColumns +
                    x * PictureSample::kColumns / size.width();
                // Each pixel is cut to a whole number before it is summed. The comparison below is
                // exact, so samplePicture() has to give the same result as rounding in this order.
                sums[cell] += (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
                ++counts[cell];
            }
        }
        const PictureSample sample = samplePicture(picture);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            // Small pictures leave cells without a sample: 7 x 5 yields 12 sampled pixels for 768
            // cells. Those cells are expected to be 0, and the check avoids a division by zero.
            const long mean = counts[i] > 0 ? sums[i] / counts[i] : 0;
            ASSERT_EQ(sample.cells[i], mean)
                << size.width() << " x " << size.height() << ", cell " << i;
        }
    }
}

// One detection for the hold: the verdict, the face box, the picture.
struct HoldStep {
    const char* what;
    int ms;
    std::optional<DistanceState> judged;  // empty: no face
    // Has no effect when `judged` is empty, since a step without a face passes no box.
    bool faceAtEdge;                      // the face box reaches the frame's edge
    int brightness;                       // of the picture (a flat sample)
    bool tooClose;                        // after the hold
};

void RunHold(const std::vector<HoldStep>& steps) {
    // One hold for the whole list: what a step expects depends on the steps before it, so they
    // must be in order of time.
    CloseHold hold;
    const QSize frame(640, 480);
    for (const HoldStep& step : steps) {
        FaceJudgement judged =
            step.judged ? FaceJudgement::held(*step.judged) : FaceJudgement::without(kNoFaceText);
        std::optional<QRectF> box;
        if (step.judged) {
            // The first box runs from -40 to 680 across and down to 610, past the left, right and
            // bottom edges of the 640 x 480 frame. The second lies fully inside it.
            box = step.faceAtEdge ? QRectF(-40, 10, 720, 600) : QRectF(200, 100, 240, 240);
        }
        const FaceJudgement after = hold.apply(judged, box, frame, false, Flat(step.brightness),
                                               Clock::time_point{} + milliseconds(step.ms));
        EXPECT_EQ(after.tooClose(), step.tooClose) << step.what;
        // Where no warning is expected, the hold must hand the judgement's own title through
        // unchanged.
        if (!step.tooClose) {
            EXPECT_EQ(after.title, judged.title) << step.what;
        }
    }
}

TEST(CloseHold, KeptWhileAFaceGrownOutOfTheFrameMoves) {
    // The brightness shifts by 10 at each step without a face, which counts as movement. So the
    // warning still stands at 4000 ms, 3.6 s after the face vanished. A farther face ends it at
    // once, and losing that face does not bring it back.
    RunHold({
        {"too close, the face at the edge", 0, DistanceState::TooClose, true, 100, true},
        {"grown out of the frame", 400, std::nullopt, false, 110, true},
        {"moving", 2000, std::nullopt, false, 120, true},
        {"still moving", 4000, std::nullopt, false, 130, true},
        {"seen again, farther", 4400, DistanceState::Appropriate, false, 100, false},
        {"gone from an appropriate face: no face", 4800, std::nullopt, false, 90, false},
    });
}

TEST(CloseHold, EndsWhenThePictureStandsStill) {
    // The stillness is counted from the first detection without a face, at 400 ms: 2.6 s at 3000
    // ms still holds, 3 s at 3400 ms ends it. A brightness change of 1 is still no movement, and
    // the jump to 130 afterwards cannot revive a hold that has ended.
    RunHold({
        {"too close at the edge", 0, DistanceState::TooClose, true, 100, true},
        {"out of the frame", 400, std::nullopt, false, 100, true},
        {"still for 2.6 s", 3000, std::nullopt, false, 101, true},
        {"still for 3 s: they have gone", 3400, std::nullopt, false, 101, false},
        {"and no hold after", 3800, std::nullopt, false, 130, false},
    });
}

TEST(CloseHold, OnlyForAFaceThatWasTooCloseAtTheEdge) {
    // Both conditions are needed, and each half of the list lacks one. The picture changes by 40
    // when the face goes, so it is not stillness that prevents the hold.
    RunHold({
        {"too close in the middle", 0, DistanceState::TooClose, false, 100, true},
        {"gone: no face, not a warning", 400, std::nullopt, false, 140, false},
        {"appropriate at the edge", 800, DistanceState::Appropriate, true, 100, false},
        {"gone", 1200, std::nullopt, false, 140, false},
    });
}

}  // namespace
}  // namespace face
