#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the end-to-end sampler sees of sitback's warning on an X display:
// its windows as the window manager lists them, their properties, and the
// picture on a monitor.

#include <xcb/xcb.h>

#include <map>
#include <string>
#include <vector>

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    std::string text() const;  // "WxH+X+Y"
};

class ScreenLooks {
public:
    ScreenLooks();
    ~ScreenLooks();
    ScreenLooks(const ScreenLooks&) = delete;
    ScreenLooks& operator=(const ScreenLooks&) = delete;

    bool ok() const { return screen_ != nullptr; }
    Rect root() const;

    // The managed windows titled "sitback 경고" that are on screen, bottom first.
    std::vector<xcb_window_t> warningWindows();
    // The window's outer rectangle on the screen.
    Rect geometry(xcb_window_t window);
    // What is wrong with a warning window's properties and stacking; empty
    // when nothing is.
    std::string windowProblems(xcb_window_t warning, xcb_window_t mainWindow);
    // What is wrong with the picture on a monitor a warning covers: black
    // everywhere but for green text inside the countdown's box centred on
    // the monitor and grey text in the keys line's box under it.
    std::string pictureProblems(const Rect& monitor);

    // Closes a window as a person's close command would.
    void requestClose(xcb_window_t window);

private:
    xcb_atom_t atom(const char* name);
    std::vector<uint32_t> words(xcb_window_t window, const char* property);
    std::string text(xcb_window_t window, const char* property);
    bool viewable(xcb_window_t window);

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
};
