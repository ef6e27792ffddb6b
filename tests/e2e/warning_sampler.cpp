// Watches sitback's warning window on an X display as a person would see it,
// one look every PERIOD milliseconds for SECONDS seconds, and says for every
// look whether the warning is right: it covers the whole screen, has no
// frame, is stay-on-top and stacked above the main window, and its green
// text lies inside the label box centred on the screen. Once, in the second
// showing, it closes the warning through the window manager the way a
// person's close command would (the warning must then come back).
//
//   usage: warning_sampler MAIN_WINDOW_ID APP_LOG SECONDS [PERIOD_MS]
//
// APP_LOG is the program's standard error with the sitback.warning category
// on; each "sitback.warning: shown" line there starts a showing. One line per
// look goes to standard output, then a line "summary key=value ...".
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return screen_ != nullptr; }
    xcb_window_t root() const { return screen_->root; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }
    xcb_connection_t* connection() const { return connection_; }

    xcb_atom_t atom(const char* name) {
        auto it = atoms_.find(name);
        if (it != atoms_.end()) return it->second;
        auto reply = own(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        atoms_[name] = atom;
        return atom;
    }

    // A property as the server holds it; null when there is none.
    auto propertyOf(xcb_window_t window, const char* property) {
        return own(xcb_get_property_reply(connection_,
                                          xcb_get_property(connection_, 0, window, atom(property),
                                                           XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                          nullptr));
    }

    // A property of 32-bit items (windows, atoms, cardinals).
    std::vector<uint32_t> words(xcb_window_t window, const char* property) {
        auto reply = propertyOf(window, property);
        if (!reply || reply->format != 32) return {};
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get()) / 4};
    }

    std::string text(xcb_window_t window, const char* property) {
        auto reply = propertyOf(window, property);
        if (!reply || reply->format != 8) return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return {data, data + xcb_get_property_value_length(reply.get())};
    }

    bool viewable(xcb_window_t window) {
        auto reply = own(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window's outer rectangle on the screen: "WxH+X+Y".
    std::string geometry(xcb_window_t window) {
        auto geometry = own(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        auto where = own(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr));
        if (!geometry || !where) return "gone";
        std::ostringstream text;
        text << geometry->width << 'x' << geometry->height << '+' << where->dst_x << '+'
             << where->dst_y;
        return text.str();
    }

    // The bounding box of the green text on the screen, or an empty box.
    struct Box {
        int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
        bool empty() const { return right < left; }
    };
    Box greenBox() {
        Box box;
        box.left = width();
        box.top = height();
        // In bands, to stay below the request size limit.
        const int band = 64;
        for (int y0 = 0; y0 < height(); y0 += band) {
            const int rows = std::min(band, height() - y0);
            auto image = own(xcb_get_image_reply(
                connection_,
                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0,
                              static_cast<int16_t>(y0), static_cast<uint16_t>(width()),
                              static_cast<uint16_t>(rows), ~0u),
                nullptr));
            if (!image || image->depth != 24) continue;
            const uint8_t* pixels = xcb_get_image_data(image.get());
            const int stride = xcb_get_image_data_length(image.get()) / rows;
            for (int y = 0; y < rows; ++y) {
                const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
                for (int x = 0; x < width(); ++x) {
                    const uint8_t b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
                    if (g > 150 && r < 100 && b < 100) {
                        box.left = std::min(box.left, x);
                        box.right = std::max(box.right, x);
                        box.top = std::min(box.top, y0 + y);
                        box.bottom = std::max(box.bottom, y0 + y);
                    }
                }
            }
        }
        if (box.right < 0) box = Box{};
        return box;
    }

    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("_NET_CLOSE_WINDOW");
        event.data.data32[1] = 2;  // from a pager: a person's request
        xcb_send_event(connection_, 0, root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    std::map<std::string, xcb_atom_t> atoms_;
};

int countShowings(const std::string& logPath) {
    std::ifstream log(logPath);
    int showings = 0;
    for (std::string line; std::getline(log, line);) {
        showings += line.find("sitback.warning: shown") != std::string::npos;
    }
    return showings;
}

// The managed window titled "Form2" that is on screen, or 0.
xcb_window_t findWarning(Display& display) {
    for (uint32_t window : display.words(display.root(), "_NET_CLIENT_LIST_STACKING")) {
        if (display.text(window, "WM_NAME") == "Form2" && display.viewable(window)) return window;
    }
    return 0;
}

// What is wrong with the warning right now; empty when it is right.
std::string problemsOf(Display& display, xcb_window_t warning, xcb_window_t mainWindow) {
    std::string problems;
    auto add = [&](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    const std::string full =
        std::to_string(display.width()) + "x" + std::to_string(display.height()) + "+0+0";
    const std::string geometry = display.geometry(warning);
    if (geometry != full) add("at " + geometry);

    const auto states = display.words(warning, "_NET_WM_STATE");
    if (std::find(states.begin(), states.end(), display.atom("_NET_WM_STATE_ABOVE")) ==
        states.end()) {
        add("not stay-on-top");
    }
    const auto extents = display.words(warning, "_NET_FRAME_EXTENTS");
    if (extents.size() != 4 ||
        std::any_of(extents.begin(), extents.end(), [](uint32_t e) { return e != 0; })) {
        add("framed");
    }
    const auto stacking = display.words(display.root(), "_NET_CLIENT_LIST_STACKING");
    const auto warningAt = std::find(stacking.begin(), stacking.end(), warning);
    const auto mainAt = std::find(stacking.begin(), stacking.end(), mainWindow);
    if (warningAt == stacking.end() || mainAt == stacking.end() || warningAt < mainAt) {
        add("not above the main window");
    }

    // The label is 177 x 13, its corner at half the screen less half its
    // size; the text is drawn inside it.
    const int left = display.width() / 2 - 177 / 2, top = display.height() / 2 - 13 / 2;
    const Display::Box green = display.greenBox();
    if (green.empty()) {
        add("no green text");
    } else if (green.left < left || green.top < top || green.right >= left + 177 ||
               green.bottom >= top + 13) {
        std::ostringstream text;
        text << "green text at " << green.left << ',' << green.top << '-' << green.right << ','
             << green.bottom << ", outside the label box at " << left << ',' << top;
        add(text.str());
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: warning_sampler MAIN_WINDOW_ID APP_LOG SECONDS [PERIOD_MS]\n");
        return 2;
    }
    const auto mainWindow = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const std::string logPath = argv[2];
    const auto duration = std::chrono::milliseconds(std::atoi(argv[3]) * 1000);
    const auto period = std::chrono::milliseconds(argc > 4 ? std::atoi(argv[4]) : 200);

    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "warning_sampler: cannot open the display\n");
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    int shown = 0, right = 0, between = 0, hiddenInARow = 0, longestHidden = 0;
    bool closed = false;
    std::map<int, int> samplesPerShowing;
    while (Clock::now() - start < duration) {
        const int showing = countShowings(logPath);
        const xcb_window_t warning = findWarning(display);
        std::string result;
        if (warning == 0) {
            result = "hidden";
        } else {
            const std::string problems = problemsOf(display, warning, mainWindow);
            // Gone while it was looked at: between two showings.
            result = findWarning(display) != warning ? "hidden"
                     : problems.empty()              ? "right"
                                                     : "wrong: " + problems;
        }
        const auto at =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::printf("%6.2f s  showing %d  %s\n", at / 1000.0, showing, result.c_str());

        if (result == "hidden") {
            ++between;
            longestHidden = std::max(longestHidden, ++hiddenInARow);
        } else {
            hiddenInARow = 0;
            ++shown;
            right += result == "right";
            ++samplesPerShowing[showing];
        }
        // Once, after three looks at the second showing: close it as a
        // person would.
        if (!closed && showing == 2 && samplesPerShowing[2] >= 3 && warning != 0) {
            display.requestClose(warning);
            closed = true;
            std::printf("%6.2f s  closed through the window manager\n", at / 1000.0);
        }
        std::fflush(stdout);

        next += period;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next) next = Clock::now();  // a late look does not bunch the rest
    }

    const int showings = countShowings(logPath);
    int unsampled = 0;
    for (int n = 1; n < showings; ++n) unsampled += samplesPerShowing[n] == 0;
    std::printf(
        "summary right=%d shown=%d between=%d longest_hidden=%d showings=%d closed=%d "
        "unsampled=%d\n",
        right, shown, between, longestHidden, showings, closed ? 1 : 0, unsampled);
    return 0;
}
