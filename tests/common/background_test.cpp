// Work off the UI thread: its result in a future, another thread's.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFuture>

#include <thread>

#include "common/background.h"

namespace common {
namespace {

TEST(Background, RunsOnAThreadOfItsOwnAndHandsTheResultOver) {
    const std::thread::id caller = std::this_thread::get_id();
    QFuture<bool> elsewhere =
        inBackground([caller] { return std::this_thread::get_id() != caller; });
    elsewhere.waitForFinished();
    EXPECT_TRUE(elsewhere.result());

    bool ran = false;
    QFuture<void> done = inBackground([&ran] { ran = true; });
    done.waitForFinished();
    EXPECT_TRUE(done.isFinished());
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace common
