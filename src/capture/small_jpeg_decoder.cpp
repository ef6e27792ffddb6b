// Our JPEG decoder element: pictures decoded at the smallest size that serves.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/small_jpeg_decoder.h"

#include "capture/judge_branch.h"

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>

namespace capture {

DecodeNeed::DecodeNeed(std::shared_ptr<JudgeTap> judge) : judge(std::move(judge)) {}

void DecodeNeed::setPreview(bool scaled, int width, int height) {
    previewWidth.store(width);
    previewHeight.store(height);
    previewScaled.store(scaled);
}

int DecodeNeed::reductionFor(int width, int height) const {
    const bool judging = judge && judge->pictures();
    return jpegReduction(width, height, previewScaled.load() ? previewWidth.load() : 0,
                         previewHeight.load(), judging ? kJudgePictureMaxWidth : 0,
                         kJudgePictureMaxHeight);
}

int jpegReduction(int width, int height, int previewWidth, int previewHeight, int judgeWidth,
                  int judgeHeight) {
    if (previewWidth <= 0) return 1;
    for (const int reduction : {8, 4, 2}) {
        const int reducedWidth = (width + reduction - 1) / reduction;
        const int reducedHeight = (height + reduction - 1) / reduction;
        const bool preview = reducedWidth >= previewWidth && reducedHeight >= previewHeight;
        // The judge's picture is bounded by one side; that side must stay
        // at least as long as the bound.
        const bool judge =
            judgeWidth <= 0 || reducedWidth >= judgeWidth || reducedHeight >= judgeHeight;
        if (preview && judge) return reduction;
    }
    return 1;
}

}  // namespace capture

namespace {

struct SitbackJpegDec {
    GstVideoDecoder parent;
    tjhandle turbo;
    std::shared_ptr<capture::DecodeNeed>* need;  // owned; set at creation
    GstVideoCodecState* input;
    // What the output is now; renegotiated when a picture needs another.
    bool negotiated;
    int width;
    int height;
};

struct SitbackJpegDecClass {
    GstVideoDecoderClass parent_class;
};

G_DEFINE_TYPE(SitbackJpegDec, sitback_jpeg_dec, GST_TYPE_VIDEO_DECODER)

SitbackJpegDec* self(GstVideoDecoder* decoder) {
    return reinterpret_cast<SitbackJpegDec*>(decoder);
}

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("image/jpeg"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, format=(string){ BGRx, xRGB }"));

// The output: 32-bit RGB as the preview's own pictures are laid out
// (QImage::Format_RGB32), so that the preview's converter only scales.
// TurboJPEG converts YCbCr and grey alike; CMYK is not taken.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
constexpr GstVideoFormat kOutputFormat = GST_VIDEO_FORMAT_BGRx;
constexpr int kTurboFormat = TJPF_BGRX;
#else
constexpr GstVideoFormat kOutputFormat = GST_VIDEO_FORMAT_xRGB;
constexpr int kTurboFormat = TJPF_XRGB;
#endif

bool takes(int colorspace) { return colorspace != TJCS_CMYK && colorspace != TJCS_YCCK; }

gboolean start(GstVideoDecoder* decoder) {
    SitbackJpegDec* dec = self(decoder);
    dec->turbo = tjInitDecompress();
    dec->negotiated = false;
    return dec->turbo != nullptr;
}

gboolean stop(GstVideoDecoder* decoder) {
    SitbackJpegDec* dec = self(decoder);
    if (dec->turbo != nullptr) tjDestroy(dec->turbo);
    dec->turbo = nullptr;
    if (dec->input != nullptr) gst_video_codec_state_unref(dec->input);
    dec->input = nullptr;
    return TRUE;
}

gboolean setFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
    SitbackJpegDec* dec = self(decoder);
    if (dec->input != nullptr) gst_video_codec_state_unref(dec->input);
    dec->input = gst_video_codec_state_ref(state);
    dec->negotiated = false;  // negotiated again at the next picture
    return TRUE;
}

// Where the picture that starts the adapter's bytes ends: after its EOI
// marker, found by walking its segments (a thumbnail inside one is
// skipped) and the entropy-coded data after each SOS. 0: not there yet.
gsize pictureEnd(const guint8* data, gsize size) {
    gsize pos = 2;  // after SOI
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) return 0;  // not a marker: let the decoder fail on it
        const guint8 marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (marker == 0xD9) return pos + 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= size) return 0;
        pos += 2 + ((gsize{data[pos + 2]} << 8) | data[pos + 3]);
        if (marker != 0xDA) continue;
        // Entropy-coded data: 0xFF only before a stuffed 0x00 or a restart
        // marker, until the next segment's marker.
        while (pos < size) {
            const auto* next =
                static_cast<const guint8*>(std::memchr(data + pos, 0xFF, size - pos));
            if (next == nullptr || next + 1 >= data + size) return 0;
            const guint8 after = next[1];
            pos = static_cast<gsize>(next - data);
            if (after != 0x00 && !(after >= 0xD0 && after <= 0xD7)) break;
            pos += 2;
        }
    }
    return 0;
}

