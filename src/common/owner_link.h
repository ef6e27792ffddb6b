#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The way back from a thread to the object it works for, when that object
// may go first: calls posted through the link reach the owner by a queued
// call on the owner's thread while it lives, and none once it has cut the
// link (its destructor does, before it returns), however long the thread
// runs on after it, for a disk that hangs, say.
//
//   auto link = std::make_shared<common::OwnerLink<Recorder>>(this);
//   // on the worker's thread:
//   link->post([](Recorder& r) { emit r.problem(text); });
//   // in ~Recorder():
//   link->cut();

#include <mutex>
#include <utility>

#include "common/queued_call.h"

namespace common {

template <typename Owner>
class OwnerLink {
public:
    explicit OwnerLink(Owner* owner) : owner(owner) {}

    // `call(owner)` on the owner's thread, unless the link is cut. With the
    // lock held, so the owner cannot go meanwhile; a call queued before the
    // owner went is dropped with it (Qt drops a gone object's events).
    template <typename Call>
    void post(Call call) {
        const std::lock_guard lock(mutex);
        if (owner == nullptr) return;
        queueCall(owner, [owner = owner, call = std::move(call)] { call(*owner); });
    }

    // No call reaches the owner from now on.
    void cut() {
        const std::lock_guard lock(mutex);
        owner = nullptr;
    }

private:
    std::mutex mutex;
    Owner* owner;
};

}  // namespace common
