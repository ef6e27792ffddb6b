// The pipeline session's hand-overs between threads, as ThreadSanitizer
// sees them: state changes on its worker, frames and messages back over the
// bus, the judge's pictures into a mailbox, the release at the end.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "capture/failure_words.h"
#include "capture/pipeline_session.h"
#include "capture/preview_pipeline.h"
#include "capture/source_description.h"

namespace capture {
namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "pipeline_session_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

// Lets the bus's messages in until `done` holds; false if it never does
// within a bound far beyond any slow machine's need.
bool waitFor(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(PipelineSession, StatesFramesPicturesAndReleaseCrossThreads) {
    ensureApplication();
    gst::ensureInitialized();
    std::optional<Failure> error;
    std::optional<SourceBin> source = parseSourceBin("videotestsrc is-live=true", &error);
    ASSERT_TRUE(source) << (error ? inEnglish(*error).toStdString() : "");
    const auto tap = std::make_shared<JudgeTap>();
    const auto pictures = std::make_shared<common::LatestPicture>();
    tap->setPictures(pictures);
    std::optional<PreviewPipeline> built = buildPreviewPipeline(
        std::move(*source), OutputShape{}, 50'000'000, &error, {tap, QStringLiteral("test")});
    ASSERT_TRUE(built) << (error ? inEnglish(*error).toStdString() : "");

    std::shared_ptr<const std::atomic<bool>> released;
    {
        PipelineSession session(std::move(*built));
        released = session.released();
        int frames = 0;
        bool failed = false;
        QObject::connect(&session, &PipelineSession::frameArrived, [&] {
            if (session.takeSample()) ++frames;
        });
        QObject::connect(&session, &PipelineSession::failed, [&] { failed = true; });
        session.setTargetState(GST_STATE_PLAYING);
        ASSERT_TRUE(waitFor([&] { return frames >= 3 || failed; }));
        ASSERT_FALSE(failed);
        // A reader on a thread of its own, as the face worker takes them.
        std::atomic<int> readWidth{0};
        std::jthread reader([&](const std::stop_token& stop) {
            if (const auto letter = pictures->waitNewer(0, stop)) {
                readWidth = letter->picture.pixel(0, 0) != 0 ? letter->picture.width() : -1;
            }
        });
        EXPECT_TRUE(waitFor([&] { return readWidth != 0; }))
            << "the judge's branch put no picture into the mailbox";
        EXPECT_GT(readWidth, 0);

        // Paused and playing again, in the order asked for.
        session.setTargetState(GST_STATE_PAUSED);
        session.setTargetState(GST_STATE_PLAYING);
        const int before = frames;
        EXPECT_TRUE(waitFor([&] { return frames >= before + 3 || failed; }));
        EXPECT_FALSE(failed);
        EXPECT_FALSE(released->load());
    }
    EXPECT_TRUE(waitForReleasedPipelines(180'000));
    EXPECT_TRUE(released->load());
}

}  // namespace
}  // namespace capture
