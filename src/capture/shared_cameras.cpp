// The cameras PipeWire offers, listed and found again by node name.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/shared_cameras.h"

#include "capture/camera_list.h"
#include "capture/capture_log.h"
#include "capture/failure_text.h"
#include "capture/failure_words.h"
#include "common/background.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace capture {

namespace {

// Empty, non-numeric or overflowing text gives nothing, which keeps a missing serial apart from a
// real serial 0.
std::optional<qulonglong> serialNumber(const QString& serial) {
    bool ok = false;
    const qulonglong number = serial.toULongLong(&ok);
    return ok ? std::optional<qulonglong>(number) : std::nullopt;
}

// Nothing when a PipeWire daemon accepts us; otherwise why not. Opening
// PipeWire's source element connects to the daemon exactly as a preview
// would, and asks for no camera yet.
std::optional<Failure> pipeWireProblem() {
    gst::ElementPtr source = gst::adoptFloating(gst_element_factory_make("pipewiresrc", nullptr));
    if (!source) {
        return describePipeWireConnectError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, {});
    }
    const gst::BusPtr bus{gst_bus_new()};
    gst_element_set_bus(source.get(), bus.get());
    std::optional<Failure> problem;
    if (gst_element_set_state(source.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        const gst::MessagePtr message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)};
        gst::ErrorSlot slot;
        if (message) {
            gst_message_parse_error(message.get(), slot.out(), nullptr);
        }
        const gst::ErrorPtr error = slot.take();
        problem =
            error ? describePipeWireConnectError(error->domain, error->code,
                                                 QString::fromUtf8(error->message))
                  : describePipeWireConnectError(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, {});
    }
    gst_element_set_state(source.get(), GST_STATE_NULL);
    gst_element_set_bus(source.get(), nullptr);
    return problem;
}

// Whether the PipeWire provider must run to list what the daemon has. From
// PipeWire 1.4 on it must: unstarted, it probes, and 1.4's probe hands back
// list items that are not devices; started for the one call it lists them.
// Before 1.4 it is not started: a started provider of 0.3 corrupts the heap
// when its thread ends, while its probe lists well. When it cannot start, the
// daemon cannot be reached and there is nothing to list.
bool providerMustRun() {
    const gst::ObjectPtr<GstPlugin> plugin{
        gst_registry_find_plugin(gst_registry_get(), "pipewire")};
    const char* version = plugin ? gst_plugin_get_version(plugin.get()) : nullptr;
    int major = 0;
    int minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) {
        return false;
    }
    return major > 1 || (major == 1 && minor >= 4);
}

}  // namespace

// Returns positions in `entries`, not copies. Named nodes with serials "10", "", "9", "10" give 2,
// 0, 1: the second "10" is dropped, 9 sorts before 10, and the node without a serial comes last.
std::vector<std::size_t> sharedCameraOrder(const std::vector<SharedNodeEntry>& entries) {
    std::vector<std::size_t> kept;
    std::set<QString> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SharedNodeEntry& entry = entries[i];
        // A node with neither name nor serial is left out because target() and identity() would
        // both be empty.
        if (entry.mediaClass != QLatin1String("Video/Source") ||
            (!entry.role.isEmpty() && entry.role != QLatin1String("Camera")) ||
            (entry.nodeName.isEmpty() && entry.serial.isEmpty())) {
            continue;
        }
        // The first entry with a serial wins. Empty serials skip this test, or all nodes without
        // one would collapse into a single camera.
        if (!entry.serial.isEmpty() && !seen.insert(entry.serial).second) {
            continue;
        }
        kept.push_back(i);
    }
    // By serial as a number; nodes without one (not expected) after them.
    std::stable_sort(kept.begin(), kept.end(), [&entries](std::size_t a, std::size_t b) {
        const auto serialA = serialNumber(entries[a].serial);
        const auto serialB = serialNumber(entries[b].serial);
        if (serialA && serialB) {
            return *serialA < *serialB;
        }
        // Two nodes without a numeric serial compare as equal, so the stable sort leaves them in
        // the order they were reported.
        return serialA.has_value() && !serialB.has_value();
    });
    return kept;
}

