#include "capture/preview_pipeline.h"

#include "capture/capture_log.h"
#include "capture/failure_text.h"

#include <gst/app/gstappsink.h>

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace capture {

namespace {

// Where decodebin stops: raw video, and compressed pictures that we decode
// ourselves after the rate limit.
// Audio is let through undecoded, to be left unlinked.
constexpr const char* kDecodeStopCaps = "video/x-raw; image/jpeg; image/png; audio/x-raw";

// What a PipeWire camera may give us.
constexpr const char* kPipeWireCaps = "video/x-raw; image/jpeg";

// Sets the "caps" property of `element` (a capsfilter, decodebin) from caps
// written out.
void setCaps(GstElement* element, const QByteArray& text) {
    const gst::CapsPtr caps{gst_caps_from_string(text.constData())};
    g_object_set(element, "caps", caps.get(), nullptr);
}

// The elements directly inside `bin`; the bin owns them.
std::vector<GstElement*> elementsOf(GstBin* bin) {
    std::vector<GstElement*> elements;
    GstIterator* iterator = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(iterator, &item) == GST_ITERATOR_OK) {
        elements.push_back(static_cast<GstElement*>(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);
    return elements;
}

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

// Streaming thread: a source element with pads that come and go (a demuxer,
// uridecodebin, rtspsrc) has a new one. The first free one feeds our chain;
// ghost pads are made across the user's bin as needed.
void onSourcePad(GstElement* /*element*/, GstPad* pad, gpointer data) {
    auto* entry = static_cast<GstElement*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || gst_pad_is_linked(pad)) {
        return;
    }
    gst::ObjectPtr<GstPad> sink{gst_element_get_static_pad(entry, "sink")};
    if (!gst_pad_is_linked(sink.get())) {
        gst_pad_link_maybe_ghosting(pad, sink.get());
    }
}

bool hasSometimesSourcePads(GstElement* element) {
    for (const GList* item =
             gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element));
         item != nullptr; item = item->next) {
        const auto* templ = static_cast<const GstPadTemplate*>(item->data);
        if (GST_PAD_TEMPLATE_DIRECTION(templ) == GST_PAD_SRC &&
            GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_SOMETIMES) {
            return true;
        }
    }
    return false;
}

// The user's description, parsed alone into a bin: its element names can
// never clash with ours. Either the bin has a free output (ghosted as
// "src"), or `dynamic` lists elements that will add one. A description
// may end in caps ("... ! video/x-raw,width=640"), which the parser only
// takes between two elements: those come back as `trailingCaps`.
struct SourceBin {
    gst::ElementPtr bin;
    std::vector<GstElement*> dynamic;  // owned by bin
    gst::CapsPtr trailingCaps;
};

// Splits "HEAD ! TAIL" at the last link outside quotes.
std::optional<std::pair<QString, QString>> splitLastLink(const QString& text) {
    bool quoted = false;
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('!') && !quoted) {
            last = i;
        }
    }
    if (last < 0) {
        return std::nullopt;
    }
    return std::make_pair(text.left(last).trimmed(), text.mid(last + 1).trimmed());
}

// Video caps written where an element could stand: no factory of that
// name, and a caps string that parses.
gst::CapsPtr capsInsteadOfElement(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const QByteArray firstWord = bytes.split(',').constFirst().trimmed();
    if (firstWord.contains(' ') ||
        !(firstWord.startsWith("video/") || firstWord.startsWith("image/"))) {
        return {};
    }
    gst::ObjectPtr<GstElementFactory> factory{gst_element_factory_find(firstWord.constData())};
    if (factory) {
        return {};
    }
    gst::CapsPtr caps{gst_caps_from_string(bytes.constData())};
    if (!caps || gst_caps_is_any(caps.get()) || gst_caps_is_empty(caps.get())) {
        return {};
    }
    return caps;
}

// The first source pad of the bin's elements that nothing links to.
gst::ObjectPtr<GstPad> freeSourcePad(GstBin* bin) {
    gst::ObjectPtr<GstPad> found;
    for (GstElement* element : elementsOf(bin)) {
        GstIterator* pads = gst_element_iterate_src_pads(element);
        GValue pad = G_VALUE_INIT;
        while (!found && gst_iterator_next(pads, &pad) == GST_ITERATOR_OK) {
            auto* candidate = static_cast<GstPad*>(g_value_get_object(&pad));
            if (!gst_pad_is_linked(candidate)) {
                found.reset(GST_PAD(gst_object_ref(candidate)));
            }
            g_value_reset(&pad);
        }
        g_value_unset(&pad);
        gst_iterator_free(pads);
        if (found) {
            break;
        }
    }
    return found;
}

