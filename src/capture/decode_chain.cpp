#include "capture/decode_chain.h"

#include "capture/capture_log.h"
#include "capture/frame_size_limit.h"

#include <array>
#include <atomic>
#include <optional>

namespace capture {

namespace {

// Where decodebin stops: raw video, and compressed pictures that we decode
// ourselves after the rate limit. Audio is let through undecoded, to be
// left unlinked.
constexpr const char* kDecodeStopCaps = "video/x-raw; image/jpeg; image/png; audio/x-raw";

// What a decoded pad carries.
enum class StreamKind { Raw, Jpeg, Png, Other };

StreamKind kindOf(GstPad* pad) {
    gst::CapsPtr caps{gst_pad_get_current_caps(pad)};
    if (!caps) {
        caps.reset(gst_pad_query_caps(pad, nullptr));
    }
    if (!caps || gst_caps_is_empty(caps.get()) || gst_caps_is_any(caps.get())) {
        return StreamKind::Other;
    }
    const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
    if (gst_structure_has_name(structure, "video/x-raw")) {
        return StreamKind::Raw;
    }
    if (gst_structure_has_name(structure, "image/jpeg")) {
        return StreamKind::Jpeg;
    }
    if (gst_structure_has_name(structure, "image/png")) {
        return StreamKind::Png;
    }
    return StreamKind::Other;
}

// The bytes every picture of a kind starts with. A compressed picture read
// in chunks (a file) starts only its first chunk with them.
bool startsPicture(StreamKind kind, GstBuffer* buffer) {
    static constexpr std::array<std::uint8_t, 3> kJpeg{0xFF, 0xD8, 0xFF};
    static constexpr std::array<std::uint8_t, 8> kPng{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto startsWith = [buffer](const auto& signature) {
        std::array<std::uint8_t, sizeof(signature)> head{};
        return gst_buffer_extract(buffer, 0, head.data(), head.size()) == head.size() &&
               head == signature;
    };
    switch (kind) {
        case StreamKind::Jpeg:
            return startsWith(kJpeg);
        case StreamKind::Png:
            return startsWith(kPng);
        default:
            return true;
    }
}

// --- The rate limit ------------------------------------------------------------

struct LimitProbe {
    std::shared_ptr<FrameRateLimiter> limiter;
    StreamKind kind;
    std::optional<bool> live;  // asked upstream once, at the first buffer
};

bool isLive(GstPad* pad) {
    gst::QueryPtr query{gst_query_new_latency()};
    gboolean live = FALSE;
    if (gst_pad_query(pad, query.get())) {
        gst_query_parse_latency(query.get(), &live, nullptr, nullptr);
    }
    return live != FALSE;
}

// Streaming thread: each buffer of the stream we show.
GstPadProbeReturn limitRate(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* probe = static_cast<LimitProbe*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr) {
        return GST_PAD_PROBE_OK;
    }
    if (!probe->live) {
        probe->live = isLive(pad);
    }
    std::optional<std::int64_t> timestamp;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        timestamp = static_cast<std::int64_t>(GST_BUFFER_PTS(buffer));
    } else if (GST_BUFFER_DTS_IS_VALID(buffer)) {
        timestamp = static_cast<std::int64_t>(GST_BUFFER_DTS(buffer));
    }
    const FrameRateLimiter::Verdict verdict = probe->limiter->decide(
        startsPicture(probe->kind, buffer), timestamp, g_get_monotonic_time() * 1000, *probe->live);
    if (verdict.pauseNs > 0) {
        g_usleep(static_cast<gulong>(verdict.pauseNs / 1000));
    }
    return verdict.pass ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// --- Frames too large to hold ----------------------------------------------------
//
// Frames too large are refused while their format is agreed on, before
// the element that makes them allocates one: such sizes are taken out of
// what our pads answer to caps queries (a camera then picks a smaller
// mode; a source fixed to such a size cannot agree on one at all), and caps
// of that size are not accepted. The reason goes on the bus, once.

struct SizeGuard {
    std::atomic<bool> told{false};
};

// Why frames of this caps structure are not taken; empty when they are, or
// when it does not fix their size.
QString frameSizeProblemOf(const GstStructure* structure) {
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

QString frameSizeProblemOf(const GstCaps* caps) {
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps); ++i) {
        if (QString problem = frameSizeProblemOf(gst_caps_get_structure(caps, i));
            !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

void tell(GstPad* pad, SizeGuard* guard, const QString& problem) {
    if (guard->told.exchange(true)) {
        return;
    }
    qCDebug(lcCapture) << "refused:" << problem;
    const gst::ObjectPtr<GstElement> element{gst_pad_get_parent_element(pad)};
    if (element) {
        const QByteArray reason = problem.toUtf8();
        gst_element_post_message(
            element.get(), gst_message_new_application(
                               GST_OBJECT(element.get()),
                               gst_structure_new(kFrameTooLargeMessage, kReasonField, G_TYPE_STRING,
                                                 reason.constData(), nullptr)));
    }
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
        if (const QString problem = frameSizeProblemOf(caps); !problem.isEmpty()) {
            gst_query_set_accept_caps_result(query, FALSE);
            tell(pad, static_cast<SizeGuard*>(data), problem);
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
    QString problem;
    for (guint i = 0; i < gst_caps_get_size(answer); ++i) {
        const GstStructure* structure = gst_caps_get_structure(answer, i);
        if (QString why = frameSizeProblemOf(structure); !why.isEmpty()) {
            problem = problem.isEmpty() ? why : problem;
            continue;
        }
        const GstCapsFeatures* features = gst_caps_get_features(answer, i);
        gst_caps_append_structure_full(kept.get(), gst_structure_copy(structure),
                                       features ? gst_caps_features_copy(features) : nullptr);
    }
    if (problem.isEmpty()) {
        return GST_PAD_PROBE_OK;
    }
    gst_query_set_caps_result(query, kept.get());
    if (gst_caps_is_empty(kept.get())) {
        tell(pad, static_cast<SizeGuard*>(data), problem);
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
    const QString problem = frameSizeProblemOf(caps);
    if (problem.isEmpty()) {
        return GST_PAD_PROBE_OK;
    }
    tell(pad, static_cast<SizeGuard*>(data), problem);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_NOT_NEGOTIATED;
    return GST_PAD_PROBE_HANDLED;
}

void guardFrameSizeAt(GstElement* element, const std::shared_ptr<SizeGuard>& guard) {
    const gst::ObjectPtr<GstPad> pad{gst_element_get_static_pad(element, "sink")};
    const auto release = [](gpointer data) {
        delete static_cast<std::shared_ptr<SizeGuard>*>(data);
    };
    auto* forQueries = new std::shared_ptr<SizeGuard>(guard);
    gst_pad_add_probe(
        pad.get(),
        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_BOTH | GST_PAD_PROBE_TYPE_PULL),
        [](GstPad* p, GstPadProbeInfo* info, gpointer data) {
            return limitCapsAnswer(p, info, static_cast<std::shared_ptr<SizeGuard>*>(data)->get());
        },
        forQueries, release);
    auto* forEvents = new std::shared_ptr<SizeGuard>(guard);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad* p, GstPadProbeInfo* info, gpointer data) {
            return refuseLargeCaps(p, info, static_cast<std::shared_ptr<SizeGuard>*>(data)->get());
        },
        forEvents, release);
}

// --- decodebin's streams -------------------------------------------------------

// What decodebin's pad handlers need. The elements belong to the pipeline,
// which outlives decodebin and so these handlers.
struct DecodeLinks {
    GstElement* pipeline = nullptr;
    GstElement* decode = nullptr;
    GstElement* convert = nullptr;  // first element of our fixed tail
    std::shared_ptr<FrameRateLimiter> limiter;
    std::atomic<bool> linked{false};
};

void postError(GstElement* from, GstCoreError code, const char* text) {
    GError* error = g_error_new_literal(GST_CORE_ERROR, code, text);
    gst_element_post_message(from, gst_message_new_error(GST_OBJECT(from), error, nullptr));
    g_error_free(error);
}

// Streaming thread: decodebin has a decoded (or picture) stream for us.
void onDecodedPad(GstElement* /*decode*/, GstPad* pad, gpointer data) {
    auto* links = static_cast<DecodeLinks*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
        return;
    }
    const StreamKind kind = kindOf(pad);
    if (kind == StreamKind::Other) {
        return;  // audio, subtitles: not ours
    }
    if (links->linked.exchange(true)) {
        return;  // the first video stream is the one shown
    }
    gst::ObjectPtr<GstPad> target{gst_element_get_static_pad(links->convert, "sink")};
    if (kind != StreamKind::Raw) {
        GstElement* decoder =
            gst_element_factory_make(kind == StreamKind::Jpeg ? "jpegdec" : "pngdec", nullptr);
        if (decoder == nullptr) {
            postError(links->decode, GST_CORE_ERROR_MISSING_PLUGIN,
                      "the picture decoder (jpegdec or pngdec) is not installed");
            return;
        }
        gst_bin_add(GST_BIN(links->pipeline), decoder);  // sinks the floating reference
        if (!gst_element_link(decoder, links->convert)) {
            postError(links->decode, GST_CORE_ERROR_NEGOTIATION, "could not link the decoder");
            return;
        }
        gst_element_sync_state_with_parent(decoder);
        target.reset(gst_element_get_static_pad(decoder, "sink"));
    }
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &limitRate,
                      new LimitProbe{links->limiter, kind, std::nullopt},
                      [](gpointer probe) { delete static_cast<LimitProbe*>(probe); });
    const GstPadLinkReturn result = gst_pad_link(pad, target.get());
    if (GST_PAD_LINK_FAILED(result)) {
        qCDebug(lcCapture) << "linking the decoded stream failed:" << gst_pad_link_get_name(result);
        postError(links->decode, GST_CORE_ERROR_NEGOTIATION,
                  "the decoded video could not be linked to the preview");
    }
}

// Streaming thread: decodebin has found every stream it will expose.
void onNoMorePads(GstElement* decode, gpointer data) {
    const auto* links = static_cast<const DecodeLinks*>(data);
    if (!links->linked.load()) {
        gst_element_post_message(
            decode, gst_message_new_application(GST_OBJECT(decode),
                                                gst_structure_new_empty(kNoVideoMessage)));
    }
}

// decodebin has plugged an element. A multipart stream (what network
// cameras send over plain HTTP or TCP) never says that no further streams
// will come, and decodebin would hold its first one back until its queue
// overflows, which takes a minute at a camera's rate: one stream of one
// kind is what such a camera sends, so say so.
void onElementPlugged(GstBin* /*decode*/, GstElement* element, gpointer /*data*/) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
                                        "multipartdemux") == 0) {
        g_object_set(element, "single-stream", TRUE, nullptr);
    }
}

}  // namespace

