// What the end-to-end sampler sees on the X display: windows, properties,
// pixels.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_looks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

// Asks the X server, over a connection of its own, which warning windows are up and whether they
// look as they should. warningWindows() finds them by title, windowProblems() judges one by its
// properties and its place in the stacking order, and pictureProblems() judges the pixels a
// monitor really shows. Both judges return their findings as one text joined by "; ", empty when
// nothing is wrong. Each query waits for its reply, and a failed one comes back as null, which the
// helpers turn into an empty or false result.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes over a reply that xcb allocated with malloc. Null is fine: the unique_ptr then frees
// nothing.
template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// The warning's layout: the countdown's fixed box, centred on the monitor by
// integer halves, and the keys line's box 8 pixels under it.
constexpr int kCountdownWidth = 177, kCountdownHeight = 13;
constexpr int kKeysWidth = 260, kKeysHeight = 13, kKeysGap = 8;

struct Pixel {
    int r, g, b;
};

bool isGreenText(Pixel p) { return p.g > 150 && p.r < 100 && p.b < 100; }
// Wider than isGreenText, for the background and the soft edges of letters: black and (0,120,0)
// pass here, but neither counts as text.
bool isGreenShade(Pixel p) { return p.r < 100 && p.b < 100; }
// Grey is judged by the spread of the channels: (200,190,188) spreads 12 and passes, (200,180,180)
// spreads 20 and does not. Black passes too.
bool isGreyShade(Pixel p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) <= 16; }

std::string describe(Pixel p) {
    std::ostringstream text;
    text << "rgb(" << p.r << ',' << p.g << ',' << p.b << ')';
    return text.str();
}

}  // namespace

std::string Rect::text() const {
    std::ostringstream out;
    out << width << 'x' << height << '+' << x << '+' << y;
    return out.str();
}

// A null name means the display in DISPLAY. xcb_connect() never returns null, so failure has to be
// asked for; screen_ is set only on success, and the methods that use the root window need it. It
// points into the connection's own setup data and is valid only until the disconnect.
ScreenLooks::ScreenLooks() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

ScreenLooks::~ScreenLooks() { xcb_disconnect(connection_); }

Rect ScreenLooks::root() const {
    return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
}

