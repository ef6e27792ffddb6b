// The loadable face module: dlib's HOG frontal face detector and the
// 68-point landmark model (landmark_fit.h) behind the C interface of
// face_module_api.h; the face levelled before its last fit, a second look
// inside a grey border, faces of a size range looked for in part of HOG's
// pyramid (hog_levels.h).
// Every exception stops at this boundary and becomes an error text.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "face/module/face_module_api.h"
#include "face/module/hog_levels.h"
#include "face/module/landmark_fit.h"

struct SitbackFaceDetector {
    dlib::frontal_face_detector detector;
    face::HogLevels someLevels;
    face::LandmarkFit landmarks;
    // Reused between detections.
    dlib::array2d<dlib::rgb_pixel> picture;
    dlib::array2d<dlib::rgb_pixel> bordered;
    dlib::array2d<dlib::rgb_pixel> shrunk;
    dlib::array2d<dlib::rgb_pixel> level;
};

namespace {

using Image = dlib::array2d<dlib::rgb_pixel>;

constexpr unsigned long kLandmarkCount = SITBACK_FACE_LANDMARKS;
// HOG's box around a frontal face, measured on the test portraits: about
// 2.4 eye distances wide, its centre half an eye distance below the eyes.
constexpr double kBoxPerEyeDistance = 2.4;
constexpr double kBoxDrop = 0.5;
// One fit more in that box: on the test portraits it takes the largest
// distance error after calibration from 9 % to under 4 %; a second one
// gains a few tenths of a percent for another 4 ms.
constexpr int kRefinements = 1;
// Beyond this tilt of the eye line the model, trained on upright faces,
// places the points of a rolled head unevenly: the face is turned level and
// fitted again.
constexpr double kLevelAboveDegrees = 5.0;
// The borders looked in when the picture itself shows no face: a face
// larger than the picture fits inside them.
constexpr double kBorders[] = {1.5, 2.0};
const dlib::rgb_pixel kBorderGrey(128, 128, 128);

constexpr double kPi = 3.14159265358979323846;

// Means of landmarks 36-41 and 42-47.
template <typename Points>
void eyeCentres(const Points& points, dlib::dpoint& left, dlib::dpoint& right) {
    left = right = dlib::dpoint(0, 0);
    for (unsigned long i = 36; i < 42; ++i) left += points[i];
    for (unsigned long i = 42; i < 48; ++i) right += points[i];
    left /= 6.0;
    right /= 6.0;
}

using Points = std::array<dlib::dpoint, kLandmarkCount>;

Points pointsOf(const dlib::full_object_detection& shape) {
    Points points;
    for (unsigned long i = 0; i < kLandmarkCount; ++i) points[i] = shape.part(i);
    return points;
}

double pointDistance(const Points& points, unsigned long a, unsigned long b) {
    return dlib::length(points[a] - points[b]);
}

// A face's size in eye distances of a frontal one, two ways:
//   across: the median of its eye distance, its mouth's width and its
//           outline's width at three heights, each over its share of the
//           eye distance on frontal faces (the shares the program measures
//           faces by, face_size.cpp);
//   down:   eyes to mouth (the mouth landmarks' mean) over 1.07, its share
//           on frontal faces.
struct FitSize {
    double across = 0;
    double down = 0;
};

FitSize fitSize(const Points& points) {
    dlib::dpoint left, right;
    eyeCentres(points, left, right);
    std::array<double, 5> sizes{dlib::length(right - left), pointDistance(points, 48, 54) / 0.993,
                                pointDistance(points, 2, 14) / 2.285,
                                pointDistance(points, 1, 15) / 2.322,
                                pointDistance(points, 4, 12) / 1.979};
    std::nth_element(sizes.begin(), sizes.begin() + 2, sizes.end());
    dlib::dpoint mouth(0, 0);
    for (unsigned long i = 48; i < 60; ++i) mouth += points[i];
    mouth /= 12.0;
    return {sizes[2], dlib::length(mouth - (left + right) / 2.0) / 1.07};
}

// A face still this much taller than wide after a fit in a box of its
// width is narrow for being turned (or a narrow face): its box is its
// height's.
constexpr double kTallerThanWide = 1.2;

// The box drawn around eyes found, for a face of `size` (in eye
// distances): where HOG would put it were it frontal.
dlib::rectangle boxAroundEyes(const dlib::dpoint& left, const dlib::dpoint& right, double size) {
    const dlib::dpoint centre = (left + right) / 2.0 + dlib::dpoint(0, kBoxDrop * size);
    const double half = kBoxPerEyeDistance * size / 2.0;
    return {std::lround(centre.x() - half), std::lround(centre.y() - half),
            std::lround(centre.x() + half), std::lround(centre.y() + half)};
}

double tiltDegrees(const dlib::dpoint& left, const dlib::dpoint& right) {
    return std::atan2(right.y() - left.y(), right.x() - left.x()) * 180.0 / kPi;
}

// The landmarks fitted once more on the face turned level: a chip of the
// picture in which the eyes lie on one row, the same distance apart.
Points fitLevelled(SitbackFaceDetector& detector, const Image& image, const dlib::dpoint& left,
                   const dlib::dpoint& right, double size) {
    const double eyes = dlib::length(right - left);
    const auto side = static_cast<unsigned long>(std::ceil(2 * kBoxPerEyeDistance * size));
    const double middle = static_cast<double>(side) / 2.0;
    const std::vector<dlib::dpoint> inChip{{middle - eyes / 2, middle - kBoxDrop * size},
                                           {middle + eyes / 2, middle - kBoxDrop * size}};
    const std::vector<dlib::dpoint> inImage{left, right};
    const dlib::chip_details chip(inChip, inImage, dlib::chip_dims(side, side));
    dlib::extract_image_chip(image, chip, detector.level);
    const dlib::point_transform_affine back = dlib::inv(dlib::get_mapping_to_chip(chip));
    Points points =
        pointsOf(detector.landmarks(detector.level, boxAroundEyes(inChip[0], inChip[1], size)));
    for (dlib::dpoint& p : points) p = back(p);
    return points;
}

// The landmarks of the face in `box`, and the tilt of its eye line.
Points fitFace(SitbackFaceDetector& detector, const Image& image, const dlib::rectangle& box,
               double& rollDegrees) {
    Points points = pointsOf(detector.landmarks(image, box));
    dlib::dpoint left, right;
    eyeCentres(points, left, right);
    rollDegrees = tiltDegrees(left, right);
    if (std::abs(rollDegrees) > kLevelAboveDegrees) {
        const FitSize size = fitSize(points);
        return fitLevelled(detector, image, left, right, std::max(size.across, size.down));
    }
    // HOG's boxes come in steps of a fifth in size, and the landmark
    // fit leans on the box it is given: the same face at two sizes can
    // get eye centres a few percent apart, and a face looking down, in a
    // box a step too large, is fitted a third too tall. Fitting again in a
    // box drawn around the eyes found, of the face's width (which neither
    // looking down nor a box too tall changes much), makes the box follow
    // the face's size. A face still far taller than wide then is turned
    // aside (its eyes closer, its mouth as far below them): fitted once
    // more in a box of its height.
    for (int pass = 0; pass < kRefinements; ++pass) {
        points =
            pointsOf(detector.landmarks(image, boxAroundEyes(left, right, fitSize(points).across)));
        eyeCentres(points, left, right);
    }
    if (const FitSize size = fitSize(points); size.down > kTallerThanWide * size.across) {
        points = pointsOf(detector.landmarks(image, boxAroundEyes(left, right, size.down)));
    }
    return points;
}

// The picture shrunk by `factor` into the middle of a grey picture of its
// own size; returns the offset of the shrunk picture's corner.
dlib::dpoint placeInBorder(SitbackFaceDetector& detector, double factor) {
    const Image& picture = detector.picture;
    const long rows = std::max(1L, std::lround(static_cast<double>(picture.nr()) / factor));
    const long cols = std::max(1L, std::lround(static_cast<double>(picture.nc()) / factor));
    detector.shrunk.set_size(rows, cols);
    dlib::resize_image(picture, detector.shrunk);
    detector.bordered.set_size(picture.nr(), picture.nc());
    dlib::assign_all_pixels(detector.bordered, kBorderGrey);
    const long top = (picture.nr() - rows) / 2;
    const long left = (picture.nc() - cols) / 2;
    for (long y = 0; y < rows; ++y) {
        for (long x = 0; x < cols; ++x)
            detector.bordered[top + y][left + x] = detector.shrunk[y][x];
    }
    return {static_cast<double>(left), static_cast<double>(top)};
}

void setError(char* error, size_t size, const std::string& text) {
    if (error == nullptr || size == 0) return;
    std::snprintf(error, size, "%s", text.c_str());
}

// The reason an exception gives, as the end of a sentence.
std::string reasonOf(const std::exception& e) {
    std::string what = e.what();
    // dlib's texts run over several lines and end in blank ones.
    std::replace(what.begin(), what.end(), '\n', ' ');
    while (!what.empty() && what.back() == ' ') what.pop_back();
    return what.empty() ? std::string("unknown error") : what;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int sitback_face_api_version(void) {
    return SITBACK_FACE_API_VERSION;
}

__attribute__((visibility("default"))) SitbackFaceDetector* sitback_face_create(
    const char* model_path, char* error, size_t error_size) {
    const std::string path = model_path ? model_path : "";
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            setError(error, error_size, "the face landmark model " + path + " cannot be read");
            return nullptr;
        }
        auto* made = new SitbackFaceDetector;
        try {
            made->detector = dlib::get_frontal_face_detector();
            made->landmarks.load(in);
            if (made->landmarks.parts() != kLandmarkCount) {
                setError(error, error_size,
                         "the face landmark model " + path + " is not the 68-point model (it has " +
                             std::to_string(made->landmarks.parts()) + " points)");
                delete made;
                return nullptr;
            }
        } catch (...) {
            delete made;
            throw;
        }
        return made;
    } catch (const std::bad_alloc&) {
        setError(error, error_size, "out of memory loading the face landmark model " + path);
    } catch (const std::exception& e) {
        setError(error, error_size,
                 "the face landmark model " + path + " is damaged (" + reasonOf(e) + ")");
    } catch (...) {
        setError(error, error_size, "the face landmark model " + path + " is damaged");
    }
    return nullptr;
}

