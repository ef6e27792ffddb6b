// The preview pipeline assembled from the source and our own elements.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/preview_pipeline.h"

#include "capture/decode_chain.h"
#include "capture/element_factory.h"
#include "capture/failure_text.h"

#include <gst/app/gstappsink.h>

#include <algorithm>

namespace capture {

namespace {

// What a PipeWire camera may give us.
constexpr const char* kPipeWireCaps = "video/x-raw; image/jpeg";

// Sets the "caps" property of `element` (a capsfilter) from caps written out.
void setCaps(GstElement* element, const QByteArray& text) {
    const gst::CapsPtr caps{gst_caps_from_string(text.constData())};
    g_object_set(element, "caps", caps.get(), nullptr);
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

// A pipeline with the decoding stage and our tail, and the element the
// source is to feed. `paced`: frames are shown by their timestamps (a file
// or a test pattern would otherwise run as fast as it can); a camera is
// live and shown as its frames come.
struct Assembly {
    PreviewPipeline built;
    GstElement* entry = nullptr;  // owned by the pipeline
};

std::optional<Assembly> assemble(const OutputShape& shape, std::int64_t frameIntervalNs, bool paced,
                                 JudgeOutput judge, std::optional<Failure>* error) {
    gst::ensureInitialized();
    Assembly assembly;
    PreviewPipeline& built = assembly.built;
    built.pipeline = gst::adoptFloating(gst_pipeline_new(nullptr));
    built.limiter = std::make_shared<FrameRateLimiter>(frameIntervalNs);
    built.decodeNeed = std::make_shared<DecodeNeed>(judge.tap);
    built.decodeNeed->setPreview(shape.scaled, shape.width, shape.height);
    GstBin* pipeline = GST_BIN(built.pipeline.get());

    gst::ElementPtr convert = makeElement("videoconvertscale", error);
    built.shape = makeElement("capsfilter", error);
    built.sink = makeElement("appsink", error);
    if (!convert || !built.shape || !built.sink) {
        return std::nullopt;
    }
    g_object_set(convert.get(), "add-borders", FALSE, nullptr);
    applyOutputShape(built.shape.get(), shape);
    g_object_set(built.sink.get(), "max-buffers", 1U, "drop", TRUE, "enable-last-sample", FALSE,
                 "sync", paced ? TRUE : FALSE, "qos", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(
        GST_APP_SINK(built.sink.get()), &callbacks,
        new std::shared_ptr<std::atomic<bool>>(built.frameNotes),
        [](gpointer notes) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(notes); });

    // Our references are full ones, so the bin takes references of its own.
    gst_bin_add_many(pipeline, convert.get(), built.shape.get(), built.sink.get(), nullptr);
    if (!gst_element_link_many(convert.get(), built.shape.get(), built.sink.get(), nullptr)) {
        *error = Failure{FailureKind::PipelineNotBuilt};
        return std::nullopt;
    }
    // The decoding stage feeds our tail, or a tee before it and the judge's
    // branch.
    GstElement* decoded = convert.get();
    if (judge.tap) {
        built.judgeTap = judge.tap;
        decoded = addJudgeBranch(pipeline, convert.get(), std::move(judge), error);
        if (decoded == nullptr) {
            return std::nullopt;
        }
    }
    assembly.entry = addDecodeChain(pipeline, decoded, built.limiter, built.decodeNeed, error);
    if (assembly.entry == nullptr) {
        return std::nullopt;
    }
    return assembly;
}

// Streaming thread: an element of the user's source with pads that come
// and go (a demuxer, uridecodebin, rtspsrc) has a new one. The first free
// one feeds our chain; ghost pads are made across the user's bin as needed.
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

}  // namespace

QString outputCaps(const OutputShape& shape) {
    // The byte order of QImage::Format_RGB32 (0xffRRGGBB in a 32-bit word).
    QString caps = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? QStringLiteral("video/x-raw,format=BGRx")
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

std::optional<PreviewPipeline> buildPreviewPipeline(SourceBin source, const OutputShape& shape,
                                                    std::int64_t frameIntervalNs,
                                                    std::optional<Failure>* error,
                                                    JudgeOutput judge) {
    std::optional<Assembly> assembly =
        assemble(shape, frameIntervalNs, true, std::move(judge), error);
    if (!assembly) {
        return std::nullopt;
    }
    GstBin* pipeline = GST_BIN(assembly->built.pipeline.get());
    gst_bin_add(pipeline, source.bin.get());
    // What takes the source's output: the decoding stage, or the caps the
    // description ended in.
    GstElement* entry = assembly->entry;
    if (source.trailingCaps) {
        gst::ElementPtr filter = makeElement("capsfilter", error);
        if (!filter) {
            return std::nullopt;
        }
        g_object_set(filter.get(), "caps", source.trailingCaps.get(), nullptr);
        gst_bin_add(pipeline, filter.get());
        if (!gst_element_link(filter.get(), entry)) {
            *error = Failure{FailureKind::SourceOutputNotLinked};
            return std::nullopt;
        }
        entry = filter.get();
    }
    if (source.dynamic.empty()) {
        if (!gst_element_link(source.bin.get(), entry)) {
            *error = Failure{FailureKind::SourceOutputNotLinked};
            return std::nullopt;
        }
    } else {
        for (GstElement* element : source.dynamic) {
            g_signal_connect(element, "pad-added", G_CALLBACK(&onSourcePad), entry);
        }
    }
    return std::move(assembly->built);
}

std::optional<PreviewPipeline> buildPreviewPipeline(const PreviewSource& camera,
                                                    const OutputShape& shape,
                                                    std::int64_t frameIntervalNs,
                                                    std::optional<Failure>* error,
                                                    JudgeOutput judge) {
    std::optional<Assembly> assembly =
        assemble(shape, frameIntervalNs, false, std::move(judge), error);
    if (!assembly) {
        return std::nullopt;
    }
    GstBin* pipeline = GST_BIN(assembly->built.pipeline.get());

    if (!camera.pipeWireTarget.isEmpty()) {
        // The node may already be in use, its format fixed by another
        // program: take raw video or JPEG of any size and rate. pipewiresrc
        // (0.3.65) never starts when what follows it accepts anything, so
        // the filter is needed as well.
        gst::ElementPtr source =
            gst::adoptFloating(gst_element_factory_make("pipewiresrc", nullptr));
        if (!source) {
            *error =
                describePipeWireConnectError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, {});
            return std::nullopt;
        }
        gst::ElementPtr formatFilter = makeElement("capsfilter", error);
        if (!formatFilter) {
            return std::nullopt;
        }
        const QByteArray target = camera.pipeWireTarget.toUtf8();
        // Its frames copied out of PipeWire's buffers: on PipeWire 1.4 and
        // 1.6 a buffer lent downstream was read past its end (a crash in the
        // judge's branch, or in videoconvert).
        g_object_set(source.get(), "target-object", target.constData(), "client-name", "sitback",
                     "always-copy", TRUE, nullptr);
        // Its cheapest mode that serves first, when one was chosen:
        // PipeWire takes the first of these the node can give.
        setCaps(formatFilter.get(), camera.mode ? camera.mode->caps.toUtf8() + "; " + kPipeWireCaps
                                                : QByteArray(kPipeWireCaps));
        gst_bin_add_many(pipeline, source.get(), formatFilter.get(), nullptr);
        if (!gst_element_link_many(source.get(), formatFilter.get(), assembly->entry, nullptr)) {
            *error = Failure{FailureKind::PipeWireCameraNotLinked};
            return std::nullopt;
        }
        return std::move(assembly->built);
    }

    gst::ElementPtr source = makeElement("v4l2src", error);
    gst::ElementPtr modeFilter = makeElement("capsfilter", error);
    if (!source || !modeFilter) {
        return std::nullopt;
    }
    g_object_set(source.get(), "device", camera.devicePath.toUtf8().constData(), nullptr);
    if (camera.mode) {
        setCaps(modeFilter.get(), camera.mode->caps.toUtf8());
    }
    gst_bin_add_many(pipeline, source.get(), modeFilter.get(), nullptr);
    if (!gst_element_link_many(source.get(), modeFilter.get(), assembly->entry, nullptr)) {
        *error = Failure{FailureKind::CameraNotLinked};
        return std::nullopt;
    }
    return std::move(assembly->built);
}

}  // namespace capture
