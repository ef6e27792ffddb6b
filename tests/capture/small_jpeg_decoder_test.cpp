// Our JPEG decoder: the reduction it picks, the size it gives, pictures read
// in chunks, damaged ones dropped, and what the skin judge counts unchanged.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/small_jpeg_decoder.h"
#include "analysis/skin_mask.h"

#include "capture/gst_handles.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "support/known_folder.h"

namespace {

using capture::jpegReduction;

TEST(JpegReduction, LargestThatStillCoversWhatIsShownAndJudged) {
    struct Case {
        const char* what;
        int width, height, previewWidth, previewHeight, judgeWidth, judgeHeight, reduction;
    };
    // A judge size of 0 x 0 stands for no judge, a preview of 0 x 0 for one that is not scaled.
    // The preview has to be covered on both sides; the judge's picture is fitted into its box with
    // its shape kept. So 1920 x 1080 with the judge needs 640 x 360: half gives 960 x 540 and is
    // enough, a quarter gives 480 x 270 and is not.
    const Case cases[] = {
        {"1080p for the preview alone", 1920, 1080, 162, 122, 0, 0, 8},
        {"1080p with the judge: 960 x 540 still fills 640 wide", 1920, 1080, 162, 122, 640, 480, 2},
        {"2160p with the judge", 3840, 2160, 162, 122, 640, 480, 4},
        {"720p with the judge: 640 x 360 is the judge's own size", 1280, 720, 162, 122, 640, 480,
         2},
        {"640 x 480 with the judge: not reduced", 640, 480, 162, 122, 640, 480, 1},
        {"640 x 480 for the preview alone", 640, 480, 162, 122, 0, 0, 2},
        {"320 x 240: a quarter would be shorter than the preview", 320, 240, 162, 122, 0, 0, 1},
        {"a preview grown to 800 x 600", 1920, 1080, 800, 600, 0, 0, 1},
        {"a tall picture, the judge bound by its height", 1080, 1920, 162, 122, 640, 480, 4},
        {"odd sides rounded up: 1297 / 8 = 163", 1297, 977, 162, 122, 0, 0, 8},
        {"unscaled preview: full size", 3840, 2160, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jpegReduction(c.width, c.height, c.previewWidth, c.previewHeight, c.judgeWidth,
                                c.judgeHeight),
                  c.reduction)
            << c.what;
    }
}

// The bytes of one picture `width` x `height`: a test portrait stretched
// to that size, encoded by jpegenc.
std::vector<guint8> portraitJpeg(int width, int height, const char* format = "I420") {
    capture::gst::ensureInitialized();
    // arg() fills the lowest number left, not the next place in the text: folder, width, height
    // and format go to %1 to %4, though %4 stands before %2.
    const QByteArray description =
        QStringLiteral(
            "filesrc location=\"%1/014435.jpg\" ! jpegdec ! videoconvertscale ! "
            "video/x-raw,format=%4,width=%2,height=%3 ! jpegenc quality=85 ! appsink name=out")
            .arg(QStringLiteral(SITBACK_FACE_TEST_DATA))
            .arg(width)
            .arg(height)
            .arg(QLatin1String(format))
            .toUtf8();
    const capture::gst::ElementPtr pipeline{gst_parse_launch(description.constData(), nullptr)};
    const capture::gst::ElementPtr sink{gst_bin_get_by_name(GST_BIN(pipeline.get()), "out")};
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // Waits up to a minute for the picture. On failure or timeout the sample is null, and the
    // empty vector tells the caller.
    const capture::gst::SamplePtr sample{
        gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 60 * GST_SECOND)};
    // An element has to be back in the NULL state before its last reference goes; the sample keeps
    // its buffer alive beyond that.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    std::vector<guint8> bytes;
    if (!sample) return bytes;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    bytes.resize(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

// What comes out of `decoder` (then converted as `tail` says) fed `source`.
struct Output {
    int width = 0;
    int height = 0;
    capture::gst::SamplePtr sample;
};

// Builds source, decoder and tail into one pipeline, plays it and returns the first sample to
// arrive, or 0 x 0 and no sample when none does within a minute. The bin takes over the decoder
// passed in, so each call needs a fresh one.
Output decodeThrough(const QString& source, GstElement* decoder, const QString& tail) {
    const QByteArray head = source.toUtf8();
    const QByteArray end = (tail + QStringLiteral(" ! appsink name=out")).toUtf8();
    const capture::gst::ElementPtr pipeline =
        capture::gst::adoptFloating(gst_pipeline_new(nullptr));
    // TRUE gives the bin ghost pads for the ends left unlinked, without which it could not be
    // linked to the decoder.
    GstElement* first = gst_parse_bin_from_description(head.constData(), TRUE, nullptr);
    GstElement* last = gst_parse_bin_from_description(end.constData(), TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), first, decoder, last, nullptr);
    // Elements can only be linked once they share a parent, hence after gst_bin_add_many.
    EXPECT_TRUE(gst_element_link_many(first, decoder, last, nullptr));
    const capture::gst::ElementPtr sink{gst_bin_get_by_name(GST_BIN(last), "out")};
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    Output output;
    output.sample.reset(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 60 * GST_SECOND));
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    GstVideoInfo info;
    if (output.sample &&
        gst_video_info_from_caps(&info, gst_sample_get_caps(output.sample.get()))) {
        output.width = GST_VIDEO_INFO_WIDTH(&info);
        output.height = GST_VIDEO_INFO_HEIGHT(&info);
    }
    return output;
}

