// sitback --calibrate: a camera session with no view, the face judge calibrated on it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/calibrate_command.h"

#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

#include "capture/pipeline_session.h"
#include "face/face_module_loader.h"
#include "startup/command_line.h"
#include "startup/desktop_session.h"

CalibrateCommand::CalibrateCommand(capture::CameraChoice camera, FaceJudgeOptions options,
                                   QObject* parent)
    : QObject(parent), camera(std::move(camera)), options(std::move(options)) {}

CalibrateCommand::~CalibrateCommand() = default;

void CalibrateCommand::start() {
    if (!face::FaceModule::isPresent(options.moduleDirs)) {
        return finish(1, {}, face::inEnglish(face::notInstalled()));
    }
    // The model loads while the camera connects.
    options.cameraName = capture::readableCameraName(camera);
    judge = std::make_unique<FaceJudge>(options, judgePictures);
    connect(judge.get(), &FaceJudge::failed, this,
            [this](const QString& problem) { finish(1, {}, problem); });
    connect(judge.get(), &FaceJudge::calibrationProgress, this, &CalibrateCommand::progressed);
    connect(judge.get(), &FaceJudge::calibrationFinished, this,
            [this](const face::CalibrationOutcome& outcome) {
                if (outcome.stored()) {
                    finish(0, QStringLiteral("calibrated: ") + face::inEnglish(outcome), {});
                } else {
                    finish(1, {}, QStringLiteral("not calibrated: ") + face::inEnglish(outcome));
                }
            });

    session = std::make_unique<capture::CameraSession>();
    session->setSourceDescription(camera.sourceDescription);
    session->setSharedCamera(camera.shared);
    session->setJudgePictures(judgePictures);
    connect(session.get(), &capture::CameraSession::connectFinished, this,
            &CalibrateCommand::connected);
    session->startConnecting(camera.cameraIndex);
}

void CalibrateCommand::connected(bool ok) {
    if (!ok) {
        if (const QString problem = camera.sourceDescription.parseProblem(); !problem.isEmpty()) {
            return finish(startup::kUsageExitCode, {},
                          QStringLiteral("--source: ") + problem.simplified());
        }
        QString reason = session->lastError();
        if (camera.sourceDescription.isEmpty() && !camera.shared) {
            reason += QStringLiteral(
                " (a camera serves one program at a time: if sitback is watching it, calibrate "
                "from its menu, 보정, or run both with --shared)");
        }
        return finish(1, {}, reason);
    }
    // As the menu's "보정": the judge gathers from the pictures to come.
    judge->calibrate();
}

void CalibrateCommand::finish(int exitCode, const QString& standardOutput,
                              const QString& standardError) {
    if (done) return;
    done = true;
    emit finished(exitCode, standardOutput, standardError);
}

int runCalibrateCommand(int& argc, char** argv, const capture::CameraChoice& camera) {
    // No widget, so no QApplication: the offscreen platform needs no
    // display. No session bus either: nothing here talks to the desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", startup::kNoBusAddress);
    const QGuiApplication application(argc, argv);
    std::fputs(
        "sitback: calibrating the face judge: sit at a good distance and face the "
        "screen (20 detections, up to 30 s)\n",
        stderr);
    int exitCode = 1;
    {
        CalibrateCommand command(camera, FaceJudgeOptions{});
        QObject::connect(&command, &CalibrateCommand::finished,
                         [&exitCode](int code, const QString& out, const QString& err) {
                             exitCode = code;
                             if (!out.isEmpty()) std::printf("%s\n", qPrintable(out));
                             if (!err.isEmpty())
                                 std::fprintf(stderr, "sitback: %s\n", qPrintable(err));
                             QCoreApplication::exit(code);
                         });
        // How far it is, every fifth detection: a slow machine or a person
        // not quite in view shows here, not only at the end.
        QObject::connect(&command, &CalibrateCommand::progressed, [](int done, int wanted) {
            if (done % 5 == 0 && done < wanted) {
                std::fprintf(stderr, "sitback: calibrating: %d of %d detections\n", done, wanted);
            }
        });
        QTimer::singleShot(0, &command, &CalibrateCommand::start);
        QGuiApplication::exec();
    }
    // As at the program's end: a pipeline stuck while stopping is not waited for.
    if (!capture::waitForReleasedPipelines(500)) {
        std::fflush(nullptr);
        _exit(exitCode);
    }
    return exitCode;
}
