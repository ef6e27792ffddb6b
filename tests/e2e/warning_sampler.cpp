// Watches sitback's warning on an X display as a person would see it, one
// look every PERIOD milliseconds (50 by default) for SECONDS seconds, and
// says for every look whether the warning is right. Right means: one
// warning window on each monitor it should cover (one monitor, or every
// monitor with --every-monitor), each at exactly its monitor's rectangle
// (panels included), full screen, stay-on-top, frameless and stacked above
// the main window; on screen, each of those monitors black but for the
// countdown's green text inside the label box centred on that monitor, and
// the grey line of keys in its box under it.
//
// From the moment a showing maps until the program's first paint of it,
// the screen shows the window's black background without the text, and
// with --every-monitor the windows of one showing map one after the other.
// The program tells each window's first paint ("sitback.warning: painted",
// once the display server has the frame). A look taken before every window
// of its showing has told it, that finds only the picture wrong (too few
// windows included), is reported but not counted; every other look counts,
// with no second chance. The windows themselves must be right at once.
//
// With --close, once in the second showing it closes the warning through
// the window manager as a person's close command would (the warning must
// then come back: back_after_close=1 when a showing began after it).
//
//   usage: warning_sampler [--period MS] [--monitor WxH+X+Y]...
//                          [--every-monitor] [--close] MAIN_WINDOW APP_LOG SECONDS
//
// APP_LOG is the program's standard error with the sitback.warning category
// on; each "sitback.warning: shown" line there starts a showing, and the
// "painted" lines after it tell its windows' first paints. One line per
// look goes to standard output, then a line "summary key=value ...".
// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "screen_looks.h"

namespace {

// How far the program's log has got: the showings so far, and the first
// paints told since the last of them began.
struct Told {
    int showings = 0;
    int painted = 0;
    bool operator==(const Told&) const = default;
};

Told readLog(const std::string& logPath) {
    std::ifstream log(logPath);
    Told told;
    for (std::string line; std::getline(log, line);) {
        if (line.find("sitback.warning: shown") != std::string::npos) {
            ++told.showings;
            told.painted = 0;
        } else if (line.find("sitback.warning: painted") != std::string::npos) {
            ++told.painted;
        }
    }
    return told;
}

struct Options {
    std::chrono::milliseconds period{50};
    std::vector<Rect> monitors;
    bool everyMonitor = false;
    bool close = false;
    xcb_window_t mainWindow = 0;
    std::string logPath;
    std::chrono::milliseconds duration{0};
};

bool parse(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--period" && i + 1 < argc) {
            options.period = std::chrono::milliseconds(std::atoi(argv[++i]));
        } else if (arg == "--monitor" && i + 1 < argc) {
            Rect monitor;
            if (std::sscanf(argv[++i], "%dx%d+%d+%d", &monitor.width, &monitor.height, &monitor.x,
                            &monitor.y) != 4) {
                return false;
            }
            options.monitors.push_back(monitor);
        } else if (arg == "--every-monitor") {
            options.everyMonitor = true;
        } else if (arg == "--close") {
            options.close = true;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3 || options.period.count() <= 0) return false;
    options.mainWindow = static_cast<xcb_window_t>(std::strtoul(positional[0].c_str(), nullptr, 0));
    options.logPath = positional[1];
    options.duration = std::chrono::milliseconds(std::atoi(positional[2].c_str()) * 1000);
    return true;
}

// One look at the screen: "hidden", "right", or "wrong: ..." (split into
// what is wrong with the windows and what is wrong with the picture).
struct Look {
    std::vector<xcb_window_t> warnings;
    std::string windowProblems;
    std::string pictureProblems;
    bool tooFewWindows = false;
    bool hidden() const { return warnings.empty(); }
    bool right() const { return !hidden() && windowProblems.empty() && pictureProblems.empty(); }
    std::string text() const {
        if (hidden()) return "hidden";
        if (right()) return "right";
        std::string problems = windowProblems;
        if (!pictureProblems.empty()) problems += (problems.empty() ? "" : "; ") + pictureProblems;
        return "wrong: " + problems;
    }
};

void add(std::string& problems, const std::string& problem) {
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
}

