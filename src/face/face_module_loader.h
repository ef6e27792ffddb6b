#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's side of the loadable face module: finding and loading it,
// and a detector made from it. No dlib here; the module brings it.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "face/face_module_variant.h"
#include "face/face_problem.h"
#include "face/module/face_module_api.h"

namespace face {

// The Debian package that installs the module (its file names:
// face_module_variant.h).
inline constexpr char kModulePackage[] = "sitback-face";
// Debian's libdlib-data installs the landmark model here.
inline constexpr char kLandmarkModelPath[] =
    "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

// Where the module is looked for, in order: beside the program (the build
// tree) and the install location (<libdir>/sitback). Never a path from the
// environment.
QStringList defaultModuleDirs();

// The module is not installed: the package to install is named.
Problem notInstalled();

class FaceModule;

// A face as the module found it, in the coordinates of the picture given.
struct FoundFace {
    QRectF box;
    QPointF leftEye;   // on the picture's left side
    QPointF rightEye;  // on the picture's right side
    double eyeDistance = 0;
    // The 68 landmarks (iBUG 300-W layout); parts of a face found inside a
    // border may lie outside the picture.
    std::array<QPointF, SITBACK_FACE_LANDMARKS> landmarks{};
    // The eye line's tilt, clockwise on screen, in degrees.
    double rollDegrees = 0;

    // Every coordinate multiplied by `scale` (to another picture size).
    FoundFace scaled(double scale) const;
};

// The widths of the face boxes a detection looks for (in the picture's
// pixels; 0: no bound).
struct BoxWidths {
    int smallest = 0;
    int largest = 0;
};

// One detector: the landmark model loaded once, used by one thread at a time.
class FaceDetector {
public:
    ~FaceDetector();
    FaceDetector(const FaceDetector&) = delete;
    FaceDetector& operator=(const FaceDetector&) = delete;

    struct Detection {
        std::optional<FoundFace> face;  // the largest; empty: no face in the picture
        std::vector<FoundFace> faces;   // all found (a few at most), largest first
        // Found only inside a border this many percent of the picture's
        // size (150, 200); 0: in the picture itself.
        int borderPercent = 0;
        QString error;  // not empty: the detection failed
    };
    enum class Look {
        Picture,   // the picture alone
        OrBorder,  // and, if it shows no face, inside a grey border 1.5x, then 2x its size
    };
    // The faces of the picture, any format (converted to RGB888); with a
    // bound on their boxes' widths, only faces of about those widths, found
    // as the whole search finds them, for a fraction of its work.
    Detection detect(const QImage& picture, Look look = Look::Picture, BoxWidths boxes = {});

private:
    friend class FaceModule;
    FaceDetector(std::shared_ptr<const FaceModule> module, SitbackFaceDetector* handle);
    std::shared_ptr<const FaceModule> loadedModule;
    SitbackFaceDetector* detectorHandle;
};

// A loaded module. It stays loaded while it or a detector made from it lives
// (and its code then stays mapped for the rest of the process).
class FaceModule : public std::enable_shared_from_this<FaceModule> {
public:
    struct Loaded {
        std::shared_ptr<FaceModule> module;
        std::optional<Problem> error;  // why there is none
    };
    // Loads the module from the first of dirs that holds it: the build for
    // this processor's vector units where that folder has it, else the plain
    // one. Blocks while the dynamic linker loads dlib: call it off the UI
    // thread.
    static Loaded load(const QStringList& dirs = defaultModuleDirs());
    // Whether one of dirs holds the module file, without loading it.
    static bool isPresent(const QStringList& dirs = defaultModuleDirs());

    struct Made {
        std::unique_ptr<FaceDetector> detector;
        std::optional<Problem> error;
    };
    // Loads the landmark model (a second or so, some 75 MB): off the UI thread.
    Made makeDetector(const QString& modelPath = QString::fromLatin1(kLandmarkModelPath)) const;

    QString path() const { return modulePath; }

private:
    friend class FaceDetector;
    FaceModule() = default;
    QString modulePath;
    SitbackFaceCreateFn createFn = nullptr;
    SitbackFaceDetectFn detectFn = nullptr;
    SitbackFaceDestroyFn destroyFn = nullptr;
};

}  // namespace face
