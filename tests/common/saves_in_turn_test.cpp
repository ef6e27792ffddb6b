// Saves of one choice one at a time, the latest last, each outcome told in order.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/saves_in_turn.h"

namespace common {
namespace {

// A save that waits until the test lets it go, then records its name.
struct SaveLog {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<QString> ran;

    SavesInTurn::Save save(const QString& name, bool held) {
        return [this, name, held] {
            std::unique_lock lock(mutex);
            if (held) changed.wait(lock, [this] { return released; });
            ran.push_back(name);
            return Told{QStringLiteral("problem of ") + name, {}};
        };
    }
    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Events until `done`, for a minute at most (a failure, never a slow machine).
template <typename Condition>
bool waitUntil(Condition done) {
    const QDeadlineTimer limit(60'000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

TEST(SavesInTurn, TheLatestChoiceIsSavedLastAndEachOutcomeTold) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    SaveLog log;
    SavesInTurn saves;
    std::vector<QString> told;
    QObject::connect(&saves, &SavesInTurn::saved,
                     [&told](const QString& problem) { told.push_back(problem); });

    // The first save runs and is held; two more choices come meanwhile.
    saves.save(log.save("face", true));
    saves.save(log.save("skin", false));
    saves.save(log.save("face again", false));
    EXPECT_TRUE(saves.isSaving());
    log.release();

    ASSERT_TRUE(waitUntil([&] { return told.size() == 2 && !saves.isSaving(); }));
    // The choice that was replaced while it waited never ran.
    EXPECT_EQ(log.ran, (std::vector<QString>{"face", "face again"}));
    EXPECT_EQ(told, (std::vector<QString>{"problem of face", "problem of face again"}));

    // Once idle, a save starts at once.
    saves.save(log.save("skin", false));
    ASSERT_TRUE(waitUntil([&] { return told.size() == 3; }));
    EXPECT_EQ(log.ran.back(), QStringLiteral("skin"));
}

// The program ending right after a choice: the save running is finished and
// the one waiting made before the saves go, not cut off by the process's end.
TEST(SavesInTurn, SavesAreMadeBeforeTheyGo) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    SaveLog log;
    std::thread releaser;
    {
        SavesInTurn saves;
        saves.save(log.save("face", true));
        saves.save(log.save("skin", false));
        releaser = std::thread([&log] { log.release(); });
    }
    releaser.join();
    const std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.ran, (std::vector<QString>{"face", "skin"}));
}

}  // namespace
}  // namespace common