// Names are looked up on the server once and then kept in atoms_. The 0 makes the server create an
// unknown atom instead of answering with none.
xcb_atom_t ScreenLooks::atom(const char* name) {
    auto it = atoms_.find(name);
    if (it != atoms_.end()) return it->second;
    auto reply = own(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    atoms_[name] = atom;
    return atom;
}

// Reads at most 1024 32-bit values. A missing property has format 0 and so gives an empty list,
// the same as a window that is gone.
std::vector<uint32_t> ScreenLooks::words(xcb_window_t window, const char* property) {
    auto reply = own(xcb_get_property_reply(connection_,
                                            xcb_get_property(connection_, 0, window, atom(property),
                                                             XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                            nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, and xcb packs these values in 4 bytes each: 12 bytes are 3 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The limit counts 4-byte units here too, so up to 4096 bytes. The value has no closing zero,
// hence the string is built from its length.
std::string ScreenLooks::text(xcb_window_t window, const char* property) {
    auto reply = own(xcb_get_property_reply(connection_,
                                            xcb_get_property(connection_, 0, window, atom(property),
                                                             XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                            nullptr));
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get())};
}

// Viewable means that the window and all its ancestors are mapped; a window destroyed in the
// meantime gives false.
bool ScreenLooks::viewable(xcb_window_t window) {
    auto reply = own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> ScreenLooks::warningWindows() {
    std::vector<xcb_window_t> found;
    // The window manager keeps this list from bottom to top, and the result has the same order.
    for (uint32_t window : words(screen_->root, "_NET_CLIENT_LIST_STACKING")) {
        if (text(window, "_NET_WM_NAME") == "sitback 경고" && viewable(window))
            found.push_back(window);
    }
    return found;
}

Rect ScreenLooks::geometry(xcb_window_t window) {
    auto geometry =
        own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // The position in the geometry reply is relative to the parent, which may be a window
    // manager's frame, so the window's own corner is translated to root coordinates.
    auto where = own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr));
    if (!geometry || !where) return {};
    return {where->dst_x, where->dst_y, geometry->width, geometry->height};
}

std::string ScreenLooks::windowProblems(xcb_window_t warning, xcb_window_t mainWindow) {
    std::string problems;
    auto add = [&](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    const auto states = words(warning, "_NET_WM_STATE");
    const auto has = [&](const char* state) {
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    };
    if (!has("_NET_WM_STATE_ABOVE")) add("not stay-on-top");
    if (!has("_NET_WM_STATE_FULLSCREEN")) add("not full screen");
    const auto extents = words(warning, "_NET_FRAME_EXTENTS");
    // Left, right, top and bottom must be there and be zero; a window without the property is
    // reported as framed.
    if (extents.size() != 4 ||
        std::any_of(extents.begin(), extents.end(), [](uint32_t e) { return e != 0; })) {
        add("framed");
    }
    const auto stacking = words(screen_->root, "_NET_CLIENT_LIST_STACKING");
    const auto warningAt = std::find(stacking.begin(), stacking.end(), warning);
    const auto mainAt = std::find(stacking.begin(), stacking.end(), mainWindow);
    // A later place in the list is higher on the screen. A window missing from the list counts as
    // a problem, as its place cannot be told.
    if (warningAt == stacking.end() || mainAt == stacking.end() || warningAt < mainAt) {
        add("not above the main window");
    }
    return problems;
}

std::string ScreenLooks::pictureProblems(const Rect& monitor) {
    // On a 1920x1080 monitor at 0,0 this gives x = 960 - 88 = 872 and y = 540 - 6 = 534; the keys
    // box then starts at 830,555. Halving each size separately matters, as another rounding would
    // shift the box by a pixel.
    const Rect countdown{monitor.x + monitor.width / 2 - kCountdownWidth / 2,
                         monitor.y + monitor.height / 2 - kCountdownHeight / 2, kCountdownWidth,
                         kCountdownHeight};
    const Rect keys{monitor.x + monitor.width / 2 - kKeysWidth / 2,
                    countdown.y + kCountdownHeight + kKeysGap, kKeysWidth, kKeysHeight};
    bool green = false, keysText = false;
    int notBlack = 0, wrongInBoxes = 0;
    std::string firstNotBlack, firstWrongInBoxes;
    // In bands, to stay below the request size limit.
    const int band = 64;
    for (int y0 = 0; y0 < monitor.height; y0 += band) {
        // The last band may be shorter: 1080 rows make 16 bands of 64 and one of 56.
        const int rows = std::min(band, monitor.height - y0);
        auto image = own(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                          static_cast<int16_t>(monitor.x), static_cast<int16_t>(monitor.y + y0),
                          static_cast<uint16_t>(monitor.width), static_cast<uint16_t>(rows), ~0u),
            nullptr));
        // The loop below steps 4 bytes per pixel, so other depths are turned away. The image is of
        // the root window and thus includes whatever covers the warning.
        if (!image || image->depth != 24) return "the screen cannot be read";
        const uint8_t* pixels = xcb_get_image_data(image.get());
        const int stride = xcb_get_image_data_length(image.get()) / rows;
        for (int row = 0; row < rows; ++row) {
            const uint8_t* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
            const int y = monitor.y + y0 + row;
            // Most rows hold no text: all black, found at a glance.
            const bool textRow = (y >= countdown.y && y < countdown.y + countdown.height) ||
                                 (y >= keys.y && y < keys.y + keys.height);
            // This also tests each pixel's unused fourth byte. If that is not zero, the row merely
            // takes the slow way below, which ignores it.
            if (!textRow && std::all_of(line, line + 4 * monitor.width,
                                        [](uint8_t byte) { return byte == 0; })) {
                continue;
            }
            for (int column = 0; column < monitor.width; ++column) {
                // The bytes lie as blue, green, red, unused.
                const Pixel p{line[4 * column + 2], line[4 * column + 1], line[4 * column]};
                const int x = monitor.x + column;
                const auto where = [&] {
                    return describe(p) + " at " + std::to_string(x) + "," + std::to_string(y);
                };
                if (countdown.contains(x, y)) {
                    green = green || isGreenText(p);
                    // The count goes up only for a wrong pixel, and the old value is 0 only for
                    // the first, so where() builds its text once.
                    if (!isGreenShade(p) && wrongInBoxes++ == 0) firstWrongInBoxes = where();
                } else if (keys.contains(x, y)) {
                    // Black is a grey shade as well, so the text needs some brightness to count as
                    // seen.
                    keysText = keysText || (isGreyShade(p) && p.g > 60);
                    if (!isGreyShade(p) && wrongInBoxes++ == 0) firstWrongInBoxes = where();
                } else if (p.r != 0 || p.g != 0 || p.b != 0) {
                    if (notBlack++ == 0) firstNotBlack = where();
                }
            }
        }
    }
    std::string problems;
    auto add = [&](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    const std::string on = " on " + monitor.text();
    if (!green) add("no green text in the countdown's box at " + countdown.text() + on);
    if (!keysText) add("no keys line in its box at " + keys.text() + on);
    if (notBlack > 0) {
        add(std::to_string(notBlack) + " pixels not black outside the text" + on + ", first " +
            firstNotBlack);
    }
    if (wrongInBoxes > 0) {
        add(std::to_string(wrongInBoxes) + " pixels of other colours in the text boxes" + on +
            ", first " + firstWrongInBoxes);
    }
    return problems;
}

// Asks the window manager, not the window: the message goes to the root window with the masks a
// window manager listens on, and what happens next is up to it. No reply is awaited, so without
// the flush the request could stay in xcb's buffer.
void ScreenLooks::requestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_CLOSE_WINDOW");
    event.data.data32[1] = 2;  // from a pager: a person's request
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}
