// A desktop panel stand-in for the end-to-end run: a dock window along the
// top or bottom edge of one monitor that reserves its space
// (_NET_WM_STRUT_PARTIAL), filled with one colour so that a look at the
// screen can tell whether anything covers it. Prints "ready WINDOW" once
// the window manager has taken it and mapped it (and so has reserved its
// space); runs until it is killed.
//
//   usage: strut_panel WIDTHxHEIGHT+X+Y top|bottom [TITLE]
// SPDX-License-Identifier: GPL-3.0-or-later
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The panel's colour: a blue no warning window ever draws.
constexpr uint32_t kPanelColour = 0x2050c0;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

int main(int argc, char** argv) {
    int width = 0, height = 0, x = 0, y = 0;
    if (argc < 3 || std::sscanf(argv[1], "%dx%d+%d+%d", &width, &height, &x, &y) != 4 ||
        width <= 0 || height <= 0 ||
        (std::strcmp(argv[2], "top") != 0 && std::strcmp(argv[2], "bottom") != 0)) {
        std::fprintf(stderr, "usage: strut_panel WIDTHxHEIGHT+X+Y top|bottom [TITLE]\n");
        return 2;
    }
    const bool top = std::strcmp(argv[2], "top") == 0;
    const std::string title = argc > 3 ? argv[3] : "panel";

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "strut_panel: cannot open the display\n");
        xcb_disconnect(connection);
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {kPanelColour,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root,
                      static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());

    // Where it is asked to be, not where the window manager would place
    // it: position and size given by the user (WM_NORMAL_HINTS), fixed.
    const uint32_t userPosition = 1, userSize = 2, programPosition = 4, programSize = 8,
                   minimumSize = 16, maximumSize = 32;
    uint32_t hints[18] = {};
    hints[0] = userPosition | userSize | programPosition | programSize | minimumSize | maximumSize;
    hints[1] = static_cast<uint32_t>(x);
    hints[2] = static_cast<uint32_t>(y);
    hints[3] = hints[5] = hints[7] = static_cast<uint32_t>(width);
    hints[4] = hints[6] = hints[8] = static_cast<uint32_t>(height);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    // Reserved space is measured from the root window's edge: a panel at
    // the bottom of a monitor shorter than the screen reserves down to the
    // screen's bottom.
    uint32_t strut[12] = {};
    const uint32_t first = static_cast<uint32_t>(x), last = static_cast<uint32_t>(x + width - 1);
    if (top) {
        strut[2] = static_cast<uint32_t>(y + height);
        strut[8] = first;
        strut[9] = last;
    } else {
        strut[3] = static_cast<uint32_t>(screen->height_in_pixels - y);
        strut[10] = first;
        strut[11] = last;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        strut);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        atom(connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);

    xcb_map_window(connection, window);
    xcb_flush(connection);

    // The server paints the background itself; only keep the connection,
    // and say when the window manager has mapped the panel.
    bool ready = false;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        if (!ready && (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
            ready = true;
            std::printf("ready 0x%x\n", window);
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
