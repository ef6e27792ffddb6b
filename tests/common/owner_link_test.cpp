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

    bool posted = false;
    std::thread([link, &onOwnersThread, ownerThread, &posted] {
        posted = link->post([&onOwnersThread, ownerThread](Owner& o) {
            ++o.calls;
            onOwnersThread = std::this_thread::get_id() == ownerThread;
        });
    }).join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(owner->calls, 0);  // queued, not called on the posting thread
    QCoreApplication::processEvents();
    EXPECT_EQ(owner->calls, 1);
    EXPECT_TRUE(onOwnersThread);

    // Posted before the owner went, then the owner gone: dropped with it.
    // A thread that posts after that (the owner deleted) reaches nothing;
    // under AddressSanitizer a call on the gone owner would be reported.
    link->post([](Owner& o) { ++o.calls; });
    EXPECT_TRUE(link->cut()) << "calls were posted before the cut";
    owner.reset();
    std::thread([link, &posted] { posted = link->post([](Owner& o) { ++o.calls; }); }).join();
    EXPECT_FALSE(posted) << "the thread is told the owner is gone";
    QCoreApplication::processEvents();
}

// Who frees what a call carries: the owner when the post went through
// before the cut (cut() says a call was posted), else the thread (post()
// says the link is cut). Exactly one of them, whichever comes first.
TEST(OwnerLink, TheCutAndThePostAgreeOnWhoFreesWhatACallCarries) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    Owner owner;
    for (const bool cutFirst : {true, false}) {
        auto link = std::make_shared<OwnerLink<Owner>>(&owner);
        bool cutSawAPost = false;
        if (cutFirst) cutSawAPost = link->cut();
        bool posted = false;
        std::thread([link, &posted] { posted = link->post([](Owner& o) { ++o.calls; }); }).join();
        if (!cutFirst) cutSawAPost = link->cut();
        EXPECT_EQ(posted, !cutFirst);
        EXPECT_EQ(cutSawAPost, posted);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.calls, 1);
}

}  // namespace
}  // namespace common
