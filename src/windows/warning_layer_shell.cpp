// The warning's windows as overlay layer surfaces, and the look at the
// compositor's globals that tells whether it offers them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_layer_shell.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>
#include <QWindow>

#include "startup/desktop_session.h"
#include "windows/warning_log.h"

#ifdef SITBACK_LAYER_SHELL
#include <poll.h>
#include <wayland-client.h>
#include <LayerShellQt/Window>

#include <cerrno>
#include <cstring>
#include <memory>
#endif

namespace {
// Finds out whether the compositor has a layer shell and turns warning widgets into layer
// surfaces. compositorOffersLayerShell() lists the globals over a short-lived connection of its
// own and waits no longer than the given bound. An answer stored by setLayerShellOffered() is kept
// in offeredHere, which counts as no until then; warningsOnLayers() combines it with the Qt
// platform in use, and makeWarningLayer() does nothing unless that holds.
bool offeredHere = false;

#ifdef SITBACK_LAYER_SHELL
constexpr char kLayerShell[] = "zwlr_layer_shell_v1";
// The compositor may order surfaces of one layer by this name.
const QString kScope = QStringLiteral("sitback-warning");

// Written by the listeners through their data pointer, so it must outlive the dispatching; `done`
// means that the list of globals is complete.
struct Globals {
    bool layerShell = false;
    bool done = false;
};

void globalAdded(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, kLayerShell) == 0) static_cast<Globals*>(data)->layerShell = true;
}
// Empty but needed: libwayland aborts when an event arrives for a null listener slot.
void globalRemoved(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {globalAdded, globalRemoved};

void syncDone(void* data, wl_callback*, uint32_t) { static_cast<Globals*>(data)->done = true; }
const wl_callback_listener kSyncListener = {syncDone};

// Reads and dispatches the compositor's events until `globals` is done or
// `deadline` passes; false when it passed or the connection failed.
bool dispatchUntilDone(wl_display* display, const Globals& globals,
                       std::chrono::steady_clock::time_point deadline) {
    while (!globals.done) {
        // Preparing to read fails while events are still queued, so those are dispatched first.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return false;
        }
        // The dispatching just above may have brought the last answer. A prepared read has to be
        // either carried out or cancelled, hence the cancel before leaving.
        if (globals.done) {
            wl_display_cancel_read(display);
            break;
        }
        // Requests sit in a client-side buffer until flushed; without this the poll could wait for
        // an answer to something never sent.
        wl_display_flush(display);
        // Worked out afresh each round, so interruptions and partial answers do not stretch the
        // deadline. Whole milliseconds only: 0.6 ms left becomes 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&readable, 1, int(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            // A signal cut the poll short; try again with the time that is left.
            if (ready < 0 && errno == EINTR) continue;
            return false;
        }
        if (wl_display_read_events(display) < 0) return false;
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    return true;
}
#endif
}  // namespace

bool layerShellBuilt() {
#ifdef SITBACK_LAYER_SHELL
    return true;
#else
    return false;
#endif
}

bool compositorOffersLayerShell(const startup::SessionEnvironment& session,
                                std::chrono::milliseconds bound) {
#ifdef SITBACK_LAYER_SHELL
    if (session.waylandDisplay.isEmpty() || !session.waylandSocket.isEmpty()) return false;
    const QByteArray name = session.waylandDisplay.toLocal8Bit();
    const std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(
        wl_display_connect(name.constData()), &wl_display_disconnect);
    if (!display) return false;
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display.get());
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    // The compositor handles requests in order, so this callback comes after the globals announced
    // for the registry. Once it has fired, a layer shell not seen is not offered.
    wl_callback* sync = wl_display_sync(display.get());
    wl_callback_add_listener(sync, &kSyncListener, &globals);
    const bool answered =
        dispatchUntilDone(display.get(), globals, std::chrono::steady_clock::now() + bound);
    // Both proxies belong to the connection, so they go before `display` disconnects it on return.
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    if (!answered) {
        qCDebug(lcWarning, "the Wayland compositor did not list its globals in %lld ms",
                static_cast<long long>(bound.count()));
    }
    // A list cut short counts as no, even if the layer shell had already turned up in it.
    return answered && globals.layerShell;
#else
    (void)session;
    (void)bound;
    return false;
#endif
}

void setLayerShellOffered(bool offered) { offeredHere = offered; }

bool warningsOnLayers() {
    return offeredHere && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool makeWarningLayer(QWidget& window, LayerKeyboard keyboard) {
#ifdef SITBACK_LAYER_SHELL
    if (!warningsOnLayers()) return false;
    // Called for its side effect: windowHandle() on the next line may be null until the native
    // window exists.
    window.winId();  // its QWindow and native window
    LayerShellQt::Window* layer = LayerShellQt::Window::get(window.windowHandle());
    if (!layer) return false;
    layer->setScope(kScope);
    layer->setLayer(LayerShellQt::Window::LayerOverlay);
    // Anchored to all four edges, the surface is stretched across the whole output.
    layer->setAnchors(LayerShellQt::Window::Anchors(
        LayerShellQt::Window::AnchorTop | LayerShellQt::Window::AnchorBottom |
        LayerShellQt::Window::AnchorLeft | LayerShellQt::Window::AnchorRight));
    // -1: not moved aside for panels' reserved space; it covers them.
    layer->setExclusiveZone(-1);
    layer->setKeyboardInteractivity(keyboard == LayerKeyboard::Exclusive
                                        ? LayerShellQt::Window::KeyboardInteractivityExclusive
                                        : LayerShellQt::Window::KeyboardInteractivityNone);
    // On the window's own screen.
#ifdef SITBACK_LAYER_SHELL_SET_SCREEN
    layer->setScreen(nullptr);
#else
    layer->setScreenConfiguration(LayerShellQt::Window::ScreenFromQWindow);
#endif
    return true;
#else
    (void)window;
    (void)keyboard;
    return false;
#endif
}
