// Finding, loading and checking the face module; detectors made from it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>
#include <array>

#include "common/english_errors.h"
#include "face/face_log.h"
#include "face/face_module_loader.h"
#include "face/module_file_check.h"

#ifndef SITBACK_FACE_MODULE_DIR
#error "SITBACK_FACE_MODULE_DIR names the module's install folder"
#endif

namespace face {

namespace {
// Room for the module's words on a failure. makeDetector() and detect() hand over a zeroed buffer
// with its size, so a module that writes nothing leaves an empty string.
constexpr std::size_t kErrorSize = 512;

const QString kPackage = QString::fromLatin1(kModulePackage);
// Debian's package of the landmark model.
const QString kModelPackage = QStringLiteral("libdlib-data");
}  // namespace

Problem notInstalled() { return Problem{ProblemKind::NotInstalled, {kPackage}}; }

QStringList defaultModuleDirs() {
    QStringList dirs;
    // applicationDirPath() needs an application object; before one exists, the install folder is
    // the sole place searched.
    if (QCoreApplication::instance() != nullptr) dirs << QCoreApplication::applicationDirPath();
    dirs << QStringLiteral(SITBACK_FACE_MODULE_DIR);
    return dirs;
}

bool FaceModule::isPresent(const QStringList& dirs) {
    for (const QString& dir : dirs) {
        // Asking for the plain name is enough, since the package always holds it beside the vector
        // build. A folder of that name does not count.
        if (QFileInfo(QDir(dir).filePath(QLatin1String(kModuleFileName))).isFile()) return true;
    }
    return false;
}

// Goes from the cheapest check to the costliest: find the file, check it, map it, compare
// versions, resolve the functions. Each failure returns a null module with its own kind of
// Problem, so a caller can tell them apart.
FaceModule::Loaded FaceModule::load(const QStringList& dirs) {
    QString file;
    for (const QString& dir : dirs) {
        // The folder's order outranks the build's: a plain module in the first folder is taken
        // even if the second holds the vector build.
        for (const QString& name : moduleFileNames()) {
            const QString candidate = QDir(dir).filePath(name);
            if (QFileInfo(candidate).isFile()) {
                file = candidate;
                break;
            }
        }
        // The break above leaves the loop over names alone; this one keeps a later folder from
        // replacing the file.
        if (!file.isEmpty()) break;
    }
    if (file.isEmpty()) {
        qCDebug(lcFace) << "no" << kModuleFileName << "in" << dirs;
        return {nullptr, notInstalled()};
    }

    // A file cut short would be mapped as its headers claim and die of a
    // bus error in the dynamic linker: it is checked first.
    if (const QString problem = moduleFileProblem(file); !problem.isEmpty()) {
        return {nullptr, Problem{ProblemKind::ModuleFileDamaged, {file, problem, kPackage}}};
    }
    // Never unloaded: detectors made from it may outlive every handle here.
    QLibrary library(file);
    // Declared outside the block so that the English messages last just as long as the load
    // itself.
    bool loaded = false;
    {
        const common::EnglishSystemMessages english;  // the dynamic linker's reason
        loaded = library.load();
    }
    if (!loaded) {
        return {nullptr,
                Problem{ProblemKind::ModuleNotLoaded,
                        {file, common::dynamicLinkerPart(library.errorString(), file), kPackage}}};
    }
    // The version is asked for before the other functions are resolved, as the casts to their
    // types below hold only for a module of the same interface version.
    const auto version =
        reinterpret_cast<SitbackFaceApiVersionFn>(library.resolve(SITBACK_FACE_API_VERSION_NAME));
    if (version == nullptr) {
        return {nullptr, Problem{ProblemKind::NotAModule, {file, kPackage}}};
    }
    const int found = version();
    // The match must be exact: a newer module is refused just as an older one is.
    if (found != SITBACK_FACE_API_VERSION) {
        return {nullptr, Problem{ProblemKind::WrongVersion,
                                 {file, QString::number(found),
                                  QString::number(SITBACK_FACE_API_VERSION), kPackage}}};
    }
    // The constructor is private, out of reach of std::make_shared. The object must still be owned
    // by a shared_ptr, or shared_from_this() in makeDetector() would throw.
    std::shared_ptr<FaceModule> module(new FaceModule);
    module->modulePath = file;
    module->createFn =
        reinterpret_cast<SitbackFaceCreateFn>(library.resolve(SITBACK_FACE_CREATE_NAME));
    module->detectFn =
        reinterpret_cast<SitbackFaceDetectFn>(library.resolve(SITBACK_FACE_DETECT_NAME));
    module->destroyFn =
        reinterpret_cast<SitbackFaceDestroyFn>(library.resolve(SITBACK_FACE_DESTROY_NAME));
    // Checked here once, so makeDetector(), detect() and the detector's destructor call the three
    // pointers without a test for null.
    if (module->createFn == nullptr || module->detectFn == nullptr ||
        module->destroyFn == nullptr) {
        return {nullptr, Problem{ProblemKind::LacksFunction,
                                 {file, QString::number(SITBACK_FACE_API_VERSION), kPackage}}};
    }
    qCDebug(lcFace) << "loaded" << file;
    return {module, std::nullopt};
}

FaceModule::Made FaceModule::makeDetector(const QString& modelPath) const {
    std::array<char, kErrorSize> error{};
    // The temporary from encodeName() lives until the call returns, so the module may read the
    // path during the call but must not keep the pointer.
    SitbackFaceDetector* handle =
        createFn(QFile::encodeName(modelPath).constData(), error.data(), error.size());
    if (handle == nullptr) {
        // The package named here is the model's, not the module's: reinstalling the module would
        // not bring the model back.
        return {nullptr, Problem{ProblemKind::ModelNotMade,
                                 {QString::fromUtf8(error.data()), kModelPackage}}};
    }
    // The detector takes a share in this module, so the caller may drop its own handle first.
    return {std::unique_ptr<FaceDetector>(new FaceDetector(shared_from_this(), handle)),
            std::nullopt};
}

FaceDetector::FaceDetector(std::shared_ptr<const FaceModule> module, SitbackFaceDetector* handle)
    : loadedModule(std::move(module)), detectorHandle(handle) {}

// The body runs before the members are destroyed, so the module's function table is still there
// when the handle is given back.
FaceDetector::~FaceDetector() { loadedModule->destroyFn(detectorHandle); }

FoundFace FoundFace::scaled(double scale) const {
    // The copy carries rollDegrees over unchanged: scaling both axes alike does not alter an
    // angle.
    FoundFace mapped = *this;
    // Corner and size both scale: at 0.5, a box at (100, 40) of 80 by 80 becomes one at (50, 20)
    // of 40 by 40.
    mapped.box = QRectF(box.topLeft() * scale, box.size() * scale);
    mapped.leftEye = leftEye * scale;
    mapped.rightEye = rightEye * scale;
    mapped.eyeDistance = eyeDistance * scale;
    for (QPointF& point : mapped.landmarks) point *= scale;
    return mapped;
}

FaceDetector::Detection FaceDetector::detect(const QImage& picture, Look look, BoxWidths boxes) {
    // Kept in a local because the struct passed to the module points into its pixels, which must
    // last through the call.
    const QImage rgb = picture.format() == QImage::Format_RGB888
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB888);
    // Tested after the conversion, so a conversion that failed ends here as well as an empty
    // picture.
    if (rgb.isNull()) return {{}, {}, 0, QStringLiteral("face detection was given no picture")};
    // The row length goes along because QImage pads rows to four bytes: 101 pixels take 303 bytes
    // but 304 in memory.
    const SitbackFacePicture in{rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine()};
    SitbackFaceDetection out{};
    std::array<char, kErrorSize> error{};
    const int flags = look == Look::OrBorder ? SITBACK_FACE_LOOK_IN_BORDER : 0;
    // A negative width becomes 0, which means no bound.
    const SitbackFaceLimit limit{std::max(boxes.smallest, 0), std::max(boxes.largest, 0)};
    if (loadedModule->detectFn(detectorHandle, &in, flags, &limit, &out, error.data(),
                               error.size()) == 0) {
        return {{}, {}, 0, QString::fromUtf8(error.data())};
    }
    Detection detection;
    detection.borderPercent = out.border_percent;
    // Whatever count the module reports, the loop reads no more than SITBACK_FACE_MOST_FACES
    // entries, and none for a negative count.
    const int count = std::clamp(out.count, 0, SITBACK_FACE_MOST_FACES);
    for (int i = 0; i < count; ++i) {
        const SitbackFaceFound& found = out.faces[i];
        FoundFace face;
        face.box = QRectF(found.box_left, found.box_top, found.box_width, found.box_height);
        face.leftEye = QPointF(found.left_eye_x, found.left_eye_y);
        face.rightEye = QPointF(found.right_eye_x, found.right_eye_y);
        face.eyeDistance = found.eye_distance;
        for (int p = 0; p < SITBACK_FACE_LANDMARKS; ++p) {
            face.landmarks[p] = QPointF(found.landmark_x[p], found.landmark_y[p]);
        }
        face.rollDegrees = found.roll_degrees;
        detection.faces.push_back(face);
    }
    // Nothing is sorted here: the largest is first because the module lists it first. With no
    // faces, both face and error stay empty, which tells "no face" from a failure.
    if (!detection.faces.empty()) detection.face = detection.faces.front();
    return detection;
}

}  // namespace face
