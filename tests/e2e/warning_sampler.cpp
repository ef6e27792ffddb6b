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
// From the moment a showing maps until the program's first paint, the
// screen still shows what was there before, and with --every-monitor the
// windows of one showing map one after the other. So a first look at a
// showing that finds only the picture wrong looks again 50 ms later, and
// counts that second look; one that finds too few windows looks again every
// 50 ms up to four times. A later look gets no second chance.
//
// With --close, once in the second showing it closes the warning through
// the window manager as a person's close command would (the warning must
// then come back).
//
//   usage: warning_sampler [--period MS] [--monitor WxH+X+Y]...
//                          [--every-monitor] [--close] MAIN_WINDOW APP_LOG SECONDS
//
// APP_LOG is the program's standard error with the sitback.warning category
// on; each "sitback.warning: shown" line there starts a showing. One line per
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

int countShowings(const std::string& logPath) {
    std::ifstream log(logPath);
    int showings = 0;
    for (std::string line; std::getline(log, line);) {
        showings += line.find("sitback.warning: shown") != std::string::npos;
    }
    return showings;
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
    int shown = 0, right = 0, between = 0, relooked = 0;
    long long hiddenSince = -1, longestHiddenMs = 0;
    bool closed = false;
    std::vector<xcb_window_t> lastWarnings;
    std::map<int, int> samplesPerShowing;
    while (Clock::now() - start < options.duration) {
        const int showing = countShowings(options.logPath);
        Look seen = look(screen, options);
        // A first look at a showing whose windows are right but whose
        // picture is not may have come before the first paint: one more
        // look. While the showing's windows are still mapping one after
        // the other, a few more.
        for (int again = 0;
             !seen.hidden() && seen.warnings != lastWarnings && seen.windowProblems.empty() &&
             !seen.pictureProblems.empty() && (again == 0 || (seen.tooFewWindows && again < 4));
             ++again) {
            std::printf("%6.2f s  first look before the first paint? (%s); again:\n",
                        static_cast<double>(msSinceStart()) / 1000.0, seen.pictureProblems.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = look(screen, options);
            ++relooked;
        }
        const long long at = msSinceStart();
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
        lastWarnings = seen.warnings;
        // Once, after three looks at the second showing: close it as a
        // person would.
        if (options.close && !closed && showing == 2 && samplesPerShowing[2] >= 3 &&
            !seen.hidden()) {
            screen.requestClose(seen.warnings.front());
            closed = true;
            std::printf("%6.2f s  closed through the window manager\n",
                        static_cast<double>(at) / 1000.0);
        }
        std::fflush(stdout);

        next += options.period;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next) next = Clock::now();  // a late look does not bunch the rest
    }

    const int showings = countShowings(options.logPath);
    int unsampled = 0;
    for (int n = 1; n < showings; ++n) unsampled += samplesPerShowing[n] == 0;
    std::printf(
        "summary right=%d shown=%d between=%d longest_hidden_ms=%lld showings=%d closed=%d "
        "unsampled=%d relooked=%d\n",
        right, shown, between, longestHiddenMs, showings, closed ? 1 : 0, unsampled, relooked);
    return 0;
}
