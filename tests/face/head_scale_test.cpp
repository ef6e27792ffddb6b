// The head's size whatever its pose: a rigid head turned, lowered or raised
// keeps it, coming nearer grows it, a squeezed picture has none; the judge
// takes it when the calibration and the face both have it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "face/face_judgement.h"
#include "face/face_size.h"
#include "face/head_scale.h"

namespace face {
namespace {

struct HeadPoint {
    int landmark;
    double x, y, z;  // millimetres: right, down, towards the camera
};

// A rigid head a little unlike the average one the fit knows.
constexpr HeadPoint kHead[] = {
    {36, -46, -34, -64}, {39, -15, -35, -50}, {42, 15, -35, -50}, {45, 46, -34, -64},
    {27, 0, -36, -36},   {30, 0, 0, 0},       {33, 0, 11, -26},   {31, -12, 6, -25},
    {35, 12, 6, -25},    {48, -26, 34, -48},  {54, 26, 34, -48},  {51, 0, 27, -22},
    {57, 0, 43, -28},    {8, 0, 80, -50},
};

// The head turned `yaw` degrees and pitched `pitch` degrees, seen from
// afar at `pixelsPerMm`, its nose's tip at (320, 240); `squeeze` narrows
// the picture about that point.
FoundFace HeadSeen(double yaw, double pitch, double pixelsPerMm, double squeeze = 1.0) {
    FoundFace face;
    const double a = yaw * std::numbers::pi / 180;
    const double b = pitch * std::numbers::pi / 180;
    for (QPointF& p : face.landmarks) p = {320, 240};
    for (const HeadPoint& h : kHead) {
        const double x = h.x * std::cos(a) + h.z * std::sin(a);
        const double z = -h.x * std::sin(a) + h.z * std::cos(a);
        const double y = h.y * std::cos(b) - z * std::sin(b);
        face.landmarks[h.landmark] =
            QPointF(320 + x * pixelsPerMm * squeeze, 240 + y * pixelsPerMm);
    }
    return face;
}

TEST(HeadScale, ARigidHeadTurnedLoweredOrRaisedKeepsItsSize) {
    const double frontal = headScale(HeadSeen(0, 0, 1.3));
    EXPECT_NEAR(frontal / (61 * 1.3), 1.0, 0.05) << "about the eye distance of a frontal face";
    for (const double yaw : {-30.0, -15.0, 15.0, 30.0}) {
        EXPECT_NEAR(headScale(HeadSeen(yaw, 0, 1.3)) / frontal, 1.0, 0.03) << "turned " << yaw;
    }
    for (const double pitch : {-30.0, -15.0, 15.0, 30.0}) {
        EXPECT_NEAR(headScale(HeadSeen(0, pitch, 1.3)) / frontal, 1.0, 0.03) << "pitched " << pitch;
    }
    EXPECT_NEAR(headScale(HeadSeen(20, 15, 1.3)) / frontal, 1.0, 0.03) << "turned and pitched";
}

TEST(HeadScale, NearerIsLargerInAnyPose) {
    for (const double yaw : {0.0, 30.0}) {
        for (const double pitch : {-30.0, 0.0, 30.0}) {
            EXPECT_NEAR(
                headScale(HeadSeen(yaw, pitch, 1.3 * 1.3)) / headScale(HeadSeen(yaw, pitch, 1.3)),
                1.3, 1e-9)
                << yaw << " " << pitch;
        }
    }
}

TEST(HeadScale, APictureSqueezedOrOnOneLineHasNone) {
    EXPECT_EQ(headScale(HeadSeen(0, 0, 1.3, 0.71)), 0);
    FoundFace line = HeadSeen(0, 0, 1.3);
    for (QPointF& p : line.landmarks) p.setY(240);
    EXPECT_EQ(headScale(line), 0);
    EXPECT_EQ(headScale(FoundFace{}), 0);
}

TEST(FaceJudgement, TheHeadsSizeWhenBothMeasuredIt) {
    const FaceSize reference(80, 88, 81);
    struct Case {
        const char* what;
        FaceSize reference;
        FaceSize face;
        double ratio;
    };
    const Case cases[] = {
        {"chin up: down grows, the head holds", reference, {80, 95, 81}, 1.0},
        {"nearer", reference, {100, 110, 101.25}, 0.8},
        {"squeezed far narrower: across and down", reference, {0.71 * 80, 88, 72}, 1.0},
        {"no head measured: across and down", reference, {80, 95, 0}, 88.0 / 95},
        {"an older calibration: across and down", {80, 88}, {80, 95, 81}, 88.0 / 95},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ratioOf(c.reference, c.face)) << c.what;
        EXPECT_NEAR(*ratioOf(c.reference, c.face), c.ratio, 1e-9) << c.what;
    }
}

}  // namespace
}  // namespace face
