// The real face module on composed frames: every portrait found at the
// distances that matter, no face in empty rooms, the distance after
// calibration; a missing, foreign or damaged module or model told in words.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "composer.h"
#include "face/detection_pace.h"
#include "face/face_module_loader.h"

namespace face {
namespace {

using facetest::Background;
using facetest::Composer;
using facetest::Light;

const QStringList kBuildDirs{QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};

// A load's or a detector's problem in English; empty for none.
QString words(const std::optional<face::Problem>& problem) {
    return problem ? face::inEnglish(*problem) : QString();
}

// One detector serves all tests of the suite, so no test may delete or replace it; the composer is
// made anew for each test.
class FaceDetectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FaceModule::Loaded loaded = FaceModule::load(kBuildDirs);
        ASSERT_TRUE(loaded.module) << words(loaded.error).toStdString();
        FaceModule::Made made = loaded.module->makeDetector();
        ASSERT_TRUE(made.detector) << words(made.error).toStdString();
        // The static pointer owns the detector from here until TearDownTestSuite deletes it.
        // `loaded` goes out of scope at the end of this function, so the detector has to stay
        // usable without it.
        detector = std::move(made.detector).release();
    }
    static void TearDownTestSuite() {
        delete detector;
        detector = nullptr;
    }
    // Detects on the frame scaled to `width` and gives the eyes back in the frame's own pixels, so
    // that results at different widths compare directly. The box and the landmarks stay in the
    // scaled picture's pixels.
    static std::optional<FoundFace> Detect(const QImage& frame, int width) {
        const QImage picture =
            width == frame.width() ? frame : frame.scaledToWidth(width, Qt::SmoothTransformation);
        const FaceDetector::Detection detection = detector->detect(picture);
        // An error fails the test here; otherwise it would pass for "no face", which some tests
        // expect.
        EXPECT_TRUE(detection.error.isEmpty()) << detection.error.toStdString();
        if (!detection.face) return std::nullopt;
        // A frame 640 wide searched at 320 has scale 2: eyes 40 px apart there are 80 px apart in
        // the frame.
        const double scale = static_cast<double>(frame.width()) / width;
        FoundFace face = *detection.face;
        face.leftEye *= scale;
        face.rightEye *= scale;
        face.eyeDistance *= scale;
        return face;
    }

    static FaceDetector* detector;
    Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA)};
};
FaceDetector* FaceDetectorTest::detector = nullptr;

TEST_F(FaceDetectorTest, EveryPortraitFoundAtTheDistancesThatMatter) {
    int n = 0;
    for (const facetest::Portrait& portrait : facetest::Portraits()) {
        for (double s : {0.65, 0.8, 1.0, 1.25, 1.5}) {
            for (Light light : {Light::Neutral, Light::Warm}) {
                // `n` picks the room before the call below raises it and uses it as the seed, so
                // each frame takes the next room in turn and has a seed of its own.
                const Background background =
                    facetest::Backgrounds()[n % facetest::Backgrounds().size()];
                const QImage frame = composer.frame(portrait, s, background, light, ++n);
                const char* where = facetest::BackgroundName(background);
                // At 640 wide always; at 320 wide, the worker's usual size,
                // where the eyes are at least 27 px apart.
                for (int width : {640, 320}) {
                    // At s = 0.65 the eyes are 83 * 0.65 / 2 = 26.98 px apart at 320 wide, just
                    // under the bound; at 0.8 they are 33.2 px apart.
                    if (width == 320 && s < 0.8) continue;
                    const std::optional<FoundFace> face = Detect(frame, width);
                    ASSERT_TRUE(face)
                        << portrait.file << " s " << s << " " << facetest::LightName(light)
                        << " on " << where << " at " << width;
                    // Found where it was put.
                    const QPointF mid = (face->leftEye + face->rightEye) / 2;
                    // The tolerance is a fifth of the eye distance drawn, so it grows with the
                    // face: 10.8 px at s = 0.65, 24.9 px at 1.5.
                    EXPECT_LT(QLineF(mid, facetest::kEyeCentre).length(), 0.2 * 83 * s)
                        << portrait.file << " s " << s;
                    // The measured distance may be 15 percent off, since portraits differ before
                    // any calibration: at s = 1 it may be 70.55 to 95.45 px. The stricter bound is
                    // in the test after calibration.
                    EXPECT_NEAR(face->eyeDistance / (83 * s), 1.0, 0.15)
                        << portrait.file << " s " << s;
                }
            }
        }
    }
}

