// The loadable face module: dlib's HOG frontal face detector and the
// 68-point landmark model behind the C interface of face_module_api.h.
// Every exception stops at this boundary and becomes an error text.
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <new>
#include <string>

#include "face/face_module_api.h"

struct SitbackFaceDetector {
    dlib::frontal_face_detector detector;
    dlib::shape_predictor landmarks;
    dlib::array2d<dlib::rgb_pixel> picture;  // reused between detections
};

namespace {

constexpr unsigned long kLandmarkCount = 68;
// HOG's box around a frontal face, measured on the test portraits: about
// 2.4 eye distances wide, its centre half an eye distance below the eyes.
constexpr double kBoxPerEyeDistance = 2.4;
constexpr double kBoxDrop = 0.5;
// One fit more in that box: on the test portraits it takes the largest
// distance error after calibration from 9 % to under 4 %; a second one
// gains a few tenths of a percent for another 4 ms.
constexpr int kRefinements = 1;

// Means of landmarks 36-41 and 42-47.
void eyeCentres(const dlib::full_object_detection& shape, dlib::dpoint& left, dlib::dpoint& right) {
    left = right = dlib::dpoint(0, 0);
    for (unsigned long i = 36; i < 42; ++i) left += shape.part(i);
    for (unsigned long i = 42; i < 48; ++i) right += shape.part(i);
    left /= 6.0;
    right /= 6.0;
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
            dlib::deserialize(made->landmarks, in);
            if (made->landmarks.num_parts() != kLandmarkCount) {
                setError(error, error_size,
                         "the face landmark model " + path + " is not the 68-point model (it has " +
                             std::to_string(made->landmarks.num_parts()) + " points)");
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

__attribute__((visibility("default"))) int sitback_face_detect(SitbackFaceDetector* detector,
                                                               const SitbackFacePicture* picture,
                                                               SitbackFaceFound* result,
                                                               char* error, size_t error_size) {
    if (detector == nullptr || picture == nullptr || result == nullptr ||
        picture->data == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->bytes_per_row < 3 * static_cast<ptrdiff_t>(picture->width)) {
        setError(error, error_size, "face detection was given no usable picture");
        return 0;
    }
    try {
        *result = SitbackFaceFound{};
        auto& image = detector->picture;
        image.set_size(picture->height, picture->width);
        for (int y = 0; y < picture->height; ++y) {
            const unsigned char* in = picture->data + y * picture->bytes_per_row;
            for (int x = 0; x < picture->width; ++x, in += 3) {
                image[y][x] = dlib::rgb_pixel(in[0], in[1], in[2]);
            }
        }
        const std::vector<dlib::rectangle> faces = detector->detector(image);
        if (faces.empty()) return 1;
        const dlib::rectangle largest = *std::max_element(
            faces.begin(), faces.end(),
            [](const dlib::rectangle& a, const dlib::rectangle& b) { return a.area() < b.area(); });
        dlib::dpoint left, right;
        eyeCentres(detector->landmarks(image, largest), left, right);
        // HOG's boxes come in steps of a fifth in size, and the landmark
        // fit leans on the box it is given: the same face at two sizes can
        // get eye centres a few percent apart. Fitting again in a box drawn
        // around the eyes found makes the box follow the face's size
        // smoothly.
        for (int pass = 0; pass < kRefinements; ++pass) {
            const double eyes = dlib::length(right - left);
            const dlib::dpoint centre = (left + right) / 2.0 + dlib::dpoint(0, kBoxDrop * eyes);
            const double half = kBoxPerEyeDistance * eyes / 2.0;
            const dlib::rectangle box(
                std::lround(centre.x() - half), std::lround(centre.y() - half),
                std::lround(centre.x() + half), std::lround(centre.y() + half));
            eyeCentres(detector->landmarks(image, box), left, right);
        }
        result->found = 1;
        result->box_left = largest.left();
        result->box_top = largest.top();
        result->box_width = largest.width();
        result->box_height = largest.height();
        result->left_eye_x = left.x();
        result->left_eye_y = left.y();
        result->right_eye_x = right.x();
        result->right_eye_y = right.y();
        result->eye_distance = dlib::length(right - left);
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
