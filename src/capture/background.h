#pragma once

// Work for a thread other than the UI thread.

#include <QFuture>
#include <QPromise>

#include <memory>
#include <thread>

namespace capture {

// `work` on a thread of its own, never joined: a device or daemon that does
// not answer holds up that thread only, and the future then never finishes.
template <typename Work>
auto inBackground(Work work) {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    std::thread([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    }).detach();
    return future;
}

}  // namespace capture
