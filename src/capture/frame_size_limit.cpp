// Which frame sizes are taken, and the guard before they are allocated.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_size_limit.h"

#include "capture/capture_log.h"
#include "capture/failure_words.h"
#include "capture/gst_handles.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace capture {

namespace {

QString megabytes(std::int64_t bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MB");
}

// The address space this process uses now, from /proc/self/statm.
std::optional<std::int64_t> addressSpaceUsed() {
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    unsigned long long pages = 0;
    const bool read = std::fscanf(file, "%llu", &pages) == 1;
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(pages) * pageSize;
}

// --- The guard on the pipeline ----------------------------------------------------
//
// Frames too large are refused while their format is agreed on, before
// the element that makes them allocates one: such sizes are taken out of
// what our pads answer to caps queries (a camera then picks a smaller
// mode; a source fixed to such a size cannot agree on one at all), and caps
// of that size are not accepted. The reason goes on the bus, once.

struct SizeGuard {
    std::atomic<bool> told{false};
};

// Why frames of this caps structure are not taken; nothing when they are,
// or when it does not fix their size.
std::optional<Failure> frameSizeProblemOf(const GstStructure* structure) {
    int width = 0;
    int height = 0;
    if (!gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height) || width <= 0 || height <= 0) {
        return {};
    }
    // A compressed picture is decoded into at least this much.
    std::int64_t frameBytes = std::int64_t{width} * height * 4;
    if (gst_structure_has_name(structure, "video/x-raw")) {
        const gst::CapsPtr caps{gst_caps_new_full(gst_structure_copy(structure), nullptr)};
        GstVideoInfo info;
        if (gst_caps_is_fixed(caps.get()) && gst_video_info_from_caps(&info, caps.get())) {
            frameBytes = static_cast<std::int64_t>(GST_VIDEO_INFO_SIZE(&info));
        }
    }
    return frameSizeProblem(width, height, frameBytes, addressSpaceLeft());
}

std::optional<Failure> frameSizeProblemOf(const GstCaps* caps) {
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps); ++i) {
        if (std::optional<Failure> problem = frameSizeProblemOf(gst_caps_get_structure(caps, i))) {
            return problem;
        }
    }
    return {};
}

void tell(GstPad* pad, SizeGuard* guard, const Failure& problem) {
    if (guard->told.exchange(true)) {
        return;
    }
    qCDebug(lcCapture) << "refused:" << problem;
    postFrameTooLarge(pad, problem);
}

// Streaming (or negotiating) thread: a caps query answered by a pad of
// ours, on its way back. Fixed sizes too large are taken out.
GstPadProbeReturn limitCapsAnswer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (query == nullptr) {
        return GST_PAD_PROBE_OK;
    }
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps* caps = nullptr;
        gst_query_parse_accept_caps(query, &caps);
        if (const std::optional<Failure> problem = frameSizeProblemOf(caps)) {
            gst_query_set_accept_caps_result(query, FALSE);
            tell(pad, static_cast<SizeGuard*>(data), *problem);
        }
        return GST_PAD_PROBE_OK;
    }
    if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* answer = nullptr;
    gst_query_parse_caps_result(query, &answer);
    if (answer == nullptr || gst_caps_is_any(answer)) {
        return GST_PAD_PROBE_OK;
    }
    gst::CapsPtr kept{gst_caps_new_empty()};
    std::optional<Failure> problem;
    for (guint i = 0; i < gst_caps_get_size(answer); ++i) {
        const GstStructure* structure = gst_caps_get_structure(answer, i);
        if (std::optional<Failure> why = frameSizeProblemOf(structure)) {
            if (!problem) problem = std::move(why);
            continue;
        }
        const GstCapsFeatures* features = gst_caps_get_features(answer, i);
        gst_caps_append_structure_full(kept.get(), gst_structure_copy(structure),
                                       features ? gst_caps_features_copy(features) : nullptr);
    }
    if (!problem) {
        return GST_PAD_PROBE_OK;
    }
    gst_query_set_caps_result(query, kept.get());
    if (gst_caps_is_empty(kept.get())) {
        tell(pad, static_cast<SizeGuard*>(data), *problem);
    }
    return GST_PAD_PROBE_OK;
}

// Streaming thread: caps arriving at a pad of ours, from an element that
// did not ask first. Refused, so it fails to negotiate.
GstPadProbeReturn refuseLargeCaps(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const std::optional<Failure> problem = frameSizeProblemOf(caps);
    if (!problem) {
        return GST_PAD_PROBE_OK;
    }
    tell(pad, static_cast<SizeGuard*>(data), *problem);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
    return GST_PAD_PROBE_HANDLED;
}

}  // namespace

