// The warning's X11 hints: off task bars and pagers, no transient of our
// other windows, black until drawn.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_x11.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The X connection when the windows are on an X display; null otherwise.
xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

void markWarningBeforeMapping(QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The server fills a window without a background with nothing, so
    // until the first frame is drawn the screen behind it would show
    // through: black, as the warning is.
    const uint32_t black = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->black_pixel;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &black);
    // Qt adds its own states (full screen, above) to these when it maps.
    const xcb_atom_t states[] = {atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(connection, "_NET_WM_STATE_SKIP_PAGER"),
                                 atom(connection, "_KDE_NET_WM_STATE_SKIP_SWITCHER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 3, states);
    // A normal window, not the utility window Qt makes of a tool window:
    // KWin makes every utility window a transient of its program's group.
    // KDE's override type keeps it without a frame there.
    const xcb_atom_t types[] = {atom(connection, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"),
                                atom(connection, "_NET_WM_WINDOW_TYPE_NORMAL")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id,
                        atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 2, types);
}

void detachWarningAfterMapping(QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (!connection || !window.internalWinId()) return;
    xcb_delete_property(connection, static_cast<xcb_window_t>(window.internalWinId()),
                        XCB_ATOM_WM_TRANSIENT_FOR);
    xcb_flush(connection);
}

void waitForWarningDrawn(QWidget& window) {
    xcb_connection_t* connection = xConnection();
    if (!connection || !window.internalWinId()) return;
    // A round trip: the server has carried out every request sent before it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
