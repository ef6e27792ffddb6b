// When a source counts as lost: the no-frame timeout on top of its interval.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/stall_rule.h"

#include <algorithm>

namespace capture {

namespace {

// The longest frame interval the stall rule waits for: a day.
constexpr qint64 kLongestFrameIntervalMs = 24 * 60 * 60 * 1000;

}  // namespace

qint64 nominalFrameIntervalMs(GstCaps* caps) {
    gint numerator = 0;
    gint denominator = 0;
    if (caps == nullptr || gst_caps_get_size(caps) == 0 ||
        !gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &numerator,
                                    &denominator) ||
        numerator <= 0 || denominator <= 0) {
        return 0;
    }
    return std::min(qint64{denominator} * 1000 / numerator, kLongestFrameIntervalMs);
}

void StallRule::reset() {
    caps.reset();
    nominalIntervalMs = 0;
    observedIntervalMs = 0;
}

void StallRule::frameTaken(GstCaps* frameCaps) {
    if (frameCaps != caps.get()) {
        caps.reset(frameCaps != nullptr ? gst_caps_ref(frameCaps) : nullptr);
        nominalIntervalMs = nominalFrameIntervalMs(frameCaps);
    }
    if (sinceFrame.isValid()) {
        observedIntervalMs =
            std::min(std::max(observedIntervalMs, sinceFrame.elapsed()), kLongestFrameIntervalMs);
    }
    sinceFrame.start();
}

int StallRule::limitMs(int noFrameTimeoutMs) const {
    const qint64 interval = nominalIntervalMs > 0 ? nominalIntervalMs : observedIntervalMs;
    return static_cast<int>(noFrameTimeoutMs + interval);
}

}  // namespace capture
