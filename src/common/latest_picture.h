#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The latest-picture mailbox: one thread puts the newest picture in, another
// takes it when it is ready for one. Only the newest waits; each has a
// generation, so a reader never takes the same picture twice, and its wait
// for a newer one can be stopped.
//
//   streaming thread:  mailbox.publish(picture, source);
//   worker thread:     while (auto letter = mailbox.waitNewer(seen, stop, patience)) {
//                          seen = letter->generation; ... }

#include <QImage>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace common {

class LatestPicture {
public:
    struct Letter {
        QImage picture;                // null: none
        QString source;                // what it shows (a camera's identity); the writer's word
        std::uint64_t generation = 0;  // 0: none yet; one more for each picture
    };

    // The one writer: `picture` (shared, never copied here) replaces the
    // one waiting, and a waiting reader wakes.
    void publish(QImage picture, QString source);
    // Drops the picture waiting, without waking anyone: there is none for
    // now (the source is gone). The generation stays.
    void clear();

    // The newest picture, null when there is none. Does not wait.
    Letter latest() const;
    // The generation of the newest picture put in so far (0: none yet).
    std::uint64_t generation() const;
    // Whether a picture is wanted now: a reader waits for a newer one, or
    // there is none at all (so a still picture, or the first after a
    // clear(), is kept for a reader to come). A writer may skip the work of
    // making a picture that is not wanted.
    bool isWanted() const;
    // Waits until a picture of a generation after `seen` is there, and
    // takes a share of it; empty once `stop` is asked for. After `patience`
    // without one, takes the picture there is even if it was seen (a
    // still picture stays and is all there is), or waits for any.
    std::optional<Letter> waitNewer(
        std::uint64_t seen, const std::stop_token& stop,
        std::chrono::milliseconds patience = std::chrono::milliseconds::max());

private:
    mutable std::mutex mutex;
    std::condition_variable_any arrived;
    Letter newest;
    int waiting = 0;  // readers in waitNewer()
};

}  // namespace common
