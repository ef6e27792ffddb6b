// The latest-picture mailbox: the newest only, each generation taken once,
// a still picture taken again after the patience, a wait that stops.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "common/latest_picture.h"

namespace common {
namespace {

using std::chrono::milliseconds;

QImage picture(int width) {
    QImage made(width, 10, QImage::Format_RGB888);
    made.fill(Qt::gray);
    return made;
}

TEST(LatestPicture, KeepsTheNewestWithItsGenerationAndSource) {
    LatestPicture mailbox;
    EXPECT_TRUE(mailbox.latest().picture.isNull());
    EXPECT_EQ(mailbox.latest().generation, 0u);
    mailbox.publish(picture(10), QStringLiteral("one"));
    mailbox.publish(picture(20), QStringLiteral("two"));
    const LatestPicture::Letter letter = mailbox.latest();
    EXPECT_EQ(letter.picture.width(), 20);
    EXPECT_EQ(letter.source, QStringLiteral("two"));
    EXPECT_EQ(letter.generation, 2u);
    EXPECT_EQ(mailbox.generation(), 2u);

    // Shared, not copied: the reader sees the writer's very rows.
    const QImage published = picture(30);
    mailbox.publish(published, {});
    EXPECT_EQ(mailbox.latest().picture.constBits(), published.constBits());

    // Cleared: none for now, and the generation goes on from where it was.
    mailbox.clear();
    EXPECT_TRUE(mailbox.latest().picture.isNull());
    mailbox.publish(picture(10), {});
    EXPECT_EQ(mailbox.latest().generation, 4u);
}

TEST(LatestPicture, WaitsForANewerOneOrTakesTheSameAfterThePatience) {
    LatestPicture mailbox;
    const std::stop_source never;
    mailbox.publish(picture(10), {});
    // One not seen yet is taken at once.
    const auto first = mailbox.waitNewer(0, never.get_token(), milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, 1u);
    // Seen: after the patience the same one again (a still picture)...
    const auto again = mailbox.waitNewer(1, never.get_token(), milliseconds(1));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->generation, 1u);
    // ... and without patience a newer one, written by another thread.
    std::jthread writer([&mailbox] {
        std::this_thread::sleep_for(milliseconds(20));
        mailbox.publish(picture(20), {});
    });
    const auto newer = mailbox.waitNewer(1, never.get_token());
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->generation, 2u);
    EXPECT_EQ(newer->picture.width(), 20);
}

TEST(LatestPicture, AStopEndsTheWait) {
    LatestPicture mailbox;
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(milliseconds(20));
        stop.request_stop();
    });
    // Empty: nothing ever comes, and the patience passes into a wait for any.
    EXPECT_FALSE(mailbox.waitNewer(0, stop.get_token(), milliseconds(1)));
    EXPECT_FALSE(mailbox.waitNewer(0, stop.get_token()));
}

// Wanted while empty and while a reader waits: the writer makes no picture
// that nobody will take.
TEST(LatestPicture, WantedWhileEmptyOrAwaited) {
    LatestPicture mailbox;
    EXPECT_TRUE(mailbox.isWanted());
    mailbox.publish(picture(10), {});
    EXPECT_FALSE(mailbox.isWanted());
    const std::stop_source never;
    std::jthread reader([&mailbox, &never] { mailbox.waitNewer(1, never.get_token()); });
    while (!mailbox.isWanted()) std::this_thread::yield();  // the reader waits
    mailbox.publish(picture(20), {});
    reader.join();
    EXPECT_FALSE(mailbox.isWanted());
    mailbox.clear();
    EXPECT_TRUE(mailbox.isWanted());
}

}  // namespace
}  // namespace common