// Faces of a size range: those of the whole search, the same to the last
// landmark, when the range holds them; none of a size outside it.
TEST_F(FaceDetectorTest, FacesOfASizeRangeAreThoseOfTheWholeSearch) {
    struct Case {
        double s;
        int width;
        Background room;
    };
    const Case cases[] = {{0.8, 320, Background::Shelf},     {1.0, 320, Background::GreyWall},
                          {1.5, 320, Background::Blotches},  {2.5, 320, Background::Shelf},
                          {0.65, 640, Background::GreyWall}, {1.0, 640, Background::WoodTable}};
    unsigned seed = 300;
    for (const Case& c : cases) {
        for (const facetest::Portrait& portrait : facetest::Portraits()) {
            const QImage picture = composer.frame(portrait, c.s, c.room, Light::Neutral, ++seed)
                                       .scaledToWidth(c.width, Qt::SmoothTransformation);
            // The search without a range is the yardstick: the results below are compared with
            // this one, on the same picture.
            const FaceDetector::Detection whole = detector->detect(picture);
            ASSERT_TRUE(whole.face) << portrait.file << " s " << c.s << " at " << c.width;
            const double box = whole.face->box.width();
            for (double growth : {1.0, 1.25, 2.0}) {
                // The lower end is cut down and the upper end rounded up, so the range holds the
                // face's own width even at growth 1. For a box 100 wide, growth 1.25 gives 80 to
                // 125.
                const FaceDetector::Detection ranged = detector->detect(
                    picture, FaceDetector::Look::Picture,
                    {static_cast<int>(box / growth), static_cast<int>(std::ceil(box * growth))});
                ASSERT_TRUE(ranged.face) << portrait.file << " s " << c.s << " at " << c.width;
                EXPECT_EQ(ranged.face->box, whole.face->box) << portrait.file << " s " << c.s;
                EXPECT_EQ(ranged.face->landmarks, whole.face->landmarks)
                    << portrait.file << " s " << c.s << " at " << c.width;
            }
            // Every level: the whole search's faces, all of them.
            const FaceDetector::Detection all =
                detector->detect(picture, FaceDetector::Look::Picture, {1, 100000});
            // The sizes must agree before the loop indexes both lists with one `i`; the loop also
            // requires the same order.
            ASSERT_EQ(all.faces.size(), whole.faces.size()) << portrait.file << " s " << c.s;
            for (std::size_t i = 0; i < all.faces.size(); ++i) {
                EXPECT_EQ(all.faces[i].box, whole.faces[i].box) << portrait.file << " s " << c.s;
            }
            // Too small a range for this face, or too large: not found at
            // its size (at most as a box of another size the whole search
            // let this one cover).
            for (const BoxWidths range : {BoxWidths{0, static_cast<int>(box / 1.6)},
                                          BoxWidths{static_cast<int>(box * 1.6), 0}}) {
                for (const FoundFace& face :
                     detector->detect(picture, FaceDetector::Look::Picture, range).faces) {
                    EXPECT_NE(face.box, whole.face->box) << portrait.file << " s " << c.s;
                }
            }
        }
    }
}

TEST_F(FaceDetectorTest, NoFaceInEmptyRooms) {
    unsigned seed = 0;
    for (Background background : facetest::Backgrounds()) {
        for (Light light : facetest::Lights()) {
            // Each room is drawn once and searched at both widths, so a false face at only one of
            // them comes from the scaling, not from another seed.
            const QImage frame = composer.emptyRoom(background, light, ++seed);
            for (int width : {640, 320}) {
                EXPECT_FALSE(Detect(frame, width)) << facetest::BackgroundName(background) << " "
                                                   << facetest::LightName(light) << " at " << width;
            }
        }
    }
}

