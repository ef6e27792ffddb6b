/*
 * Checks the caps text the preview asks for and the front end of the pipeline built for a PipeWire
 * camera. The second test inspects a pipeline it does not start itself: from the source element it
 * follows the output pad to its peer, and from there to the caps filter behind it. It is skipped
 * where the pipewiresrc plugin is not installed.
 */
#include "capture/preview_pipeline.h"
#include "capture/failure_words.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

namespace {

TEST(OutputCaps, WindowSized32BitWhenScaledElseNative32Bit) {
    EXPECT_EQ(capture::outputCaps({true, 162, 122}).toStdString(),
              "video/x-raw,format=BGRx,width=162,height=122");
    EXPECT_EQ(capture::outputCaps({false, 162, 122}).toStdString(), "video/x-raw,format=BGRx");
}

// A PipeWire camera: its node by serial or name, then raw video or JPEG of
// whatever size and rate the node has (another program may have fixed it),
// and nothing that pins a mode.
TEST(BuildPreviewPipeline, PipeWireCameraTakesWhatTheNodeGives) {
    capture::gst::ensureInitialized();
    const capture::gst::ObjectPtr<GstElementFactory> factory{
        gst_element_factory_find("pipewiresrc")};
    if (!factory) {
        GTEST_SKIP() << "pipewiresrc is not installed";
    }
    capture::PreviewSource source;
    source.pipeWireTarget = QStringLiteral("42");
    std::optional<capture::Failure> error;
    const auto built = capture::buildPreviewPipeline(source, {}, 100'000'000, &error);
    ASSERT_TRUE(built.has_value()) << (error ? capture::inEnglish(*error).toStdString() : "");

    GstIterator* sources = gst_bin_iterate_sources(GST_BIN(built->pipeline.get()));
    GValue item = G_VALUE_INIT;
    ASSERT_EQ(gst_iterator_next(sources, &item), GST_ITERATOR_OK);
    // The GValue holds the reference, so camera is only borrowed: it must not be used after
    // g_value_unset below.
    auto* camera = static_cast<GstElement*>(g_value_get_object(&item));
    const capture::gst::CharPtr factoryName{
        g_strdup(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(camera))))};
    EXPECT_STREQ(factoryName.get(), "pipewiresrc");
    gchar* rawTarget = nullptr;
    g_object_get(camera, "target-object", &rawTarget, nullptr);
    const capture::gst::CharPtr target{rawTarget};
    EXPECT_STREQ(target.get(), "42");

    const capture::gst::ObjectPtr<GstPad> output{gst_element_get_static_pad(camera, "src")};
    const capture::gst::ObjectPtr<GstPad> next{gst_pad_get_peer(output.get())};
    ASSERT_TRUE(next);
    // The call returns a new reference, which filterRef takes over.
    GstElement* filter = gst_pad_get_parent_element(next.get());
    const capture::gst::ObjectPtr<GstElement> filterRef{filter};
    GstCaps* rawCaps = nullptr;
    g_object_get(filter, "caps", &rawCaps, nullptr);
    const capture::gst::CapsPtr caps{rawCaps};
    const capture::gst::CapsPtr wanted{gst_caps_from_string("video/x-raw; image/jpeg")};
    // Equality rather than overlap: caps with a width or rate added would still intersect the
    // wanted ones, but are not equal to them.
    EXPECT_TRUE(gst_caps_is_equal(caps.get(), wanted.get()));
    g_value_unset(&item);
    gst_iterator_free(sources);
}

}  // namespace
