#pragma once

// The preview as the program has it, for tests: inside a main window at
// (2, 2), 162 x 122, ten frames a second, stretched.

#include <QImage>
#include <QWidget>

#include <memory>

#include "capture/camera_preview.h"

inline constexpr int kWindowWidth = 162;
inline constexpr int kWindowHeight = 122;

struct Rig {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    capture::CameraPreview* preview = nullptr;

    Rig() {
        window->resize(400, 300);
        preview = new capture::CameraPreview(
            QStringLiteral("preview"), QRect(2, 2, kWindowWidth, kWindowHeight), window.get());
        preview->setPreviewRateMs(100);
        preview->setScalingEnabled(true);
        preview->setPreviewEnabled(true);
        window->show();
    }
};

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
