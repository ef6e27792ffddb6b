// The face judge's branch of a preview pipeline, and its pictures.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/judge_branch.h"

#include "capture/element_factory.h"
#include "capture/frame_rate_limiter.h"

#include <gst/app/gstappsink.h>

#include <optional>
#include <utility>

namespace capture {

namespace {

// What decides which pictures enter the branch.
struct JudgeGate {
    std::shared_ptr<JudgeTap> tap;
    FrameRateLimiter limiter{kJudgePictureIntervalNs};
};

// Streaming thread (the tee's): only a picture the mailbox wants (its
// reader waits, or it is empty), at most one each interval, goes on; the
// rest are dropped before the queue, neither queued nor converted. So the
// judge's pictures cost only as many conversions as it makes detections,
// each on a picture fresh from the source. It never holds the stream up:
// the preview's branch paces it.
GstPadProbeReturn limitJudgeRate(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr) return GST_PAD_PROBE_OK;
    auto* gate = static_cast<JudgeGate*>(data);
    const std::shared_ptr<common::LatestPicture> pictures = gate->tap->pictures();
    if (!pictures || !pictures->isWanted()) return GST_PAD_PROBE_DROP;
    std::optional<std::int64_t> timestamp;
    if (GST_BUFFER_PTS_IS_VALID(buffer))
        timestamp = static_cast<std::int64_t>(GST_BUFFER_PTS(buffer));
    const FrameRateLimiter::Verdict verdict =
        gate->limiter.decide(true, timestamp, g_get_monotonic_time() * 1000, true);
    return verdict.pass ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// Streaming thread (the queue's): a judge picture is ready.
GstFlowReturn onJudgeSample(GstAppSink* sink, gpointer data) {
    const gst::SamplePtr sample{gst_app_sink_pull_sample(sink)};
    if (!sample) return GST_FLOW_OK;
    QImage picture = judgePictureOf(sample.get());
    if (!picture.isNull()) {
        const auto* output = static_cast<const JudgeOutput*>(data);
        if (const std::shared_ptr<common::LatestPicture> pictures = output->tap->pictures()) {
            pictures->publish(std::move(picture), output->source);
        }
    }
    return GST_FLOW_OK;
}

}  // namespace

void JudgeTap::setPictures(std::shared_ptr<common::LatestPicture> pictures) {
    std::shared_ptr<common::LatestPicture> old;
    const std::lock_guard lock(mutex);
    old = std::exchange(target, std::move(pictures));  // let go after the lock
}

std::shared_ptr<common::LatestPicture> JudgeTap::pictures() const {
    const std::lock_guard lock(mutex);
    return target;
}

QImage judgePictureOf(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGB) {
        return {};
    }
    const gst::MappedVideoFrame mapped(&info, buffer);
    if (!mapped.isMapped()) return {};
    const GstVideoFrame& frame = mapped.frame();
    // A view that respects GStreamer's row stride, copied into rows of its own.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB888);
    return view.copy();
}

GstElement* addJudgeBranch(GstBin* pipeline, GstElement* previewEntry, JudgeOutput output,
                           std::optional<Failure>* error) {
    std::optional<Failure> missing;
    gst::ElementPtr tee = makeElement("tee", &missing);
    gst::ElementPtr queue = makeElement("queue", &missing);
    gst::ElementPtr convert = makeElement("videoconvertscale", &missing);
    gst::ElementPtr shape = makeElement("capsfilter", &missing);
    gst::ElementPtr sink = makeElement("appsink", &missing);
    if (missing) {
        *error = missing;
        return nullptr;
    }
    // One picture waits at most; a newer one replaces it.
    g_object_set(queue.get(), "leaky", 2 /* downstream: drop the older */, "max-size-buffers", 1U,
                 "max-size-bytes", 0U, "max-size-time", guint64{0}, nullptr);
    g_object_set(convert.get(), "add-borders", FALSE, nullptr);
    // The converter keeps the aspect ratio within these bounds and never
    // enlarges a smaller picture.
    const gst::CapsPtr caps{gst_caps_from_string(
        QStringLiteral("video/x-raw,format=RGB,width=[1,%1],height=[1,%2],pixel-aspect-ratio=1/1")
            .arg(kJudgePictureMaxWidth)
            .arg(kJudgePictureMaxHeight)
            .toLatin1()
            .constData())};
    g_object_set(shape.get(), "caps", caps.get(), nullptr);
    // Not synchronised and not part of prerolling: the preview's sink paces
    // the stream and decides when the pipeline has started.
    g_object_set(sink.get(), "max-buffers", 1U, "drop", TRUE, "enable-last-sample", FALSE, "sync",
                 FALSE, "async", FALSE, "qos", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onJudgeSample;
    const std::shared_ptr<JudgeTap> tap = output.tap;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks,
                               new JudgeOutput(std::move(output)),
                               [](gpointer slot) { delete static_cast<JudgeOutput*>(slot); });

    gst_bin_add_many(pipeline, tee.get(), queue.get(), convert.get(), shape.get(), sink.get(),
                     nullptr);
    if (!gst_element_link(tee.get(), previewEntry) ||
        !gst_element_link_many(tee.get(), queue.get(), convert.get(), shape.get(), sink.get(),
                               nullptr)) {
        *error = Failure{FailureKind::JudgeBranchNotBuilt};
        return nullptr;
    }
    const gst::ObjectPtr<GstPad> queueInput{gst_element_get_static_pad(queue.get(), "sink")};
    gst_pad_add_probe(queueInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &limitJudgeRate,
                      new JudgeGate{tap},
                      [](gpointer gate) { delete static_cast<JudgeGate*>(gate); });
    return tee.get();
}

}  // namespace capture
