#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A pipeline's bus, watched from the UI thread: a socket notifier on the
// bus's poll descriptor wakes the event loop, and each waiting message is
// handed to one handler there. Nothing on the bus is ever waited for.

#include "capture/gst_handles.h"

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace capture {

class PipelineBus : public QObject {
    Q_OBJECT

public:
    // Called on the UI thread for each message, in the order posted. It may
    // delete the bus watch (and whatever owns it); no message follows then.
    using Handler = std::function<void(GstMessage*)>;

    PipelineBus(GstBus* bus, Handler handler, QObject* parent = nullptr);
    ~PipelineBus() override;

    PipelineBus(const PipelineBus&) = delete;
    PipelineBus& operator=(const PipelineBus&) = delete;

    // Stops handing out messages for good: whatever else comes is left on
    // the bus and does not wake the event loop again.
    void stop();

private:
    void onActivity();

    gst::BusPtr bus;
    Handler handler;
    std::unique_ptr<QSocketNotifier> notifier;
    bool stopped = false;
};

}  // namespace capture
