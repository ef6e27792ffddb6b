#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The camera session and its preview as the program has them, for tests:
// the preview inside a main window at (2, 2), 162 x 122, ten frames a
// second, stretched.

#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

#include "capture/camera_preview.h"
#include "capture/camera_session.h"

inline constexpr int kWindowWidth = 162;
inline constexpr int kWindowHeight = 122;

struct Rig {
    capture::CameraSession session;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    capture::CameraPreview* preview = nullptr;

    Rig() {
        window->resize(400, 300);
        preview =
            new capture::CameraPreview(session, QStringLiteral("preview"),
                                       QRect(2, 2, kWindowWidth, kWindowHeight), window.get());
        session.setFrameIntervalMs(100);
        preview->setScalingEnabled(true);
        session.setRunning(true);
        window->show();
    }
};

// Connects camera `index` (or the source set) and waits for the outcome, as
// start-up does: true once video arrives.
inline bool connectAndWait(capture::CameraSession& session, int index) {
    QSignalSpy finished(&session, &capture::CameraSession::connectFinished);
    session.startConnecting(index);
    // Every connect ends by its own timeout; this bound only keeps a broken
    // one from hanging the test.
    if (!finished.wait(120000)) return false;
    return finished.constFirst().constFirst().toBool();
}

// Whether every pixel shown is black (what a lost source leaves).
inline bool isBlack(const QImage& shown) {
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if ((shown.pixel(x, y) & 0xFFFFFF) != 0) {
                return false;
            }
        }
    }
    return true;
}
