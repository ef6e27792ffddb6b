// Another program's full-screen window, found through the window manager's hints.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/fullscreen_check.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "windows/sway_fullscreen.h"

namespace {

// Asks with only-if-exists set, so a name that nothing has interned yet comes back as XCB_NONE
// instead of being created. A failed request gives XCB_NONE too. The call waits for the server's
// reply, which is freed on return.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

// The handle is tested first because winId() would create a native window for a QWindow that has
// none yet.
bool isOurs(xcb_window_t window) {
    for (QWindow* ours : QGuiApplication::allWindows()) {
        if (ours->handle() && static_cast<xcb_window_t>(ours->winId()) == window) return true;
    }
    return false;
}

}  // namespace

void followFullScreen() { swayFullScreen(); }

bool anotherWindowIsFullScreen() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const SwayFullScreen* sway = swayFullScreen();
        return sway && sway->anotherIsFullScreen();
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const xcb_atom_t stackingAtom = atom(connection, "_NET_CLIENT_LIST_STACKING");
    const xcb_atom_t stateAtom = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t fullAtom = atom(connection, "_NET_WM_STATE_FULLSCREEN");
    const xcb_atom_t hiddenAtom = atom(connection, "_NET_WM_STATE_HIDDEN");
    // The hidden atom may be missing: the loop below then takes no window for minimised.
    if (stackingAtom == XCB_NONE || stateAtom == XCB_NONE || fullAtom == XCB_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> stacking(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, stackingAtom, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!stacking) return false;
    // The length is in bytes and a window id takes four: 12 bytes are 3 windows, walked from index
    // 2 down to 0. An absent property has length 0, so the loop is skipped.
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    // From the top down, past our own windows (the warning itself is on
    // top), to the first other program's window that is not minimised.
    for (int i = count - 1; i >= 0; --i) {
        if (isOurs(windows[i])) continue;
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> states(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, windows[i], stateAtom, XCB_ATOM_ATOM, 0, 32),
                nullptr),
            &std::free);
        // A window can close between the list and this question; the answer is then false, without
        // looking further down.
        if (!states) return false;
        const int stateCount = xcb_get_property_value_length(states.get()) / 4;
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(states.get()));
        bool full = false;
        bool hidden = false;
        for (int j = 0; j < stateCount; ++j) {
            full = full || values[j] == fullAtom;
            hidden = hidden || (hiddenAtom != XCB_NONE && values[j] == hiddenAtom);
        }
        // Tested before the full-screen state, since a minimised window can carry both.
        if (hidden) continue;
        // The first window to get here decides. With a full-screen film at the bottom, an ordinary
        // editor above it and the warning on top, the warning is passed over and the editor gives
        // false.
        return full;
    }
    return false;
}