// The eye distance as the worker measures it: the median of three
// detections, each at 320 wide unless the face is small there.
std::optional<double> MedianEyeDistance(
    const std::function<QImage(unsigned)>& frame, unsigned seed,
    const std::function<std::optional<FoundFace>(const QImage&, int)>& detect) {
    std::vector<double> found;
    for (unsigned i = 0; i < 3; ++i) {
        const QImage picture = frame(seed + i);
        std::optional<FoundFace> face = detect(picture, 320);
        // `detect` returns frame pixels, so dividing by the frame's width gives a share that does
        // not depend on the search width. The second search replaces the first result even when it
        // finds nothing: a small face seen at 320 but lost at 640 counts as not found.
        if (!face || face->eyeDistance / picture.width() < kSmallFaceShare) {
            face = detect(picture, 640);
        }
        if (face) found.push_back(face->eyeDistance);
    }
    // One detection in three is too few to trust, so the result is empty.
    if (found.size() < 2) return std::nullopt;
    std::sort(found.begin(), found.end());
    // Two values give their mean, three the middle one: 80 and 90 give 85; 80, 83 and 90 give 83,
    // so one outlier does not move the result far.
    return found.size() == 2 ? (found[0] + found[1]) / 2 : found[1];
}

TEST_F(FaceDetectorTest, DistanceWithinFivePercentAfterCalibration) {
    unsigned seed = 100;
    double worst = 0;
    for (const facetest::Portrait& portrait : facetest::Portraits()) {
        const std::optional<double> reference = MedianEyeDistance(
            [&](unsigned i) {
                return composer.frame(portrait, 1.0, Background::WoodTable, Light::Neutral, i);
            },
            seed += 10, Detect);
        // A measurement uses three seeds in a row, such as 110 to 112; steps of 10 keep the frames
        // of different measurements from sharing a seed.
        ASSERT_TRUE(reference) << portrait.file;
        for (double s : {0.65, 0.8, 1.25, 1.5}) {
            for (Light light : {Light::Neutral, Light::Warm}) {
                // Neither room is the one calibrated in, so the distance has to hold against
                // another background too.
                const Background background = s < 1 ? Background::Shelf : Background::GreyWall;
                const std::optional<double> eyeDistance = MedianEyeDistance(
                    [&](unsigned i) { return composer.frame(portrait, s, background, light, i); },
                    seed += 10, Detect);
                ASSERT_TRUE(eyeDistance) << portrait.file << " s " << s;
                // r = calibrated / current eye distance, 1/s when exact.
                worst = std::max(worst, std::abs(*reference / *eyeDistance * s - 1.0));
                // With s = 1.25 and exact distances of 83 and 103.75 px, r is 0.8, and r * s is 1.
                // What is left over is the relative error, so one tolerance fits every s.
                EXPECT_NEAR(*reference / *eyeDistance * s, 1.0, 0.05)
                    << portrait.file << " s " << s << " " << facetest::LightName(light);
            }
        }
    }
    std::printf("largest distance error: %.1f %%\n", worst * 100);
}

TEST_F(FaceDetectorTest, RowsWithPaddingAndOddPictures) {
    const QImage frame =
        composer.frame(facetest::Portraits()[0], 1.0, Background::GreyWall, Light::Neutral, 7);
    // The same picture in a buffer whose rows are padded by 100 bytes.
    const int stride = frame.bytesPerLine() + 100;
    // The padding is filled with a value other than zero, so a reader that ignores the stride
    // would take it for pixels and see a skewed picture.
    std::vector<uchar> padded(static_cast<std::size_t>(stride) * frame.height(), 0xAB);
    for (int y = 0; y < frame.height(); ++y) {
        std::copy_n(frame.constScanLine(y), frame.width() * 3, padded.data() + y * stride);
    }
    // This QImage uses the buffer without copying it: `padded` must outlive `wrapped` and must not
    // be resized while it is in use.
    const QImage wrapped(padded.data(), frame.width(), frame.height(), stride,
                         QImage::Format_RGB888);
    const auto plain = detector->detect(frame);
    const auto fromPadded = detector->detect(wrapped);
    ASSERT_TRUE(plain.face && fromPadded.face);
    EXPECT_DOUBLE_EQ(plain.face->eyeDistance, fromPadded.face->eyeDistance);

    QImage tiny(1, 1, QImage::Format_RGB888);
    tiny.fill(Qt::black);
    // A picture too small for a face is an ordinary "no face"; a null picture, below, is an error.
    EXPECT_FALSE(detector->detect(tiny).face);
    EXPECT_FALSE(detector->detect(QImage()).error.isEmpty());
}

