// A GStreamer sample turned into the picture the preview shows.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/sample_picture.h"

#include <QImage>

namespace capture {

// Reads the sample's caps and buffer, parses the caps only when they change, maps the frame and
// hands ShownFrame a view of its pixels to compare and copy.
bool SamplePicture::present(GstSample* sample, ShownFrame& shown) {
    GstCaps* sampleCaps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (sampleCaps == nullptr || buffer == nullptr) {
        return false;
    }
    if (sampleCaps != caps.get()) {
        gst_video_info_init(&info);
        if (!gst_video_info_from_caps(&info, sampleCaps)) {
            // Forgetting the old caps makes the next sample parse again, so `info` from a failed
            // parse is never matched with them.
            caps.reset();
            return false;
        }
        // The reference held here keeps the address from being reused by other caps, which the
        // pointer comparison above relies on.
        caps.reset(gst_caps_ref(sampleCaps));
    }
    // Format_RGB32 is a 32-bit word 0xffRRGGBB, so its bytes in memory run B, G, R, x on
    // little-endian machines and x, R, G, B on big-endian ones.
    const GstVideoFormat expected =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
    if (GST_VIDEO_INFO_FORMAT(&info) != expected) {
        return false;
    }
    gst::MappedVideoFrame mapped(&info, buffer);
    if (!mapped.isMapped()) {
        return false;
    }
    const GstVideoFrame& frame = mapped.frame();
    // A view of the frame that respects GStreamer's row stride.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                      GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    // `view` borrows the mapped memory, so the rows must be copied before `mapped` goes out of
    // scope; ShownFrame::present does so before it returns.
    return shown.present(view);
}

}  // namespace capture
