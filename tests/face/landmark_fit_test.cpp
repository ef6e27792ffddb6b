// The face module's landmark fit against dlib's shape predictor on the same
// model: the same points on composed frames, in every box the module fits
// in; a damaged or inconsistent model refused.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "composer.h"
#include "face/face_module_loader.h"
#include "face/module/landmark_fit.h"

namespace face {
namespace {

using facetest::Background;
using facetest::Light;

// Makes the RGB image both landmark fits read. The height follows from the width, so a 640 x 480
// frame at width 320 becomes 320 x 240. Pixels are copied row by row because a QImage may pad its
// scan lines; one run through the whole buffer would shear the picture.
dlib::array2d<dlib::rgb_pixel> ImageOf(const QImage& frame, int width) {
    const QImage picture =
        frame.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> image(picture.height(), picture.width());
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* in = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x, in += 3) image[y][x] = {in[0], in[1], in[2]};
    }
    return image;
}

// A file that cannot be opened gives an empty string here; the suite's set-up turns that into a
// failure.
std::string ModelBytes() {
    std::ifstream in(kLandmarkModelPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class LandmarkFitTest : public ::testing::Test {
protected:
    // Runs once for the suite. Two streams over the same bytes let dlib and the module each read
    // from the start. When the model is empty the ASSERT returns early, leaving predictor and fit
    // null, which the deletes in TearDownTestSuite accept.
    static void SetUpTestSuite() {
        model = new std::string(ModelBytes());
        ASSERT_FALSE(model->empty()) << kLandmarkModelPath << " cannot be read";
        std::istringstream forDlib(*model);
        std::istringstream forFit(*model);
        predictor = new dlib::shape_predictor;
        dlib::deserialize(*predictor, forDlib);
        fit = new LandmarkFit;
        fit->load(forFit);
    }
    static void TearDownTestSuite() {
        delete fit;
        delete predictor;
        delete model;
    }

    // Static because gtest makes a new fixture object for each test, while the loaded model is
    // shared.
    static std::string* model;
    static dlib::shape_predictor* predictor;
    static LandmarkFit* fit;
};
std::string* LandmarkFitTest::model = nullptr;
dlib::shape_predictor* LandmarkFitTest::predictor = nullptr;
LandmarkFit* LandmarkFitTest::fit = nullptr;

TEST_F(LandmarkFitTest, SamePointsAsDlibInEveryBox) {
    ASSERT_EQ(fit->parts(), predictor->num_parts());
    const facetest::Composer composer(QStringLiteral(SITBACK_FACE_TEST_DATA));
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    struct Case {
        double s;
        int width;
        Background room;
    };
    const Case cases[] = {
        {1.0, 320, Background::Shelf},    {0.65, 640, Background::GreyWall},
        {1.5, 320, Background::Shelf},    {2.5, 320, Background::GreyWall},
        {0.8, 640, Background::Blotches},
    };
    int fitted = 0;
    // Raised before each frame, so no two frames share a seed and a rerun composes the same ones.
    unsigned seed = 500;
    for (const Case& c : cases) {
        for (const facetest::Portrait& portrait : facetest::Portraits()) {
            const auto image =
                ImageOf(composer.frame(portrait, c.s, c.room, Light::Neutral, ++seed), c.width);
            std::vector<dlib::rectangle> boxes = detector(image);
            // The module also fits in boxes of its own: drawn around the
            // eyes, smaller and larger, and reaching over the picture's edge.
            const std::vector<dlib::rectangle> found = boxes;
            // Walks the copy, since push_back may reallocate boxes and invalidate iterators into
            // it.
            for (const dlib::rectangle& box : found) {
                boxes.push_back(dlib::shrink_rect(box, 5));
                boxes.push_back(dlib::grow_rect(box, 12));
                // Puts the left edge at minus half the width: a box with left 100 and width 80
                // moves by -140 to left -40, half outside the picture.
                boxes.push_back(dlib::translate_rect(box, -box.left() - box.width() / 2, 7));
            }
            for (const dlib::rectangle& box : boxes) {
                const dlib::full_object_detection expected = (*predictor)(image, box);
                const dlib::full_object_detection got = (*fit)(image, box);
                ASSERT_EQ(got.num_parts(), expected.num_parts());
                for (unsigned long i = 0; i < expected.num_parts(); ++i) {
                    // Exact equality, without tolerance: dlib's parts are whole-pixel points.
                    ASSERT_EQ(got.part(i), expected.part(i))
                        << portrait.file << " s = " << c.s << " at " << c.width << ", point " << i;
                }
                ++fitted;
            }
        }
    }
    // Without this the test would pass if the detector found nothing. A found face gives four
    // boxes, so at least 26 are needed (104 fits).
    EXPECT_GT(fitted, 100);
}

TEST_F(LandmarkFitTest, RefusesADamagedModel) {
    // Cut short, or of another version (the first thing written).
    std::ostringstream first, other;
    dlib::serialize(1, first);
    dlib::serialize(2, other);
    // Searching backwards from position 0 can match only at the start, so this proves the model
    // begins with a serialized 1 before that prefix is swapped for a 2.
    ASSERT_EQ(model->rfind(first.str(), 0), 0U);
    const std::string otherVersion = other.str() + model->substr(first.str().size());
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", std::string()},
        {"cut short in its trees", model->substr(0, model->size() / 3)},
        {"cut short in its pixel lists", model->substr(0, model->size() - 100)},
        {"another version", otherVersion},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        LandmarkFit damaged;
        EXPECT_THROW(damaged.load(in), dlib::serialization_error) << c.what;
    }
}

}  // namespace
}  // namespace face
