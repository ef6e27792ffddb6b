#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How far the program's start is, from the windows made to watching, kept
// in one record that the main window holds: the desktop parts move it until
// the camera is taken (the lock state, a hold), the main window from then
// on (connected, or the camera message); both read it.

enum class StartStage {
    WaitingForLockState,  // not started: asking whether the screen is locked
    Held,                 // not started: locked or paused before the camera was taken
    Connecting,           // the preview made, the camera being connected
    WaitingOnScreen,      // still connecting, on screen: a --source's first picture is slow
    Watching,             // connected (watching, or off for a pause or lock)
    CameraMessage,        // no camera: the message is up, the program ends with it
};

// What was asked of the main window before it could show.
enum class WindowWish {
    None,
    Shown,  // on screen once connected
    Front,  // on screen and to the front (a later start asked for it)
};

struct StartState {
    StartStage stage = StartStage::WaitingForLockState;
    WindowWish wish = WindowWish::None;
    // Watching off (a pause, a lock), before the camera is connected too.
    bool suspended = false;

    // The preview exists and the camera is (being) connected.
    bool started() const {
        return stage != StartStage::WaitingForLockState && stage != StartStage::Held;
    }
    // The window may be on screen: connected, or waiting on screen.
    bool mayShow() const {
        return stage == StartStage::Watching || stage == StartStage::WaitingOnScreen;
    }
    bool connected() const { return stage == StartStage::Watching; }
};