// Streaming thread: cuts the stream into pictures. A camera's or a
// demuxer's buffers each hold one whole picture; a file's come in chunks.
GstFlowReturn parse(GstVideoDecoder* decoder, GstVideoCodecFrame* /*frame*/, GstAdapter* adapter,
                    gboolean atEos) {
    gsize available = gst_adapter_available(adapter);
    if (available < 4) {
        if (atEos && available > 0) gst_adapter_flush(adapter, available);
        return GST_VIDEO_DECODER_FLOW_NEED_DATA;
    }
    const gssize start = gst_adapter_masked_scan_uint32(adapter, 0xffffff00, 0xffd8ff00, 0,
                                                        static_cast<guint>(available));
    if (start < 0) {
        gst_adapter_flush(adapter, available - 3);  // a start may still be cut off
        return GST_VIDEO_DECODER_FLOW_NEED_DATA;
    }
    if (start > 0) {
        gst_adapter_flush(adapter, static_cast<gsize>(start));
        available -= static_cast<gsize>(start);
    }
    std::array<guint8, 2> tail{};
    gst_adapter_copy(adapter, tail.data(), available - 2, 2);
    gsize end = 0;
    if (tail[0] == 0xFF && tail[1] == 0xD9) {
        end = available;  // one whole picture, as a camera sends it
    } else {
        const auto* data = static_cast<const guint8*>(gst_adapter_map(adapter, available));
        end = pictureEnd(data, available);
        gst_adapter_unmap(adapter);
        if (end == 0) {
            if (!atEos) return GST_VIDEO_DECODER_FLOW_NEED_DATA;
            end = available;  // the last picture, cut short: decoded as far as it goes
        }
    }
    gst_video_decoder_add_to_frame(decoder, static_cast<int>(end));
    return gst_video_decoder_have_frame(decoder);
}

// Renegotiates the output for pictures `width` x `height`.
bool setOutput(SitbackJpegDec* dec, int width, int height) {
    auto* decoder = reinterpret_cast<GstVideoDecoder*>(dec);
    GstVideoCodecState* state = gst_video_decoder_set_output_state(
        decoder, kOutputFormat, static_cast<guint>(width), static_cast<guint>(height), dec->input);
    gst_video_codec_state_unref(state);
    if (!gst_video_decoder_negotiate(decoder)) return false;
    dec->negotiated = true;
    dec->width = width;
    dec->height = height;
    return true;
}

// Decodes `jpeg` into the mapped `frame`. TurboJPEG's warnings (a picture
// cut short, a damaged stretch) still give a picture.
bool decodeInto(SitbackJpegDec* dec, const GstMapInfo& jpeg, GstVideoFrame* frame) {
    const int result =
        tjDecompress2(dec->turbo, jpeg.data, static_cast<unsigned long>(jpeg.size),
                      static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0),
                      GST_VIDEO_FRAME_HEIGHT(frame), kTurboFormat, TJFLAG_FASTDCT);
    return result == 0 || tjGetErrorCode(dec->turbo) == TJERR_WARNING;
}

// Streaming thread: one picture.
GstFlowReturn handleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    SitbackJpegDec* dec = self(decoder);
    GstMapInfo jpeg;
    if (!gst_buffer_map(frame->input_buffer, &jpeg, GST_MAP_READ)) {
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_ERROR;
    }
    GstFlowReturn flow = GST_FLOW_OK;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    const bool read =
        tjDecompressHeader3(dec->turbo, jpeg.data, static_cast<unsigned long>(jpeg.size), &width,
                            &height, &subsampling, &colorspace) == 0;
    if (!read || !takes(colorspace) || width <= 0 || height <= 0) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("Could not read the JPEG picture."),
                                ("%s", tjGetErrorStr2(dec->turbo)), flow);
        return flow;
    }
    const int reduction = *dec->need ? (*dec->need)->reductionFor(width, height) : 1;
    const int outWidth = (width + reduction - 1) / reduction;
    const int outHeight = (height + reduction - 1) / reduction;
    if ((!dec->negotiated || outWidth != dec->width || outHeight != dec->height) &&
        !setOutput(dec, outWidth, outHeight)) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    flow = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (flow != GST_FLOW_OK) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        return flow;
    }
    GstVideoCodecState* output = gst_video_decoder_get_output_state(decoder);
    GstVideoFrame mapped;
    bool decoded = false;
    if (gst_video_frame_map(&mapped, &output->info, frame->output_buffer, GST_MAP_WRITE)) {
        decoded = decodeInto(dec, jpeg, &mapped);
        gst_video_frame_unmap(&mapped);
    }
    gst_video_codec_state_unref(output);
    gst_buffer_unmap(frame->input_buffer, &jpeg);
    if (!decoded) {
        gst_video_decoder_drop_frame(decoder, frame);
        GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("Could not decode the JPEG picture."),
                                ("%s", tjGetErrorStr2(dec->turbo)), flow);
        return flow;
    }
    return gst_video_decoder_finish_frame(decoder, frame);
}

void finalize(GObject* object) {
    delete reinterpret_cast<SitbackJpegDec*>(object)->need;
    G_OBJECT_CLASS(sitback_jpeg_dec_parent_class)->finalize(object);
}

void sitback_jpeg_dec_class_init(SitbackJpegDecClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = &finalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "sitback JPEG decoder", "Codec/Decoder/Image",
                                          "Decodes JPEG pictures at the smallest size needed",
                                          "sitback");
    GstVideoDecoderClass* video = GST_VIDEO_DECODER_CLASS(klass);
    video->start = &start;
    video->stop = &stop;
    video->set_format = &setFormat;
    video->parse = &parse;
    video->handle_frame = &handleFrame;
}

// Any JPEG caps are taken (the template's), whatever fields they carry.
void sitback_jpeg_dec_init(SitbackJpegDec* dec) {
    gst_video_decoder_set_packetized(reinterpret_cast<GstVideoDecoder*>(dec), FALSE);
}

}  // namespace

namespace capture {

GstElement* makeSmallJpegDecoder(std::shared_ptr<DecodeNeed> need) {
    auto* dec = static_cast<SitbackJpegDec*>(g_object_new(sitback_jpeg_dec_get_type(), nullptr));
    dec->need = new std::shared_ptr<DecodeNeed>(std::move(need));
    return GST_ELEMENT(dec);
}

}  // namespace capture
