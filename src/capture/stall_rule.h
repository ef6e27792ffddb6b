#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// When a source counts as lost: no frame for the no-frame timeout on top of
// the source's own frame interval, so a slow source is never taken for a
// lost one.

#include "capture/gst_handles.h"

#include <QElapsedTimer>

namespace capture {

// The source's nominal frame interval, from its frames' caps, in
// milliseconds up to a day; 0 when they carry no frame rate (0/1, or none).
qint64 nominalFrameIntervalMs(GstCaps* caps);

class StallRule {
public:
    // A new connection: nothing known about its frames yet.
    void reset();
    // A frame with these caps was taken.
    void frameTaken(GstCaps* caps);
    // Frames stop on purpose (a pause, a pipeline let go): the time until
    // the next one is no gap between frames.
    void forgetLastFrame() { sinceFrame.invalidate(); }

    // The frames' caps are known and carry no frame rate: one picture of a
    // still source.
    bool framesHaveNoRate() const { return caps && nominalIntervalMs == 0; }

    // How long without a frame counts as a stall: `noFrameTimeoutMs` on top
    // of the source's interval (its nominal one; else the longest seen).
    int limitMs(int noFrameTimeoutMs) const;

private:
    gst::CapsPtr caps;
    qint64 nominalIntervalMs = 0;   // 0 when the caps carry no frame rate
    qint64 observedIntervalMs = 0;  // the longest gap between frames taken
    QElapsedTimer sinceFrame;
};

}  // namespace capture
