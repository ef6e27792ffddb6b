// A JPEG picture decoded through the capture layer's decoder and the judge
// branch's conversion, in a pipeline of its own.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_decode.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <memory>

#include "capture/gst_handles.h"
#include "capture/judge_branch.h"
#include "capture/small_jpeg_decoder.h"
#include "common/latest_picture.h"

namespace facetest {

namespace {

// How long one wait for the picture lasts before the bus is looked at for
// an error; the wait itself ends on the picture, the end or an error.
constexpr GstClockTime kLook = 100 * GST_MSECOND;

// The element of `factory`, added to `bin` (which then owns it); null when
// the plugin is missing.
GstElement* added(GstElement* bin, const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (element != nullptr) gst_bin_add(GST_BIN(bin), element);
    return element;
}

}  // namespace

QImage DecodedAsTheProgramDoes(const QByteArray& jpeg) {
    gst_init(nullptr, nullptr);
    // The judge wants pictures, so the decoder decodes for it (up to
    // 640 x 480 at the full picture's size).
    const auto tap = std::make_shared<capture::JudgeTap>();
    tap->setPictures(std::make_shared<common::LatestPicture>());
    const auto need = std::make_shared<capture::DecodeNeed>(tap);
    capture::gst::ElementPtr pipeline = capture::gst::adoptFloating(gst_pipeline_new(nullptr));
    GstElement* source = added(pipeline.get(), "appsrc");
    GstElement* decode = capture::makeSmallJpegDecoder(need);
    if (decode != nullptr) gst_bin_add(GST_BIN(pipeline.get()), decode);
    GstElement* convert = added(pipeline.get(), "videoconvertscale");
    GstElement* shape = added(pipeline.get(), "capsfilter");
    GstElement* sink = added(pipeline.get(), "appsink");
    if (!source || !decode || !convert || !shape || !sink) return {};
    capture::gst::CapsPtr still{gst_caps_from_string("image/jpeg, framerate=(fraction)0/1")};
    g_object_set(source, "caps", still.get(), "format", GST_FORMAT_TIME, nullptr);
    capture::gst::CapsPtr rgb{gst_caps_from_string("video/x-raw,format=RGB")};
    g_object_set(shape, "caps", rgb.get(), nullptr);
    if (!gst_element_link_many(source, decode, convert, shape, sink, nullptr)) return {};
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return {};
    }
    GstBuffer* buffer = gst_buffer_new_memdup(jpeg.constData(), static_cast<gsize>(jpeg.size()));
    GST_BUFFER_PTS(buffer) = 0;
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);  // takes the buffer
    gst_app_src_end_of_stream(GST_APP_SRC(source));

    QImage picture;
    const capture::gst::BusPtr bus{gst_element_get_bus(pipeline.get())};
    for (;;) {
        const capture::gst::SamplePtr sample{
            gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kLook)};
        if (sample) {
            picture = capture::judgePictureOf(sample.get());
            break;
        }
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
        const capture::gst::MessagePtr error{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)};
        if (error) break;
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return picture;
}

}  // namespace facetest
