// The face judge's verdicts as the tick takes them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/face_verdicts.h"

#include <gtest/gtest.h>

namespace {

// Ratio and title stay the same for each state, so the tests tell judgements apart by state alone.
face::FaceJudgement judgement(analysis::DistanceState state) {
    face::FaceJudgement made;
    made.ratio = 1.0;
    made.state = state;
    made.title = "100 % // 상태 : -";
    return made;
}

// RGB32 has no alpha, so pixel() reads back opaque: view(0) gives qRgb(0, 0, 0).
QImage view(QRgb colour) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

TEST(FaceVerdicts, GettingReadyUntilTheFirstVerdict) {
    judges::FaceVerdicts verdicts;
    verdicts.follow(nullptr);
    // Passing true does not make a picture: with nothing taken yet, pictureChanged stays false.
    const judges::Verdict verdict = verdicts.judge(true);
    EXPECT_EQ(verdict.title, QStringLiteral("- // 상태 : 준비 중"));
    EXPECT_FALSE(verdict.tooClose);
    EXPECT_FALSE(verdict.pictureChanged);
    EXPECT_TRUE(verdicts.picture().isNull());
}

TEST(FaceVerdicts, TellsWhenTheVerdictTurnsTooClose) {
    judges::FaceVerdicts verdicts;
    verdicts.follow(nullptr);
    // take() returns true on the change into TooClose, not while it lasts: Appropriate gives
    // false, the first TooClose true, the second false. judge() still reports tooClose afterwards.
    EXPECT_FALSE(verdicts.take(judgement(analysis::DistanceState::Appropriate), view(0)));
    EXPECT_TRUE(verdicts.take(judgement(analysis::DistanceState::TooClose), view(0)));
    EXPECT_FALSE(verdicts.take(judgement(analysis::DistanceState::TooClose), view(0)));
    EXPECT_TRUE(verdicts.judge(false).tooClose);
}

TEST(FaceVerdicts, AViewIsShownOnceAtTheTickAfterItCame) {
    judges::FaceVerdicts verdicts;
    verdicts.follow(nullptr);
    verdicts.take(judgement(analysis::DistanceState::Appropriate), view(qRgb(1, 2, 3)));
    EXPECT_TRUE(verdicts.judge(false).pictureChanged);
    EXPECT_EQ(verdicts.picture().pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_FALSE(verdicts.judge(false).pictureChanged);
    // Blanked without video; the same view again at the next tick with
    // video.
    EXPECT_TRUE(verdicts.blank());
    EXPECT_EQ(verdicts.picture().pixel(0, 0), qRgb(0, 0, 0));
    // blank() covers the view without dropping it, so judge() brings it back with no further
    // take() and has to report a changed picture again.
    EXPECT_TRUE(verdicts.judge(false).pictureChanged);
    EXPECT_EQ(verdicts.picture().pixel(0, 0), qRgb(1, 2, 3));
}
