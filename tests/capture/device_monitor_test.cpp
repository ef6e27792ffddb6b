// The device monitor against a stand-in device provider registered here:
// additions told, a missing provider, a monitor gone while it starts,
// monitors beside each other.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/device_monitor.h"
#include "capture/gst_handles.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using capture::DeviceMonitor;

namespace {

// A provider whose start can be held back, that adds one device when it
// starts and more when asked.
struct FakeProvider {
    GstDeviceProvider parent;
};
struct FakeProviderClass {
    GstDeviceProviderClass parent;
};

std::mutex gate;
std::condition_variable gateOpened;
bool startHeld = false;
std::atomic<int> stops{0};
std::atomic<GstDeviceProvider*> running{nullptr};

GType fakeDeviceType() {
    static const GType type =
        g_type_register_static_simple(GST_TYPE_DEVICE, "SitbackFakeDevice", sizeof(GstDeviceClass),
                                      nullptr, sizeof(GstDevice), nullptr, GTypeFlags{});
    return type;
}

void addDevice(GstDeviceProvider* provider) {
    GstDevice* device = GST_DEVICE(g_object_new(fakeDeviceType(), "display-name", "camera",
                                                "device-class", "Video/Source", nullptr));
    gst_device_provider_device_add(provider, device);  // takes the floating reference
}

gboolean fakeStart(GstDeviceProvider* provider) {
    {
        std::unique_lock lock(gate);
        gateOpened.wait(lock, [] { return !startHeld; });
    }
    addDevice(provider);
    running = provider;
    return TRUE;
}

void fakeStop(GstDeviceProvider*) {
    running = nullptr;
    ++stops;
}

void fakeClassInit(gpointer klass, gpointer) {
    auto* providerClass = static_cast<GstDeviceProviderClass*>(klass);
    providerClass->start = fakeStart;
    providerClass->stop = fakeStop;
    gst_device_provider_class_set_static_metadata(providerClass, "Stand-in cameras", "Video/Source",
                                                  "Cameras for a test", "sitback");
}

void registerFakeProvider() {
    const GType type = g_type_register_static_simple(
        GST_TYPE_DEVICE_PROVIDER, "SitbackFakeProvider", sizeof(FakeProviderClass), fakeClassInit,
        sizeof(FakeProvider), nullptr, GTypeFlags{});
    gst_device_provider_register(nullptr, "sitbackfakeprovider", GST_RANK_NONE, type);
}

void holdStart(bool held) {
    {
        const std::lock_guard lock(gate);
        startHeld = held;
    }
    gateOpened.notify_all();
}

}  // namespace

class DeviceMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        capture::gst::ensureInitialized();
        registerFakeProvider();
    }

    void init() { DeviceMonitor::useProvider("sitbackfakeprovider"); }

    void cleanupTestCase() { DeviceMonitor::useProvider(""); }

    // A device there at start is told, and each one added later.
    void tellsAdditions() {
        DeviceMonitor monitor(DeviceMonitor::Kind::Cameras);
        QSignalSpy watching(&monitor, &DeviceMonitor::watching);
        QSignalSpy added(&monitor, &DeviceMonitor::deviceAdded);
        QCOMPARE(monitor.stage(), DeviceMonitor::Stage::Starting);
        QTRY_COMPARE(watching.count(), 1);
        QCOMPARE(monitor.stage(), DeviceMonitor::Stage::Watching);
        QTRY_COMPARE(added.count(), 1);
        addDevice(running);
        QTRY_COMPARE(added.count(), 2);
    }

    // No such provider: unavailable, so a connection keeps its timer.
    void withoutAProviderIsUnavailable() {
        DeviceMonitor::useProvider("nosuchdeviceprovider");
        DeviceMonitor monitor(DeviceMonitor::Kind::Cameras);
        QSignalSpy unavailable(&monitor, &DeviceMonitor::unavailable);
        QTRY_COMPARE(unavailable.count(), 1);
        QCOMPARE(monitor.stage(), DeviceMonitor::Stage::Unavailable);
    }

    // Cameras are only told of by udev's daemon; where it does not run
    // (a container), the V4L2 monitor says at once that it cannot watch.
    void v4l2WithoutUdevIsUnavailable() {
        if (QFileInfo::exists(QStringLiteral("/run/udev/control"))) QSKIP("udev runs here");
        DeviceMonitor::useProvider("");
        DeviceMonitor monitor(DeviceMonitor::Kind::Cameras);
        QSignalSpy unavailable(&monitor, &DeviceMonitor::unavailable);
        QTRY_COMPARE(unavailable.count(), 1);
    }

    // Gone while its provider still starts: the provider is stopped once
    // it has started, and nothing reaches the gone monitor.
    void goneWhileStarting() {
        const int stopsBefore = stops;
        holdStart(true);
        auto monitor = std::make_unique<DeviceMonitor>(DeviceMonitor::Kind::Cameras);
        monitor.reset();
        holdStart(false);
        QTRY_COMPARE(stops.load(), stopsBefore + 1);
        QVERIFY(running == nullptr);
    }

    // Two monitors share the process's one provider: both are told, and
    // one that goes leaves the other watching.
    void monitorsBesideEachOther() {
        DeviceMonitor first(DeviceMonitor::Kind::Cameras);
        QSignalSpy firstAdded(&first, &DeviceMonitor::deviceAdded);
        QTRY_COMPARE(first.stage(), DeviceMonitor::Stage::Watching);
        auto second = std::make_unique<DeviceMonitor>(DeviceMonitor::Kind::Cameras);
        QSignalSpy secondAdded(second.get(), &DeviceMonitor::deviceAdded);
        QTRY_COMPARE(second->stage(), DeviceMonitor::Stage::Watching);
        firstAdded.clear();
        addDevice(running);
        QTRY_COMPARE(firstAdded.count(), 1);
        QTRY_COMPARE(secondAdded.count(), 1);
        second.reset();
        QVERIFY(running != nullptr);
        addDevice(running);
        QTRY_COMPARE(firstAdded.count(), 2);
    }
};

QTEST_GUILESS_MAIN(DeviceMonitorTest)
#include "device_monitor_test.moc"
