#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The C interface between the program and its loadable face module
// (sitback-face), the one part that links dlib. Plain C types only, so that
// no C++ object or exception crosses the boundary.

#include <stddef.h>

extern "C" {

// Raised whenever a function below, or a structure it takes, changes; the
// program refuses a module of any other version.
#define SITBACK_FACE_API_VERSION 4

// A picture in memory, 3 bytes a pixel in the order red, green, blue, row 0
// at the top; a row starts every bytes_per_row bytes (at least 3 * width).
struct SitbackFacePicture {
    const unsigned char* data;
    int width;
    int height;
    ptrdiff_t bytes_per_row;
};

#define SITBACK_FACE_LANDMARKS 68
#define SITBACK_FACE_MOST_FACES 4

// One face found, in the coordinates of the picture given (parts of it may
// lie outside the picture when it was found inside a border).
struct SitbackFaceFound {
    double box_left, box_top, box_width, box_height;
    // Means of landmarks 36-41 and 42-47 (the eyes on the picture's left
    // and right side).
    double left_eye_x, left_eye_y;
    double right_eye_x, right_eye_y;
    double eye_distance;
    // The 68 landmarks of the iBUG 300-W layout.
    double landmark_x[SITBACK_FACE_LANDMARKS];
    double landmark_y[SITBACK_FACE_LANDMARKS];
    // How far the eye line tilted, clockwise on screen, in degrees; beyond
    // 5 the landmarks were fitted again on the face turned level.
    double roll_degrees;
};

struct SitbackFaceDetection {
    int count;  // faces found, at most SITBACK_FACE_MOST_FACES, largest first
    // 0: found in the picture itself; 150 or 200: found only in it placed
    // inside a grey border 1.5 or 2 times its size (a face too large for it).
    int border_percent;
    struct SitbackFaceFound faces[SITBACK_FACE_MOST_FACES];
};

// Flags of a detection: when the picture itself shows no face, look again
// inside a grey border 1.5 then 2 times its size.
#define SITBACK_FACE_LOOK_IN_BORDER 1

// A detection of faces of a size range: HOG's picture pyramid scanned only
// on the levels whose faces have boxes from `smallest_box` to `largest_box`
// pixels wide (in the picture's; 0: no bound), the faces of those levels as
// the whole pyramid finds them.
struct SitbackFaceLimit {
    int smallest_box;
    int largest_box;
};

typedef struct SitbackFaceDetector SitbackFaceDetector;

// Returns SITBACK_FACE_API_VERSION as the module was built.
typedef int (*SitbackFaceApiVersionFn)(void);
// Loads the landmark model from model_path (a second or so) and makes a
// detector. On failure returns null with the reason in error (a text of at
// most error_size bytes, terminated).
typedef SitbackFaceDetector* (*SitbackFaceCreateFn)(const char* model_path, char* error,
                                                    size_t error_size);
// Finds the faces of the picture, of the sizes `limit` gives (null: any
// size). Returns 1 with *result filled in (result->count may be 0), or 0
// with the reason in error. One detector is used by one thread at a time.
typedef int (*SitbackFaceDetectFn)(SitbackFaceDetector* detector,
                                   const struct SitbackFacePicture* picture, int flags,
                                   const struct SitbackFaceLimit* limit,
                                   struct SitbackFaceDetection* result, char* error,
                                   size_t error_size);
typedef void (*SitbackFaceDestroyFn)(SitbackFaceDetector* detector);

}  // extern "C"

// The exported names of the functions above.
#define SITBACK_FACE_API_VERSION_NAME "sitback_face_api_version"
#define SITBACK_FACE_CREATE_NAME "sitback_face_create"
#define SITBACK_FACE_DETECT_NAME "sitback_face_detect"
#define SITBACK_FACE_DESTROY_NAME "sitback_face_destroy"
