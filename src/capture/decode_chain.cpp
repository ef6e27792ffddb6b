// The decode chain: decodebin's pads, the picture decoders, the rate probe.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/decode_chain.h"

#include "capture/capture_log.h"
#include "capture/element_factory.h"
#include "capture/failure_words.h"
#include "capture/frame_size_limit.h"
#include "capture/small_jpeg_decoder.h"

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
    bool tooLarge = false;     // a picture's header said so: told once, nothing passes
};

// Streaming thread: a PNG picture's header declares a size too large; told
// before the decoder allocates for it (a few bytes can claim gigabytes).
bool refusedByItsHeader(GstPad* pad, LimitProbe* probe, GstBuffer* buffer) {
    if (probe->kind != StreamKind::Png) return false;
    if (probe->tooLarge) return true;
    std::array<std::uint8_t, 24> head{};
    const std::size_t got = gst_buffer_extract(buffer, 0, head.data(), head.size());
    const std::optional<Failure> problem = pngHeaderProblem(head.data(), got);
    if (!problem) return false;
    probe->tooLarge = true;
    qCDebug(lcCapture) << "refused by its header:" << *problem;
    postFrameTooLarge(pad, *problem);
    return true;
}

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
    if (startsPicture(probe->kind, buffer) && refusedByItsHeader(pad, probe, buffer)) {
        return GST_PAD_PROBE_DROP;
    }
    if (probe->tooLarge) {
        return GST_PAD_PROBE_DROP;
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

// --- decodebin's streams -------------------------------------------------------

// What decodebin's pad handlers need. The elements belong to the pipeline,
// which outlives decodebin and so these handlers.
struct DecodeLinks {
    GstElement* pipeline = nullptr;
    GstElement* decode = nullptr;
    GstElement* convert = nullptr;  // first element of our fixed tail
    std::shared_ptr<FrameRateLimiter> limiter;
    std::shared_ptr<DecodeNeed> need;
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
        GstElement* decoder = kind == StreamKind::Jpeg
                                  ? makeSmallJpegDecoder(links->need)
                                  : gst_element_factory_make("pngdec", nullptr);
        if (decoder == nullptr) {
            postError(links->decode, GST_CORE_ERROR_MISSING_PLUGIN,
                      "the picture decoder (pngdec) is not installed");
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
                           std::shared_ptr<FrameRateLimiter> limiter,
                           std::shared_ptr<DecodeNeed> need, std::optional<Failure>* error) {
    const gst::ElementPtr decode = makeElement("decodebin", error);
    if (!decode) return nullptr;
    const gst::CapsPtr stopCaps{gst_caps_from_string(kDecodeStopCaps)};
    g_object_set(decode.get(), "caps", stopCaps.get(), nullptr);
    gst_bin_add(pipeline, decode.get());  // a reference of the pipeline's own

    auto* links = new DecodeLinks;
    links->pipeline = GST_ELEMENT(pipeline);
    links->decode = decode.get();
    links->convert = convert;
    links->limiter = std::move(limiter);
    links->need = std::move(need);
    g_signal_connect_data(decode.get(), "pad-added", G_CALLBACK(&onDecodedPad), links, nullptr,
                          GConnectFlags{});
    g_signal_connect_data(
        decode.get(), "no-more-pads", G_CALLBACK(&onNoMorePads), links,
        [](gpointer data, GClosure*) { delete static_cast<DecodeLinks*>(data); }, GConnectFlags{});
    g_signal_connect(decode.get(), "element-added", G_CALLBACK(&onElementPlugged), nullptr);

    // Frames are looked at as they enter: straight from the source, and
    // decoded.
    guardFrameSize({decode.get(), convert});
    return decode.get();
}

}  // namespace capture
