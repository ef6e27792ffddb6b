// The latest-picture mailbox: the newest picture, its generation, the wait.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/latest_picture.h"

#include <utility>

namespace common {

void LatestPicture::publish(QImage picture, QString source) {
    Letter old;
    {
        const std::lock_guard lock(mutex);
        old = std::exchange(newest,
                            Letter{std::move(picture), std::move(source), newest.generation + 1});
    }
    arrived.notify_all();
    // `old` is let go here, outside the lock.
}

void LatestPicture::clear() {
    QImage old;
    const std::lock_guard lock(mutex);
    old.swap(newest.picture);  // freed after the lock is let go
}

LatestPicture::Letter LatestPicture::latest() const {
    const std::lock_guard lock(mutex);
    return newest;
}

std::uint64_t LatestPicture::generation() const {
    const std::lock_guard lock(mutex);
    return newest.generation;
}

bool LatestPicture::isWanted() const {
    const std::lock_guard lock(mutex);
    return waiting > 0 || newest.picture.isNull();
}

std::optional<LatestPicture::Letter> LatestPicture::waitNewer(std::uint64_t seen,
                                                              const std::stop_token& stop,
                                                              std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex);
    // Counted while here, the lock held or given up in a wait.
    ++waiting;
    struct Leaving {
        int& count;
        ~Leaving() { --count; }
    } leaving{waiting};
    const auto newer = [&] { return newest.generation > seen && !newest.picture.isNull(); };
    const bool came = patience == std::chrono::milliseconds::max()
                          ? arrived.wait(lock, stop, newer)
                          : arrived.wait_for(lock, stop, patience, newer);
    if (stop.stop_requested()) return std::nullopt;
    if (!came && !arrived.wait(lock, stop, [&] { return !newest.picture.isNull(); })) {
        return std::nullopt;
    }
    return newest;
}

}  // namespace common
