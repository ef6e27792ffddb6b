// Calls from a thread back to an owner: delivered while it lives, none once the link is cut.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <thread>

#include "common/owner_link.h"

namespace common {
namespace {

struct Owner : QObject {
    int calls = 0;
};

TEST(OwnerLink, CallsReachTheOwnerOnItsThreadUntilTheLinkIsCut) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    auto owner = std::make_unique<Owner>();
    auto link = std::make_shared<OwnerLink<Owner>>(owner.get());
    const std::thread::id ownerThread = std::this_thread::get_id();
    bool onOwnersThread = false;

    std::thread([link, &onOwnersThread, ownerThread] {
        link->post([&onOwnersThread, ownerThread](Owner& o) {
            ++o.calls;
            onOwnersThread = std::this_thread::get_id() == ownerThread;
        });
    }).join();
    EXPECT_EQ(owner->calls, 0);  // queued, not called on the posting thread
    QCoreApplication::processEvents();
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(onOwnersThread);

    // Posted before the owner went, then the owner gone: dropped with it.
    // A thread that posts after that (the owner deleted) reaches nothing;
    // under AddressSanitizer a call on the gone owner would be reported.
    link->post([](Owner& o) { ++o.calls; });
    link->cut();
    owner.reset();
    std::thread([link] { link->post([](Owner& o) { ++o.calls; }); }).join();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace common
