// The video devices that udev adds, or PipeWire's new nodes, told through
// GStreamer's device providers, started and stopped off the UI thread's
// waits.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/device_monitor.h"

#include "capture/capture_log.h"
#include "capture/gst_handles.h"
#include "common/background.h"
#include "common/owner_link.h"

#include <QByteArray>
#include <QFileInfo>

#include <mutex>

namespace capture {

namespace {

using Link = common::OwnerLink<DeviceMonitor>;

constexpr const char* kV4l2Provider = "v4l2deviceprovider";
constexpr const char* kPipeWireProvider = "pipewiredeviceprovider";

std::mutex providerNameLock;
QByteArray standIn;  // useProvider()'s

QByteArray providerNameFor(DeviceMonitor::Kind kind) {
    const std::lock_guard lock(providerNameLock);
    if (!standIn.isEmpty()) return standIn;
    return kind == DeviceMonitor::Kind::Cameras ? kV4l2Provider : kPipeWireProvider;
}

// udev's daemon tells what it has set up through this socket's folder;
// without it (a container, say) no addition is ever told.
bool udevRuns() { return QFileInfo::exists(QStringLiteral("/run/udev/control")); }

// On the provider's thread. The provider is one for the whole process
// (its factory keeps it), so each monitor listens beside the others.
void onProviderMessage(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
        static_cast<std::shared_ptr<Link>*>(data)->get()->post(
            [](DeviceMonitor& monitor) { emit monitor.deviceAdded(); });
    }
}

void forgetLink(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Link>*>(data); }

}  // namespace

struct DeviceMonitor::Watch {
    std::mutex mutex;
    std::shared_ptr<Link> link;
    gst::ObjectPtr<GstDeviceProvider> provider;  // while started
    gulong listening = 0;                        // on the provider's bus
    bool stopped = false;                        // the monitor is gone

    void start(const QByteArray& name);
    void stop(gst::ObjectPtr<GstDeviceProvider> started, gulong listener);
    void say(bool watching) {
        link->post([watching](DeviceMonitor& monitor) {
            monitor.current = watching ? Stage::Watching : Stage::Unavailable;
            if (watching) {
                emit monitor.watching();
            } else {
                emit monitor.unavailable();
            }
        });
    }
};

// On a thread of its own.
void DeviceMonitor::Watch::start(const QByteArray& name) {
    gst::ensureInitialized();
    if (name == kV4l2Provider && !udevRuns()) {
        qCDebug(lcCapture) << "device monitor: udev does not run; cameras are looked for again";
        return say(false);
    }
    gst::ObjectPtr<GstDeviceProvider> started =
        gst::adoptFloating(gst_device_provider_factory_get_by_name(name.constData()));
    // A provider without a start of its own only lists what is there.
    if (!started || GST_DEVICE_PROVIDER_GET_CLASS(started.get())->start == nullptr) {
        qCDebug(lcCapture) << "device monitor: no provider" << name << "that watches";
        return say(false);
    }
    const gst::BusPtr bus{gst_device_provider_get_bus(started.get())};
    gst_bus_enable_sync_message_emission(bus.get());
    const gulong listener =
        g_signal_connect_data(bus.get(), "sync-message", G_CALLBACK(onProviderMessage),
                              new std::shared_ptr<Link>(link), forgetLink, GConnectFlags{});
    if (gst_device_provider_start(started.get()) == FALSE) {
        g_signal_handler_disconnect(bus.get(), listener);
        gst_bus_disable_sync_message_emission(bus.get());
        qCDebug(lcCapture) << "device monitor: the provider" << name << "did not start";
        return say(false);
    }
    std::unique_lock lock(mutex);
    if (stopped) {
        lock.unlock();
        return stop(std::move(started), listener);
    }
    provider = std::move(started);
    listening = listener;
    qCDebug(lcCapture) << "device monitor: watching" << name;
    say(true);
}

void DeviceMonitor::Watch::stop(gst::ObjectPtr<GstDeviceProvider> started, gulong listener) {
    if (!started) return;
    gst_device_provider_stop(started.get());
    const gst::BusPtr bus{gst_device_provider_get_bus(started.get())};
    g_signal_handler_disconnect(bus.get(), listener);
    gst_bus_disable_sync_message_emission(bus.get());
}

DeviceMonitor::DeviceMonitor(Kind kind, QObject* parent)
    : QObject(parent), watch(std::make_shared<Watch>()), watched(kind) {
    watch->link = std::make_shared<Link>(this);
    common::runDetached([watch = watch, name = providerNameFor(kind)] { watch->start(name); });
}

DeviceMonitor::~DeviceMonitor() {
    watch->link->cut();
    gst::ObjectPtr<GstDeviceProvider> started;
    gulong listener = 0;
    {
        const std::lock_guard lock(watch->mutex);
        watch->stopped = true;
        started = std::move(watch->provider);
        listener = watch->listening;
    }
    // Ends the provider's udev thread: no device is asked anything.
    watch->stop(std::move(started), listener);
}

void DeviceMonitor::useProvider(const char* factoryName) {
    const std::lock_guard lock(providerNameLock);
    standIn = factoryName;
}

}  // namespace capture