std::optional<SourceBin> parseBin(const QString& description, QString* error, bool* noSuchElement) {
    const QByteArray text = description.toUtf8();
    gst::ErrorSlot slot;
    SourceBin source;
    // Only a free source pad is ghosted, below: ghosting free sink pads too
    // would steal the ones that links made later ("demux ! queue") need.
    source.bin = gst::adoptFloating(gst_parse_bin_from_description_full(
        text.constData(), FALSE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, slot.out()));
    if (gst::ErrorPtr parseError = slot.take()) {
        *error = QString::fromUtf8(parseError->message).simplified();
        *noSuchElement = parseError->domain == GST_PARSE_ERROR &&
                         parseError->code == GST_PARSE_ERROR_NO_SUCH_ELEMENT;
        return std::nullopt;
    }
    if (!source.bin || !GST_IS_BIN(source.bin.get())) {
        *error = QStringLiteral("the source description could not be parsed");
        return std::nullopt;
    }
    if (gst::ObjectPtr<GstPad> output = freeSourcePad(GST_BIN(source.bin.get()))) {
        GstPad* ghost = gst_ghost_pad_new("src", output.get());
        gst_element_add_pad(source.bin.get(), ghost);  // takes the floating reference
        return source;
    }
    for (GstElement* element : elementsOf(GST_BIN(source.bin.get()))) {
        if (hasSometimesSourcePads(element)) {
            source.dynamic.push_back(element);
        }
    }
    if (source.dynamic.empty()) {
        *error = QStringLiteral(
            "the description has no free video output (its last element is already linked, or "
            "it is a sink)");
        return std::nullopt;
    }
    return source;
}

std::optional<SourceBin> parseSourceBin(const QString& description, QString* error) {
    gst::ensureInitialized();
    bool noSuchElement = false;
    std::optional<SourceBin> source = parseBin(description, error, &noSuchElement);
    if (source || !noSuchElement) {
        return source;
    }
    const auto parts = splitLastLink(description);
    if (!parts || parts->first.isEmpty()) {
        return std::nullopt;
    }
    gst::CapsPtr caps = capsInsteadOfElement(parts->second);
    if (!caps) {
        return std::nullopt;
    }
    QString headError;
    source = parseBin(parts->first, &headError, &noSuchElement);
    if (!source) {
        *error = headError;
        return std::nullopt;
    }
    source->trailingCaps = std::move(caps);
    return source;
}

gst::ElementPtr makeElement(const char* factory, QString* error) {
    gst::ElementPtr element = gst::adoptFloating(gst_element_factory_make(factory, nullptr));
    if (!element) {
        *error = QStringLiteral("a GStreamer plugin is missing: no element '%1'")
                     .arg(QLatin1String(factory));
    }
    return element;
}

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
    // Streaming thread: only a note on the bus, when one is wanted; the UI
    // thread pulls.
    if (!static_cast<const std::shared_ptr<std::atomic<bool>>*>(data)->get()->load()) {
        return GST_FLOW_OK;
    }
    gst_element_post_message(
        GST_ELEMENT(sink),
        gst_message_new_application(GST_OBJECT(sink), gst_structure_new_empty(kFrameMessage)));
    return GST_FLOW_OK;
}

}  // namespace

QString outputCaps(const OutputShape& shape) {
    // The byte order of QImage::Format_RGB32 (0xffRRGGBB in a 32-bit word).
    const QString caps = Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                             ? QStringLiteral("video/x-raw,format=BGRx")
                             : QStringLiteral("video/x-raw,format=xRGB");
    if (!shape.scaled) {
        return caps;
    }
    return caps + QStringLiteral(",width=%1,height=%2")
                      .arg(std::max(1, shape.width))
                      .arg(std::max(1, shape.height));
}

void applyOutputShape(GstElement* shapeFilter, const OutputShape& shape) {
    setCaps(shapeFilter, outputCaps(shape).toUtf8());
}