// A picture in a temporary folder, for filesrc, with the caps a demuxer
// gives.
class JpegFile {
public:
    JpegFile(const std::vector<guint8>& bytes, int width, int height)
        : path(folder.filePath(QStringLiteral("picture.jpg"))), width(width), height(height) {
        FILE* file = std::fopen(path.toUtf8().constData(), "wb");
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    QString source(int blockSize) const {
        // blocksize sets how many bytes go into a buffer. The caps announce a parsed picture
        // whatever the blocks, so a buffer may hold only part of one.
        return QStringLiteral(
                   "filesrc location=\"%1\" blocksize=%2 ! "
                   "image/jpeg,parsed=true,framerate=30/1,width=%3,height=%4,colorimetry=1:4:0:0")
            .arg(path)
            .arg(blockSize)
            .arg(width)
            .arg(height);
    }

private:
    // Declared before path, since members are initialised in this order and path is made from it.
    KnownCharactersDir folder;
    QString path;
    int width;
    int height;
};

GstElement* ourDecoder(bool scaled = true, int width = 162, int height = 122) {
    // No judge size is set, so the preview alone decides the reduction; with scaled false it asks
    // for the full size.
    auto need = std::make_shared<capture::DecodeNeed>();
    need->setPreview(scaled, width, height);
    return capture::makeSmallJpegDecoder(need);
}

// Read in one block as a camera gives it, or in chunks as a file is read:
// the same picture, at the reduced size.
TEST(SmallJpegDecoder, GivesTheReducedSizeWholeOrInChunks) {
    const std::vector<guint8> jpeg = portraitJpeg(1920, 1080);
    ASSERT_FALSE(jpeg.empty());
    const JpegFile file(jpeg, 1920, 1080);
    // The first block size exceeds the file, so all of it comes in one buffer; the others cut it.
    // 1920 x 1080 is reduced by 8 to 240 x 135, which still covers 162 x 122.
    for (const int block : {static_cast<int>(jpeg.size()) + 16, 4096, 1000}) {
        const Output out =
            decodeThrough(file.source(block), ourDecoder(), QStringLiteral("identity"));
        EXPECT_EQ(out.width, 240) << "blocks of " << block;
        EXPECT_EQ(out.height, 135) << "blocks of " << block;
    }
    const Output full =
        decodeThrough(file.source(4096), ourDecoder(false), QStringLiteral("identity"));
    EXPECT_EQ(full.width, 1920);
    EXPECT_EQ(full.height, 1080);
}

// Bytes that are no picture are dropped with a warning, not decoded, and
// the stream goes on to the next one.
TEST(SmallJpegDecoder, DropsADamagedPictureAndGoesOn) {
    std::vector<guint8> jpeg = portraitJpeg(640, 480);
    ASSERT_FALSE(jpeg.empty());
    std::vector<guint8> damaged = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x12, 0x34, 0xFF, 0xD9};
    // The good picture follows in the same file, at no block boundary. The sample expected is that
    // picture at half size; a quarter, 160 x 120, would be too small for the preview.
    damaged.insert(damaged.end(), jpeg.begin(), jpeg.end());
    const JpegFile file(damaged, 640, 480);
    const Output out = decodeThrough(file.source(4096), ourDecoder(), QStringLiteral("identity"));
    EXPECT_EQ(out.width, 320);
    EXPECT_EQ(out.height, 240);
}

// Skin pixels in the preview's 162 x 122 picture, BGRx.
int skinCount(const Output& out) {
    GstBuffer* buffer = gst_sample_get_buffer(out.sample.get());
    GstMapInfo map;
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return -1;
    int count = 0;
    // A row is 162 x 4 = 648 bytes with no padding, so the flat walk meets each pixel once. Bytes
    // lie blue, green, red, while IsSkinPixel takes red first.
    for (gsize i = 0; i + 3 < map.size; i += 4) {
        count += analysis::IsSkinPixel(map.data[i + 2], map.data[i + 1], map.data[i]) ? 1 : 0;
    }
    gst_buffer_unmap(buffer, &map);
    return count;
}

// The preview decoded small counts the skin that jpegdec at full size
// does, within 2 % of it.
TEST(SmallJpegDecoder, SkinCountAsAtFullSize) {
    // add-borders=false stretches a 16:9 picture over the whole window instead of adding black
    // bars. Both decoders get this same tail, so the decoding is all that differs.
    const QString tail = QStringLiteral(
        "videoconvertscale add-borders=false ! video/x-raw,format=BGRx,width=162,height=122");
    const struct {
        int width, height;
        const char* format;  // what was encoded: 4:2:0, 4:2:2, 4:4:4, grey
    } cases[] = {{1920, 1080, "I420"}, {3840, 2160, "I420"}, {640, 480, "I420"},
                 {640, 480, "Y42B"},   {640, 480, "Y444"},   {1280, 720, "Y444"}};
    for (const auto& [width, height, format] : cases) {
        const JpegFile file(portraitJpeg(width, height, format), width, height);
        const Output small = decodeThrough(file.source(1 << 24), ourDecoder(), tail);
        const Output full =
            decodeThrough(file.source(1 << 24), gst_element_factory_make("jpegdec", nullptr), tail);
        ASSERT_TRUE(small.sample && full.sample);
        const int expected = skinCount(full);
        // Guards the comparison below: two pictures without skin would agree as well. A count of
        // 5000 allows a difference of 100.
        EXPECT_GT(expected, 1000);
        EXPECT_NEAR(skinCount(small), expected, expected * 0.02)
            << width << " x " << height << " " << format;
    }
}

}  // namespace
