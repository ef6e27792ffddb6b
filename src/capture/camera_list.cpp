// The machine's V4L2 cameras, listed in a stable order.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_list.h"

#include "capture/capture_log.h"
#include "capture/source_identity.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <set>

namespace capture {

namespace {

// Asks GStreamer's V4L2 provider for its devices, keeps the video sources whose caps allow raw or
// JPEG video, and numbers them as cameras. enumerateCameraDevices() collects the kept devices in
// parallel vectors; cameraOrder() then returns positions into those vectors, so filtering,
// duplicates and sorting are settled before a camera gets its index. listCameras() runs the same
// enumeration and passes on only the info part, so both number cameras alike. The helper here
// reads N out of /dev/videoN and gives nothing for another path, or for digits that overflow a
// long long.
std::optional<long long> videoNodeNumber(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("^/dev/video(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const long long number = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<long long>(number) : std::nullopt;
}

}  // namespace

QString devicePropertyText(const GstStructure* properties, const char* key) {
    if (properties == nullptr) {
        return {};
    }
    // Null both when the key is absent and when its field is not a string. The text belongs to the
    // structure; fromUtf8() copies it, so the result may outlive `properties`.
    const gchar* value = gst_structure_get_string(properties, key);
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

std::vector<std::size_t> cameraOrder(const std::vector<DeviceEntry>& entries) {
    std::vector<std::size_t> kept;
    std::set<QString> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString& path = entries[i].devicePath;
        // An empty path is skipped before it reaches the set. For a repeated path insert() reports
        // false, so the earlier entry keeps its place.
        if (path.isEmpty() || !seen.insert(path).second) {
            continue;
        }
        kept.push_back(i);
    }
    // /dev/videoN by N; other node names (rare) after them, by name.
    std::stable_sort(kept.begin(), kept.end(), [&entries](std::size_t a, std::size_t b) {
        // Compared as numbers, /dev/video2 comes before /dev/video10; as text it would come after.
        const auto numberA = videoNodeNumber(entries[a].devicePath);
        const auto numberB = videoNodeNumber(entries[b].devicePath);
        if (numberA && numberB) {
            return *numberA < *numberB;
        }
        // Exactly one of the two has a number, and that one goes first. Without this step, mixed
        // pairs would have no consistent order, which the sort requires.
        if (numberA.has_value() != numberB.has_value()) {
            return numberA.has_value();
        }
        return entries[a].devicePath < entries[b].devicePath;
    });
    return kept;
}

std::vector<CameraDevice> enumerateCameraDevices() {
    gst::ensureInitialized();
    // The V4L2 provider alone, asked once: a device monitor would also ask
    // PipeWire's provider, which waits for as long as its daemon does not
    // answer.
    const gst::ObjectPtr<GstDeviceProvider> provider =
        gst::adoptFloating(gst_device_provider_factory_get_by_name("v4l2deviceprovider"));
    if (!provider) {
        qCDebug(lcCapture) << "no V4L2 device provider (gstreamer1.0-plugins-good missing?)";
        return {};
    }
    // Only nodes that deliver raw or MJPEG video: metadata nodes offer
    // neither and are left out here.
    const gst::CapsPtr filter{gst_caps_from_string("video/x-raw; image/jpeg")};

    // `deviceOf` below holds plain pointers to this list's devices, so the list must live until
    // the last loop has asked them for their caps.
    gst::ObjectListPtr devices{gst_device_provider_get_devices(provider.get())};
    std::vector<DeviceEntry> entries;
    std::vector<GstDevice*> deviceOf;
    std::vector<QString> identities;
    for (GList* item = devices.get(); item != nullptr; item = item->next) {
        auto* device = static_cast<GstDevice*>(item->data);
        if (gst_device_has_classes(device, "Video/Source") == FALSE) {
            continue;
        }
        const gst::CapsPtr caps{gst_device_get_caps(device)};
        if (!caps || gst_caps_can_intersect(caps.get(), filter.get()) == FALSE) {
            continue;
        }
        const gst::StructurePtr properties{gst_device_get_properties(device)};
        QString path = devicePropertyText(properties.get(), "device.path");
        if (path.isEmpty()) {
            path = devicePropertyText(properties.get(), "api.v4l2.path");
        }
        const gst::CharPtr name{gst_device_get_display_name(device)};
        const QString identity =
            v4l2Identity(devicePropertyText(properties.get(), "api.v4l2.cap.card"),
                         devicePropertyText(properties.get(), "api.v4l2.cap.bus_info"), path);
        // The three vectors grow together, after every `continue`, so that one position means the
        // same device in all of them.
        entries.push_back({name ? QString::fromUtf8(name.get()) : QString(), path});
        identities.push_back(identity);
        deviceOf.push_back(device);
    }

    std::vector<CameraDevice> cameras;
    for (std::size_t entry : cameraOrder(entries)) {
        CameraDevice camera;
        // Taken before the push, so indexes run 0, 1, 2 without gaps even when the nodes are
        // video0, video2 and video4.
        camera.info.index = static_cast<int>(cameras.size());
        camera.info.name = entries[entry].name;
        camera.info.devicePath = entries[entry].devicePath;
        camera.identity = identities[entry];
        camera.caps.reset(gst_device_get_caps(deviceOf[entry]));
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::vector<CameraInfo> listCameras() {
    std::vector<CameraInfo> cameras;
    for (const CameraDevice& device : enumerateCameraDevices()) {
        cameras.push_back(device.info);
    }
    return cameras;
}

}  // namespace capture
