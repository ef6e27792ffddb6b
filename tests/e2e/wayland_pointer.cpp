// A pointer device for a wlroots compositor without one (sway's headless
// outputs have no input devices, so no client gets a pointer): a virtual
// pointer (zwlr_virtual_pointer_v1), kept until standard input closes.
// The compositor's own commands then move it and press its buttons
// ("swaymsg seat - cursor set X Y", "... cursor press button1"), through
// the seat as a real mouse's events go. Prints "ready" once it exists.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// The two interfaces, as wayland-scanner would write them from wlroots'
// protocol file (only the requests used here need their types).
const wl_interface* kNoTypes[8] = {};
extern const wl_interface kVirtualPointer;
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointerManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9,
                                      kPointerRequests,          0, nullptr};

struct Found {
    wl_proxy* manager = nullptr;
    wl_seat* seat = nullptr;
};

void added(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* found = static_cast<Found*>(data);
    if (std::strcmp(interface, kVirtualPointerManager.name) == 0) {
        found->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kVirtualPointerManager, 1));
    } else if (std::strcmp(interface, "wl_seat") == 0 && !found->seat) {
        found->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}
void removed(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kListener = {added, removed};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_pointer: no Wayland compositor (WAYLAND_DISPLAY)\n");
        return 1;
    }
    Found found;
    wl_registry_add_listener(wl_display_get_registry(display), &kListener, &found);
    wl_display_roundtrip(display);
    if (!found.manager) {
        std::fprintf(stderr, "wayland_pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    wl_proxy* pointer =
        wl_proxy_marshal_constructor(found.manager, 0, &kVirtualPointer, found.seat, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    // Until standard input closes (or the compositor goes).
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
    char buffer[256];
    while (::poll(watched, 2, -1) >= 0) {
        if (watched[0].revents) {
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
        if (watched[1].revents && wl_display_dispatch(display) < 0) break;
    }
    wl_proxy_marshal(pointer, 8);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
