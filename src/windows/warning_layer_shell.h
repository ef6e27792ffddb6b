#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning as a layer surface of the Wayland compositor
// (zwlr_layer_shell_v1: KDE Plasma, sway and the other wlroots desktops),
// where this program is built with LayerShellQt. An overlay layer surface
// is above every window and panel of its output, whatever is activated
// later: a plain Wayland window is not (Alt+Tab puts another above it), so
// without the layer shell (GNOME, a build without LayerShellQt) the
// program stays on XWayland, where the warning stays on top.
//
// Start-up asks the compositor (before Qt connects to anything) whether it
// offers the layer shell; where it does, the program runs natively on
// Wayland, and every warning window (the full one and its copies, the
// dimming and the frame) is an overlay layer surface on its own screen.

#include <chrono>

class QWidget;
namespace startup {
struct SessionEnvironment;
}  // namespace startup

// Whether this build can make layer surfaces (LayerShellQt was found).
bool layerShellBuilt();

// Whether the compositor named by `session` (WAYLAND_DISPLAY) offers
// zwlr_layer_shell_v1: a look at its globals on a connection of its own,
// given up (false) after `bound`. False without the build, without a
// Wayland display, and for a connection handed over in WAYLAND_SOCKET
// (that one is Qt's to use).
bool compositorOffersLayerShell(const startup::SessionEnvironment& session,
                                std::chrono::milliseconds bound);
// How long start-up gives the compositor to list its globals: a
// compositor that answers at all does so within a few milliseconds.
inline constexpr std::chrono::milliseconds kLayerShellLookBound{750};

// Start-up's answer for this run; the warnings are layer surfaces when it
// is yes and the program runs on the Wayland platform.
void setLayerShellOffered(bool offered);
bool warningsOnLayers();

// How a warning window takes the keyboard: the full warning takes it whole
// (its Esc and Ctrl+Q work whatever the person was using); the others
// never take it, and the pointer passes through them.
enum class LayerKeyboard { Exclusive, None };

// Makes `window`, before it is first shown, an overlay layer surface
// covering its screen (QWidget::screen() when it is shown), panels
// included. Returns false, doing nothing, where warnings are no layer
// surfaces. A window made so stays one: its native window must not be
// destroyed (each showing makes a new surface on the screen set then).
bool makeWarningLayer(QWidget& window, LayerKeyboard keyboard);
