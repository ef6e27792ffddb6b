// The quick change test on the tick's picture: noise and small movements
// are no change; leaning in, coming and going are.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/picture_change.h"

#include "composer.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using facetest::Background;
using facetest::Composer;
using facetest::Light;

// A composed frame as the tick sees it: the preview's 160 x 120, BGR.
face::ChangeSample sampleOf(const QImage& frame) {
    QImage small = frame.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_BGR888);
    return face::sampleForChange(
        {small.bits(), small.width(), small.height(), small.bytesPerLine()});
}

TEST(PictureChange, NoiseAndSmallMovesAreNoChangeLeaningInIs) {
    const Composer composer(QStringLiteral(SITBACK_FACE_TEST_DATA));
    for (const facetest::Portrait& portrait : facetest::Portraits()) {
        SCOPED_TRACE(portrait.file);
        const auto scene = [&](double s, QPointF eyes, unsigned seed) {
            const facetest::Person person{&portrait, {s, eyes}};
            return sampleOf(
                composer.scene({&person, 1}, Background::WoodTable, Light::Neutral, seed));
        };
        const QPointF eyes = facetest::kEyeCentre;
        const face::ChangeSample good = scene(1.0, eyes, 1);
        // Another frame's noise; the head moved by 2 and by 8 px.
        EXPECT_LT(face::changeBetween(good, scene(1.0, eyes, 2)), face::kQuickChange / 4);
        EXPECT_LT(face::changeBetween(good, scene(1.0, eyes + QPointF(2, 1), 2)),
                  face::kQuickChange / 2);
        EXPECT_LT(face::changeBetween(good, scene(1.0, eyes + QPointF(8, 0), 2)),
                  face::kQuickChange);
        // Leaning in to too close; gone.
        EXPECT_GT(face::changeBetween(good, scene(1.5, eyes, 2)), face::kQuickChange);
        const face::ChangeSample empty =
            sampleOf(composer.emptyRoom(Background::WoodTable, Light::Neutral, 2));
        EXPECT_GT(face::changeBetween(good, empty), face::kQuickChange);
    }
}

TEST(PictureChange, NoPictureIsNoSampleAndNoChange) {
    const face::ChangeSample none = face::sampleForChange({});
    EXPECT_FALSE(none.valid);
    std::uint8_t bytes[4 * 3 * 3] = {};
    EXPECT_FALSE(face::sampleForChange({bytes, 4, 3, 12}).valid);  // smaller than the blocks
    QImage white(160, 120, QImage::Format_BGR888);
    white.fill(Qt::white);
    const face::ChangeSample sample =
        face::sampleForChange({white.bits(), 160, 120, white.bytesPerLine()});
    EXPECT_TRUE(sample.valid);
    EXPECT_EQ(sample.blocks[0], 255 * 16);
    EXPECT_EQ(face::changeBetween(none, sample), 0);
}

}  // namespace