__attribute__((visibility("default"))) int sitback_face_detect(
    SitbackFaceDetector* detector, const SitbackFacePicture* picture, int flags,
    const SitbackFaceLimit* limit, SitbackFaceDetection* result, char* error, size_t error_size) {
    if (detector == nullptr || picture == nullptr || result == nullptr ||
        picture->data == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->bytes_per_row < 3 * static_cast<ptrdiff_t>(picture->width)) {
        setError(error, error_size, "face detection was given no usable picture");
        return 0;
    }
    try {
        *result = SitbackFaceDetection{};
        auto& image = detector->picture;
        image.set_size(picture->height, picture->width);
        for (int y = 0; y < picture->height; ++y) {
            const unsigned char* in = picture->data + y * picture->bytes_per_row;
            for (int x = 0; x < picture->width; ++x, in += 3) {
                image[y][x] = dlib::rgb_pixel(in[0], in[1], in[2]);
            }
        }
        // Where the faces were found, and how that maps to the picture:
        // picture point = (point - offset) * factor.
        const Image* lookedAt = &image;
        dlib::dpoint offset(0, 0);
        double factor = 1.0;
        std::vector<dlib::rectangle> faces;
        if (limit != nullptr && (limit->smallest_box > 0 || limit->largest_box > 0)) {
            faces = detector->someLevels(
                detector->detector, image,
                face::HogLevels::levelsFor(detector->detector, limit->smallest_box,
                                           limit->largest_box));
        } else {
            faces = detector->detector(image);
        }
        if (faces.empty() && (flags & SITBACK_FACE_LOOK_IN_BORDER) != 0) {
            for (double border : kBorders) {
                offset = placeInBorder(*detector, border);
                faces = detector->detector(detector->bordered);
                if (faces.empty()) continue;
                lookedAt = &detector->bordered;
                factor = border;
                result->border_percent = static_cast<int>(std::lround(border * 100));
                break;
            }
        }
        std::sort(
            faces.begin(), faces.end(),
            [](const dlib::rectangle& a, const dlib::rectangle& b) { return a.area() > b.area(); });
        if (faces.size() > SITBACK_FACE_MOST_FACES) faces.resize(SITBACK_FACE_MOST_FACES);
        const auto toPicture = [&](const dlib::dpoint& p) { return (p - offset) * factor; };
        for (const dlib::rectangle& box : faces) {
            SitbackFaceFound& out = result->faces[result->count++];
            double roll = 0;
            Points points = fitFace(*detector, *lookedAt, box, roll);
            for (dlib::dpoint& p : points) p = toPicture(p);
            dlib::dpoint left, right;
            eyeCentres(points, left, right);
            const dlib::dpoint corner = toPicture(dlib::dpoint(box.left(), box.top()));
            out.box_left = corner.x();
            out.box_top = corner.y();
            out.box_width = static_cast<double>(box.width()) * factor;
            out.box_height = static_cast<double>(box.height()) * factor;
            out.left_eye_x = left.x();
            out.left_eye_y = left.y();
            out.right_eye_x = right.x();
            out.right_eye_y = right.y();
            out.eye_distance = dlib::length(right - left);
            for (unsigned long i = 0; i < kLandmarkCount; ++i) {
                out.landmark_x[i] = points[i].x();
                out.landmark_y[i] = points[i].y();
            }
            out.roll_degrees = roll;
        }
        return 1;
    } catch (const std::exception& e) {
        setError(error, error_size, "face detection failed: " + reasonOf(e));
    } catch (...) {
        setError(error, error_size, "face detection failed");
    }
    return 0;
}

__attribute__((visibility("default"))) void sitback_face_destroy(SitbackFaceDetector* detector) {
    delete detector;
}

}  // extern "C"