std::optional<SharedCamera> findSharedCamera(const std::vector<SharedCamera>& cameras,
                                             const QString& identity) {
    if (identity.isEmpty()) {
        return std::nullopt;
    }
    // Where several cameras share a node name the first wins, which in a list from
    // listSharedCameras() is the one with the lowest serial. A serial matches only a camera that
    // has no name.
    for (const SharedCamera& camera : cameras) {
        if (camera.identity() == identity) {
            return camera;
        }
    }
    return std::nullopt;
}

SharedCameraListing listSharedCameras() {
    gst::ensureInitialized();
    const gst::ObjectPtr<GstDeviceProvider> provider =
        gst::adoptFloating(gst_device_provider_factory_get_by_name("pipewiredeviceprovider"));
    if (!provider) {
        return {{},
                describePipeWireConnectError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, {})};
    }
    // One look at what the daemon has now.
    gst::ObjectListPtr devices;
    if (providerMustRun()) {
        if (gst_device_provider_start(provider.get())) {
            devices.reset(gst_device_provider_get_devices(provider.get()));
            gst_device_provider_stop(provider.get());
        }
    } else {
        devices.reset(gst_device_provider_get_devices(provider.get()));
    }
    std::vector<SharedNodeEntry> entries;
    for (GList* item = devices.get(); item != nullptr; item = item->next) {
        if (!GST_IS_DEVICE(item->data)) {
            continue;
        }
        auto* device = GST_DEVICE(item->data);
        const gst::StructurePtr properties{gst_device_get_properties(device)};
        SharedNodeEntry entry;
        entry.description = devicePropertyText(properties.get(), "node.description");
        if (entry.description.isEmpty()) {
            const gst::CharPtr name{gst_device_get_display_name(device)};
            entry.description = name ? QString::fromUtf8(name.get()) : QString();
        }
        entry.nodeName = devicePropertyText(properties.get(), "node.name");
        entry.serial = devicePropertyText(properties.get(), "object.serial");
        entry.mediaClass = devicePropertyText(properties.get(), "media.class");
        if (entry.mediaClass.isEmpty()) {
            const gst::CharPtr deviceClass{gst_device_get_device_class(device)};
            entry.mediaClass = deviceClass ? QString::fromUtf8(deviceClass.get()) : QString();
        }
        entry.role = devicePropertyText(properties.get(), "media.role");
        if (const gst::CapsPtr caps{gst_device_get_caps(device)}) {
            const gst::CharPtr text{gst_caps_to_string(caps.get())};
            entry.modes = QString::fromUtf8(text.get());
        }
        entries.push_back(std::move(entry));
    }

    SharedCameraListing listing;
    for (std::size_t index : sharedCameraOrder(entries)) {
        SharedCamera camera;
        camera.index = static_cast<int>(listing.cameras.size());
        camera.description = entries[index].description;
        camera.nodeName = entries[index].nodeName;
        camera.serial = entries[index].serial;
        camera.modes = entries[index].modes;
        listing.cameras.push_back(std::move(camera));
    }
    if (listing.cameras.empty()) {
        // No camera, or no PipeWire at all: the listing looks the same.
        listing.problem = pipeWireProblem();
    }
    qCDebug(lcCapture) << "PipeWire offers" << listing.cameras.size() << "cameras"
                       << (listing.problem ? inEnglish(*listing.problem) : QString());
    return listing;
}

QFuture<SharedCameraListing> listSharedCamerasInBackground() {
    return common::inBackground(&listSharedCameras);
}

std::optional<SharedCameraListing> listSharedCamerasWithin(int timeoutMs) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<SharedCameraListing> listing;
    };
    auto outcome = std::make_shared<Outcome>();
    common::runDetached([outcome] {
        SharedCameraListing listing = listSharedCameras();
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->listing = std::move(listing);
        outcome->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(outcome->mutex);
    outcome->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&outcome] { return outcome->listing.has_value(); });
    return outcome->listing;
}

}  // namespace capture
