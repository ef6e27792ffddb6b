#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's two windows and its desktop parts, put together as main()
// does, on a network camera stand-in that shows `picture`. Gone (in the
// right order) with the fixture. Made, it has let the desktop parts start
// the main window (they do so from the event loop, once the lock state is
// known).

#include <QImage>
#include <QTest>

#include <memory>

#include "desktop/desktop_parts.h"
#include "support/mjpeg_server.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

struct ProgramWindows {
    // Only a bound for a failing run.
    static constexpr int kStartWaitMs = 30000;

    std::unique_ptr<MjpegServer> camera;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<judges::JudgeInUse> judges;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<desktop::DesktopParts> parts;
    bool started = false;  // the parts have started the main window (or held it)

    ProgramWindows(const QImage& picture, const desktop::DesktopOptions& options,
                   desktop::SingleInstance* instance = nullptr)
        : camera(std::make_unique<MjpegServer>(picture)), form2(std::make_unique<TForm2>()) {
        Form2 = form2.get();
        judges = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judges, capture::CameraChoice{0, camera->source()});
        Form1 = form1.get();
        parts = std::make_unique<desktop::DesktopParts>(*form1, *form2, *judges, options, instance);
        started = QTest::qWaitFor(
            [this] { return parts->stage() != desktop::DesktopParts::Stage::WaitingForLockState; },
            kStartWaitMs);
    }
    ~ProgramWindows() {
        parts.reset();
        Form1 = nullptr;
        form1.reset();
        judges.reset();
        Form2 = nullptr;
        form2.reset();
    }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;
};