GstElement* addDecodeChain(GstBin* pipeline, GstElement* convert,
                           std::shared_ptr<FrameRateLimiter> limiter, QString* error) {
    const gst::ElementPtr decode =
        gst::adoptFloating(gst_element_factory_make("decodebin", nullptr));
    if (!decode) {
        *error = QStringLiteral("a GStreamer plugin is missing: no element 'decodebin'");
        return nullptr;
    }
    const gst::CapsPtr stopCaps{gst_caps_from_string(kDecodeStopCaps)};
    g_object_set(decode.get(), "caps", stopCaps.get(), nullptr);
    gst_bin_add(pipeline, decode.get());  // a reference of the pipeline's own

    auto* links = new DecodeLinks;
    links->pipeline = GST_ELEMENT(pipeline);
    links->decode = decode.get();
    links->convert = convert;
    links->limiter = std::move(limiter);
    g_signal_connect_data(decode.get(), "pad-added", G_CALLBACK(&onDecodedPad), links, nullptr,
                          GConnectFlags{});
    g_signal_connect_data(
        decode.get(), "no-more-pads", G_CALLBACK(&onNoMorePads), links,
        [](gpointer data, GClosure*) { delete static_cast<DecodeLinks*>(data); }, GConnectFlags{});
    g_signal_connect(decode.get(), "element-added", G_CALLBACK(&onElementPlugged), nullptr);

    // Frames are looked at as they enter: straight from the source, and
    // decoded.
    const auto guard = std::make_shared<SizeGuard>();
    guardFrameSizeAt(decode.get(), guard);
    guardFrameSizeAt(convert, guard);
    return decode.get();
}

}  // namespace capture
