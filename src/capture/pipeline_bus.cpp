// A pipeline's bus, watched from the event loop.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pipeline_bus.h"

#include <QPointer>
#include <QSocketNotifier>

#include "common/handover_mark.h"

namespace capture {

namespace {

// On the thread that posts, as each message goes onto the bus.
GstBusSyncReply markPosted(GstBus* /*bus*/, GstMessage* message, gpointer /*data*/) {
    common::markHandedOver(message);
    return GST_BUS_PASS;
}

}  // namespace

PipelineBus::PipelineBus(GstBus* watched, Handler messageHandler, QObject* parent)
    : QObject(parent), bus(GST_BUS(gst_object_ref(watched))), handler(std::move(messageHandler)) {
    // GStreamer keeps the descriptor readable while messages wait, so one
    // wake-up may find several and an emptied bus stops waking us.
    GPollFD pollFd{};
    gst_bus_get_pollfd(bus.get(), &pollFd);
    notifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &PipelineBus::onActivity);
    // The bus's queue hands each message over with locks of GStreamer's own.
    if (common::kHandoversMarked) {
        gst_bus_set_sync_handler(bus.get(), &markPosted, nullptr, nullptr);
    }
}

PipelineBus::~PipelineBus() {
    if (common::kHandoversMarked) gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    // We may be inside the notifier's activated(): let it go later.
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

void PipelineBus::stop() {
    stopped = true;
    notifier->setEnabled(false);
}

void PipelineBus::onActivity() {
    const QPointer<PipelineBus> alive(this);
    while (alive && !stopped) {
        const gst::MessagePtr message{gst_bus_pop(bus.get())};
        if (!message) {
            return;
        }
        common::markTakenOver(message.get());
        // A copy: the handler may delete this watch, and the original with it.
        const Handler handle = handler;
        handle(message.get());
    }
}

}  // namespace capture
