#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The way back from a thread to the object it works for, when that object
// may go first: calls posted through the link reach the owner by a queued
// call on the owner's thread while it lives, and none once it has cut the
// link (its destructor does, before it returns), however long the thread
// runs on after it, for a disk or a bus that hangs, say. The one way in
// this program to call back an owner that may be gone.
//
//   auto link = std::make_shared<common::OwnerLink<Recorder>>(this);
//   // on the worker's thread:
//   if (!link->post([](Recorder& r) { emit r.problem(text); })) { /* gone */ }
//   // in ~Recorder():
//   link->cut();
//
// Who frees what a call carries is settled by the link alone: a call was
// posted before the cut (cut() says so; the owner frees it) or the post
// found the link cut (post() says so; the thread frees it), never both.

#include <mutex>
#include <utility>

#include "common/queued_call.h"

namespace common {

template <typename Owner>
class OwnerLink {
public:
    explicit OwnerLink(Owner* owner) : owner(owner) {}

    // `call(owner)` on the owner's thread, unless the link is cut; false
    // when it is (nothing posted). With the lock held, so the owner cannot
    // go meanwhile; a call queued before the owner went is dropped with it
    // (Qt drops a gone object's events).
    template <typename Call>
    bool post(Call call) {
        const std::lock_guard lock(mutex);
        if (owner == nullptr) return false;
        posted = true;
        queueCall(owner, [owner = owner, call = std::move(call)] { call(*owner); });
        return true;
    }

    // No call reaches the owner from now on. Returns whether any call was
    // posted before.
    bool cut() {
        const std::lock_guard lock(mutex);
        owner = nullptr;
        return posted;
    }

private:
    std::mutex mutex;
    Owner* owner;
    bool posted = false;
};

}  // namespace common
