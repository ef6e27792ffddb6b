#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Work off the UI thread: every background job of the program starts here.

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace common {

// `work` on a thread of its own, never joined: a device or daemon that does
// not answer holds up that thread only. Whatever the work uses must live as
// long as it runs: hand it over by value or by shared pointer, and hand
// results back to a QObject by a queued call that a cancel flag guards.
inline void runDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

// `work` as runDetached() runs it, its result in the future returned (a
// QFutureWatcher brings it to the UI thread). The future never finishes
// while the work does not return.
template <typename Work>
auto inBackground(Work work) {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    runDetached([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

}  // namespace common