TEST(FaceModuleLoad, MissingForeignOrOtherVersionModulesAreTold) {
    QTemporaryDir empty;
    EXPECT_FALSE(FaceModule::isPresent({empty.path()}));
    FaceModule::Loaded missing = FaceModule::load({empty.path()});
    EXPECT_FALSE(missing.module);
    EXPECT_TRUE(words(missing.error).contains(QStringLiteral("not installed")));
    EXPECT_TRUE(words(missing.error).contains(QStringLiteral("apt install sitback-face")))
        << words(missing.error).toStdString();

    QTemporaryDir foreign;
    QFile text(foreign.filePath(QStringLiteral("sitback-face.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a shared library\n");
    // Closing writes the buffered text out, so that the load below reads the whole file.
    text.close();
    // Presence depends on the file's name alone; only load() finds out that the contents are no
    // library.
    EXPECT_TRUE(FaceModule::isPresent({foreign.path()}));
    FaceModule::Loaded notLoadable = FaceModule::load({foreign.path()});
    EXPECT_FALSE(notLoadable.module);
    EXPECT_TRUE(words(notLoadable.error).contains(QStringLiteral("cannot be loaded")))
        << words(notLoadable.error).toStdString();

    FaceModule::Loaded other = FaceModule::load({QStringLiteral(SITBACK_FACE_OTHER_VERSION_DIR)});
    EXPECT_FALSE(other.module);
    EXPECT_TRUE(words(other.error)
                    .contains(QStringLiteral("is version 999, this sitback needs version %1")
                                  .arg(SITBACK_FACE_API_VERSION)))
        << words(other.error).toStdString();

    // The first folder that holds it wins.
    FaceModule::Loaded found = FaceModule::load({empty.path(), kBuildDirs[0]});
    ASSERT_TRUE(found.module) << words(found.error).toStdString();
    EXPECT_EQ(found.module->path(), QDir(kBuildDirs[0]).filePath(moduleFileNames().first()));
    // Where the processor has the vector units, their build, beside the
    // plain one; the plain one alone is taken anywhere.
    EXPECT_EQ(moduleFileNames().first(),
              QLatin1String(hasVectorUnits() ? kVectorModuleFileName : kModuleFileName));
    QTemporaryDir plain;
    ASSERT_TRUE(QFile::copy(QDir(kBuildDirs[0]).filePath(QLatin1String(kModuleFileName)),
                            plain.filePath(QLatin1String(kModuleFileName))));
    // This folder lacks the vector build, so where that name comes first, load() has to go on to
    // the plain one.
    FaceModule::Loaded plainFound = FaceModule::load({plain.path()});
    ASSERT_TRUE(plainFound.module) << words(plainFound.error).toStdString();
    EXPECT_TRUE(plainFound.module->makeDetector().detector);
}

TEST(FaceModuleLoad, MissingOrDamagedModelIsTold) {
    FaceModule::Loaded loaded = FaceModule::load(kBuildDirs);
    ASSERT_TRUE(loaded.module) << words(loaded.error).toStdString();
    QTemporaryDir dir;
    const auto make = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // `file` closes as it goes out of scope, so the bytes are on disk before the path is used.
        return file.fileName();
    };
    QFile model(QString::fromLatin1(kLandmarkModelPath));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    // Up to 4 MiB (4 << 20 = 4194304 bytes) from the start of the real model: it begins as a valid
    // file does and fails only where the data ends.
    const QByteArray head = model.read(4 << 20);

    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.dat")),
        make(QStringLiteral("empty.dat"), QByteArray()),
        make(QStringLiteral("text.dat"), QByteArray("this is no landmark model\n").repeated(100)),
        make(QStringLiteral("truncated.dat"), head),
        dir.path(),  // a folder
    };
    for (const QString& path : cases) {
        // The cases share one loaded module, so a failed makeDetector must leave it fit for the
        // next call.
        FaceModule::Made made = loaded.module->makeDetector(path);
        EXPECT_FALSE(made.detector) << path.toStdString();
        EXPECT_TRUE(words(made.error).contains(path)) << words(made.error).toStdString();
        EXPECT_TRUE(words(made.error).contains(QStringLiteral("libdlib-data")))
            << words(made.error).toStdString();
    }
}

}  // namespace
}  // namespace face