std::optional<Failure> frameSizeProblem(std::int64_t width, std::int64_t height,
                                        std::int64_t frameBytes,
                                        std::optional<std::int64_t> addressSpaceLeft) {
    const QString size = QStringLiteral("%1 x %2").arg(width).arg(height);
    if (width > kMaxFramePixels || height > kMaxFramePixels || width * height > kMaxFramePixels) {
        return Failure{FailureKind::PicturesTooLarge,
                       {size, QString::number(kMaxFramePixels / 1'000'000)}};
    }
    if (addressSpaceLeft && frameBytes * kFrameBuffersAtOnce > *addressSpaceLeft) {
        return Failure{FailureKind::PicturesOverMemory,
                       {size, megabytes(frameBytes * kFrameBuffersAtOnce),
                        megabytes(std::max<std::int64_t>(0, *addressSpaceLeft))}};
    }
    return {};
}

std::optional<Failure> pngHeaderProblem(const std::uint8_t* head, std::size_t size) {
    // The signature, then the IHDR chunk: its length, its type, the width
    // and the height, big-endian.
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 24 || std::memcmp(head, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0) {
        return {};
    }
    const auto bigEndian = [head](std::size_t at) {
        return (std::int64_t{head[at]} << 24) | (std::int64_t{head[at + 1]} << 16) |
               (std::int64_t{head[at + 2]} << 8) | std::int64_t{head[at + 3]};
    };
    const std::int64_t width = bigEndian(16);
    const std::int64_t height = bigEndian(20);
    // Each side alone may be too large (and their product beyond 64 bits).
    if (width > kMaxFramePixels || height > kMaxFramePixels) {
        return frameSizeProblem(width, height, 0, std::nullopt);
    }
    return frameSizeProblem(width, height, width * height * 4, addressSpaceLeft());
}

std::optional<std::int64_t> addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> used = addressSpaceUsed();
    if (!used) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(limit.rlim_cur) - *used;
}

void guardFrameSize(std::initializer_list<GstElement*> elements) {
    const auto guard = std::make_shared<SizeGuard>();
    const auto release = [](gpointer data) {
        delete static_cast<std::shared_ptr<SizeGuard>*>(data);
    };
    for (GstElement* element : elements) {
        const gst::ObjectPtr<GstPad> pad{gst_element_get_static_pad(element, "sink")};
        gst_pad_add_probe(
            pad.get(),
            static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_BOTH | GST_PAD_PROBE_TYPE_PULL),
            [](GstPad* p, GstPadProbeInfo* info, gpointer data) {
                return limitCapsAnswer(p, info,
                                       static_cast<std::shared_ptr<SizeGuard>*>(data)->get());
            },
            new std::shared_ptr<SizeGuard>(guard), release);
        gst_pad_add_probe(
            pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad* p, GstPadProbeInfo* info, gpointer data) {
                return refuseLargeCaps(p, info,
                                       static_cast<std::shared_ptr<SizeGuard>*>(data)->get());
            },
            new std::shared_ptr<SizeGuard>(guard), release);
    }
}

namespace {

// The fields of kFrameTooLargeMessage: the kind, and its arguments.
constexpr const char* kKindField = "kind";
constexpr std::array<const char*, 3> kArgFields{"arg1", "arg2", "arg3"};

}  // namespace

void postFrameTooLarge(GstPad* pad, const Failure& problem) {
    const gst::ObjectPtr<GstElement> element{gst_pad_get_parent_element(pad)};
    if (!element) {
        return;
    }
    GstStructure* fields = gst_structure_new(kFrameTooLargeMessage, kKindField, G_TYPE_INT,
                                             static_cast<int>(problem.kind), nullptr);
    for (qsizetype i = 0; i < problem.args.size() && i < qsizetype{kArgFields.size()}; ++i) {
        gst_structure_set(fields, kArgFields[static_cast<std::size_t>(i)], G_TYPE_STRING,
                          problem.args[i].toUtf8().constData(), nullptr);
    }
    gst_element_post_message(element.get(),
                             gst_message_new_application(GST_OBJECT(element.get()), fields));
}

Failure frameTooLargeIn(const GstStructure* message) {
    int kind = static_cast<int>(FailureKind::PicturesTooLarge);
    gst_structure_get_int(message, kKindField, &kind);
    Failure failure{static_cast<FailureKind>(kind)};
    for (const char* field : kArgFields) {
        const char* arg = gst_structure_get_string(message, field);
        if (arg == nullptr) break;
        failure.args << QString::fromUtf8(arg);
    }
    return failure;
}

}  // namespace capture
