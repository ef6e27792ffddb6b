// The skin judge's verdict on the work image: judged once per new picture.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/skin_judge.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A work image, black but for a `width` x `height` block of skin colour at its top left.
QImage workImageWithSkin(int width, int height) {
    QImage image(160, 120, QImage::Format_BGR888);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(0, 0, width, height, QColor(200, 150, 120));
    return image;
}

}  // namespace

TEST(SkinJudge, JudgesANewPictureAndKeepsTheVerdictUntilTheNext) {
    QImage work = workImageWithSkin(100, 50);  // 5000 px: too close
    judges::SkinJudge judge(work);
    const judges::Verdict verdict = judge.judge(true);
    EXPECT_EQ(verdict.state, analysis::DistanceState::TooClose);
    EXPECT_TRUE(verdict.tooClose);
    EXPECT_EQ(verdict.title, QStringLiteral("5000 // 상태 : 가깝습니다."));
    EXPECT_TRUE(verdict.pictureChanged);
    // The work image is the mask now, and the painted picture shows it.
    EXPECT_EQ(work.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(judge.picture().pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(judge.picture().pixel(150, 110), qRgb(0, 0, 0));

    // No new picture: the same verdict, the mask not made again (a mask
    // masked again would be all black).
    const judges::Verdict again = judge.judge(false);
    EXPECT_EQ(again.title, verdict.title);
    EXPECT_TRUE(again.tooClose);
    EXPECT_FALSE(again.pictureChanged);
    EXPECT_EQ(work.pixel(10, 10), qRgb(255, 255, 255));
}

TEST(SkinJudge, ForgottenAndBlankedWithoutVideo) {
    QImage work = workImageWithSkin(100, 50);
    judges::SkinJudge judge(work);
    EXPECT_FALSE(judge.blank());  // nothing painted yet
    judge.judge(true);
    judge.forget();
    const judges::Verdict verdict = judge.judge(false);
    EXPECT_FALSE(verdict.state.has_value());
    EXPECT_FALSE(verdict.tooClose);
    EXPECT_TRUE(judge.blank());
    EXPECT_FALSE(judge.blank());  // once
    EXPECT_EQ(judge.picture().pixel(10, 10), qRgb(0, 0, 0));
}