std::optional<PreviewPipeline> buildPreviewPipeline(const PreviewSource& source,
                                                    const OutputShape& shape,
                                                    std::int64_t frameIntervalNs, QString* error) {
    gst::ensureInitialized();
    PreviewPipeline built;
    built.pipeline = gst::adoptFloating(gst_pipeline_new(nullptr));
    built.limiter = std::make_shared<FrameRateLimiter>(frameIntervalNs);
    GstBin* pipeline = GST_BIN(built.pipeline.get());

    gst::ElementPtr decode = makeElement("decodebin", error);
    gst::ElementPtr convert = makeElement("videoconvertscale", error);
    built.shape = makeElement("capsfilter", error);
    built.sink = makeElement("appsink", error);
    if (!decode || !convert || !built.shape || !built.sink) {
        return std::nullopt;
    }
    setCaps(decode.get(), kDecodeStopCaps);
    g_object_set(convert.get(), "add-borders", FALSE, nullptr);
    applyOutputShape(built.shape.get(), shape);
    // A launch description may be a file or a test pattern that would run
    // as fast as it can: pace it by its timestamps. A camera is live and
    // shown as its frames come.
    const bool fromDescription = !source.description.isEmpty();
    g_object_set(built.sink.get(), "max-buffers", 1U, "drop", TRUE, "enable-last-sample", FALSE,
                 "sync", fromDescription ? TRUE : FALSE, "qos", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(built.sink.get()), &callbacks,
        new std::shared_ptr<std::atomic<bool>>(built.frameNotes),
        [](gpointer notes) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(notes); });

    // Our references are full ones, so the bin takes references of its own.
    gst_bin_add_many(pipeline, decode.get(), convert.get(), built.shape.get(), built.sink.get(),
                     nullptr);
    if (!gst_element_link_many(convert.get(), built.shape.get(), built.sink.get(), nullptr)) {
        *error = QStringLiteral("the video pipeline could not be built");
        return std::nullopt;
    }

    auto* links = new DecodeLinks;
    links->pipeline = built.pipeline.get();
    links->decode = decode.get();
    links->convert = convert.get();
    links->limiter = built.limiter;
    g_signal_connect_data(decode.get(), "pad-added", G_CALLBACK(&onDecodedPad), links, nullptr,
                          GConnectFlags{});
    g_signal_connect_data(
        decode.get(), "no-more-pads", G_CALLBACK(&onNoMorePads), links,
        [](gpointer data, GClosure*) { delete static_cast<DecodeLinks*>(data); }, GConnectFlags{});

    if (fromDescription) {
        std::optional<SourceBin> user = parseSourceBin(source.description, error);
        if (!user) {
            return std::nullopt;
        }
        gst_bin_add(pipeline, user->bin.get());
        // What takes the source's output: decodebin, or the caps the
        // description ended in.
        GstElement* entry = decode.get();
        if (user->trailingCaps) {
            gst::ElementPtr filter = makeElement("capsfilter", error);
            if (!filter) {
                return std::nullopt;
            }
            g_object_set(filter.get(), "caps", user->trailingCaps.get(), nullptr);
            gst_bin_add(pipeline, filter.get());
            if (!gst_element_link(filter.get(), decode.get())) {
                *error = QStringLiteral("the source's output could not be linked");
                return std::nullopt;
            }
            entry = filter.get();
        }
        if (user->dynamic.empty()) {
            if (!gst_element_link(user->bin.get(), entry)) {
                *error = QStringLiteral("the source's output could not be linked");
                return std::nullopt;
            }
        } else {
            for (GstElement* element : user->dynamic) {
                g_signal_connect(element, "pad-added", G_CALLBACK(&onSourcePad), entry);
            }
        }
        return built;
    }

    if (!source.pipeWireTarget.isEmpty()) {
        // The node may already be in use, its format fixed by another
        // program: take raw video or JPEG of any size and rate. pipewiresrc
        // (0.3.65) never starts when what follows it accepts anything, so
        // the filter is needed as well.
        gst::ElementPtr camera =
            gst::adoptFloating(gst_element_factory_make("pipewiresrc", nullptr));
        if (!camera) {
            *error =
                describePipeWireConnectError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, {});
            return std::nullopt;
        }
        gst::ElementPtr formatFilter = makeElement("capsfilter", error);
        if (!formatFilter) {
            return std::nullopt;
        }
        const QByteArray target = source.pipeWireTarget.toUtf8();
        g_object_set(camera.get(), "target-object", target.constData(), "client-name", "sitback",
                     nullptr);
        setCaps(formatFilter.get(), kPipeWireCaps);
        gst_bin_add_many(pipeline, camera.get(), formatFilter.get(), nullptr);
        if (!gst_element_link_many(camera.get(), formatFilter.get(), decode.get(), nullptr)) {
            *error =
                QStringLiteral("the PipeWire camera could not be linked into the video pipeline");
            return std::nullopt;
        }
        return built;
    }

    gst::ElementPtr camera = makeElement("v4l2src", error);
    gst::ElementPtr modeFilter = makeElement("capsfilter", error);
    if (!camera || !modeFilter) {
        return std::nullopt;
    }
    g_object_set(camera.get(), "device", source.devicePath.toUtf8().constData(), nullptr);
    if (source.mode) {
        setCaps(modeFilter.get(), source.mode->caps.toUtf8());
    }
    gst_bin_add_many(pipeline, camera.get(), modeFilter.get(), nullptr);
    if (!gst_element_link_many(camera.get(), modeFilter.get(), decode.get(), nullptr)) {
        *error = QStringLiteral("the camera could not be linked into the video pipeline");
        return std::nullopt;
    }
    return built;
}

QString checkSourceDescription(const QString& description) {
    if (description.trimmed().isEmpty()) {
        return QStringLiteral("the source description is empty");
    }
    QString error;
    return parseSourceBin(description, &error) ? QString() : error;
}

}  // namespace capture