Look look(ScreenLooks& screen, const Options& options) {
    Look result;
    result.warnings = screen.warningWindows();
    if (result.warnings.empty()) return result;

    std::set<size_t> covered;
    for (xcb_window_t warning : result.warnings) {
        const Rect at = screen.geometry(warning);
        const auto monitor = std::find(options.monitors.begin(), options.monitors.end(), at);
        if (monitor == options.monitors.end()) {
            add(result.windowProblems, "a warning at " + at.text() + ", not on a whole monitor");
        } else if (!covered.insert(static_cast<size_t>(monitor - options.monitors.begin()))
                        .second) {
            add(result.windowProblems, "two warnings on " + at.text());
        }
        add(result.windowProblems, screen.windowProblems(warning, options.mainWindow));
    }
    // Too few is what a person sees on a monitor not covered yet, as
    // before a first paint; too many is wrong at once.
    const size_t expected = options.everyMonitor ? options.monitors.size() : 1;
    result.tooFewWindows = result.warnings.size() < expected;
    if (result.warnings.size() != expected) {
        add(result.tooFewWindows ? result.pictureProblems : result.windowProblems,
            std::to_string(result.warnings.size()) + " warning windows, not " +
                std::to_string(expected));
    }
    for (size_t monitor : covered) {
        add(result.pictureProblems, screen.pictureProblems(options.monitors[monitor]));
    }
    // Gone while it was looked at: between two showings.
    if (screen.warningWindows() != result.warnings) result.warnings.clear();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: warning_sampler [--period MS] [--monitor WxH+X+Y]... "
                     "[--every-monitor] [--close] MAIN_WINDOW APP_LOG SECONDS\n");
        return 2;
    }
    ScreenLooks screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "warning_sampler: cannot open the display\n");
        return 2;
    }
    if (options.monitors.empty()) options.monitors.push_back(screen.root());

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto msSinceStart = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    Clock::time_point next = start;
    int shown = 0, right = 0, between = 0, beforePaint = 0;
    long long hiddenSince = -1, longestHiddenMs = 0;
    bool closed = false;
    int showingsAtClose = 0;
    std::map<int, int> samplesPerShowing;
    const int windowsPerShowing =
        options.everyMonitor ? static_cast<int>(options.monitors.size()) : 1;
    for (; Clock::now() - start < options.duration; std::this_thread::sleep_until(next)) {
        next += options.period;
        if (Clock::now() > next) next = Clock::now();  // a late look does not bunch the rest

        const Told before = readLog(options.logPath);
        const Look seen = look(screen, options);
        const Told after = readLog(options.logPath);
        const int showing = after.showings;
        const long long at = msSinceStart();
        // A look across the start of a showing may have seen it before it
        // was told.
        const bool unpainted =
            before.showings != after.showings || before.painted < windowsPerShowing;
        if (unpainted && !seen.hidden() && seen.windowProblems.empty() &&
            !seen.pictureProblems.empty()) {
            std::printf("%6.2f s  showing %d  before its first paint (%s)\n",
                        static_cast<double>(at) / 1000.0, showing, seen.pictureProblems.c_str());
            ++beforePaint;
            std::fflush(stdout);
            continue;
        }
        std::printf("%6.2f s  showing %d  %s\n", static_cast<double>(at) / 1000.0, showing,
                    seen.text().c_str());

        if (seen.hidden()) {
            ++between;
            if (hiddenSince < 0) hiddenSince = at;
            longestHiddenMs = std::max(longestHiddenMs, at - hiddenSince);
        } else {
            hiddenSince = -1;
            ++shown;
            right += seen.right();
            ++samplesPerShowing[showing];
        }
        // Once, after three looks at the second showing: close it as a
        // person would.
        if (options.close && !closed && showing == 2 && samplesPerShowing[2] >= 3 &&
            !seen.hidden()) {
            screen.requestClose(seen.warnings.front());
            closed = true;
            showingsAtClose = showing;
            std::printf("%6.2f s  closed through the window manager\n",
                        static_cast<double>(at) / 1000.0);
        }
        std::fflush(stdout);
    }

    const int showings = readLog(options.logPath).showings;
    int unsampled = 0;
    for (int n = 1; n < showings; ++n) unsampled += samplesPerShowing[n] == 0;
    std::printf(
        "summary right=%d shown=%d between=%d longest_hidden_ms=%lld showings=%d closed=%d "
        "unsampled=%d before_paint=%d back_after_close=%d\n",
        right, shown, between, longestHiddenMs, showings, closed ? 1 : 0, unsampled, beforePaint,
        closed && showings > showingsAtClose ? 1 : 0);
    return 0;
}
