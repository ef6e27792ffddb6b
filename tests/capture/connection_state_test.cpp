// The preview connection's table of transitions: each event where it means
// something, and nothing where it does not (an answer after its connect
// moved on, a loss while retrying).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "capture/connection_state.h"

#include <string>

namespace capture {
namespace {

using State = ConnectionState;
using Event = ConnectionEvent;

// The tests that start from every state loop over this list. It is kept by hand: a state added to
// the enum but not here is left out of those loops, and they still pass.
constexpr State kAll[] = {State::Idle,  State::Looking,  State::Starting, State::Streaming,
                          State::Still, State::Retrying, State::Suspended};

TEST(ConnectionState, AConnectGoesFromLookingToStreaming) {
    const ConnectionFacts none;
    // Connect gives Looking from wherever it comes, even from Looking itself or from Suspended,
    // and needs no facts.
    for (State from : kAll) EXPECT_EQ(nextState(from, Event::Connect, none), State::Looking);
    EXPECT_EQ(nextState(State::Looking, Event::PipelineReady, none), State::Starting);
    // A second PipelineReady is harmless: Starting stays Starting until the first frame.
    EXPECT_EQ(nextState(State::Starting, Event::PipelineReady, none), State::Starting);
    EXPECT_EQ(nextState(State::Starting, Event::FirstFrame, none), State::Streaming);
    EXPECT_EQ(nextState(State::Streaming, Event::StillPicture, none), State::Still);
}

TEST(ConnectionState, AFailedConnectIsRetriedOnlyOnceVideoCame) {
    for (State from : {State::Looking, State::Starting}) {
        // The facts are given by position. The first flag decides here: false gives Idle, true
        // gives Retrying. For Resume below it is the second flag that decides, so swapping the two
        // members would still compile but break both tests.
        EXPECT_EQ(nextState(from, Event::Failed, {false, false}), State::Idle);
        EXPECT_EQ(nextState(from, Event::Failed, {true, false}), State::Retrying);
    }
    EXPECT_EQ(nextState(State::Streaming, Event::Lost, {}), State::Retrying);
    EXPECT_EQ(nextState(State::Streaming, Event::Rebuild, {}), State::Retrying);
    EXPECT_EQ(nextState(State::Still, Event::Rebuild, {}), State::Retrying);
}

TEST(ConnectionState, SuspendedUntilResumedAndThenRetriedIfOwed) {
    for (State from : kAll) EXPECT_EQ(nextState(from, Event::Suspend, {}), State::Suspended);
    EXPECT_EQ(nextState(State::Suspended, Event::Resume, {false, true}), State::Retrying);
    EXPECT_EQ(nextState(State::Suspended, Event::Resume, {false, false}), State::Idle);
}

TEST(ConnectionState, EventsThatMeanNothingThereChangeNothing) {
    const struct {
        State from;
        Event event;
    } cases[] = {
        {State::Idle, Event::PipelineReady},    {State::Retrying, Event::PipelineReady},
        {State::Looking, Event::FirstFrame},    {State::Streaming, Event::FirstFrame},
        {State::Starting, Event::StillPicture}, {State::Streaming, Event::Failed},
        {State::Retrying, Event::Failed},       {State::Idle, Event::Lost},
        {State::Retrying, Event::Lost},         {State::Suspended, Event::Lost},
        {State::Looking, Event::Rebuild},       {State::Retrying, Event::Rebuild},
        {State::Streaming, Event::Resume},      {State::Idle, Event::Resume},
    };
    // Both facts are true, so a state that stays put does so because of the event and not for want
    // of a fact: Failed with these facts would take Starting to Retrying, yet leaves Streaming
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(stateName(c.from)) + " " + std::to_string(int(c.event)));
        EXPECT_EQ(nextState(c.from, c.event, {true, true}), c.from);
    }
}

// A source that keeps failing is tried at 3, 6, 12, 24, 48 s, then every
// minute; the pause never overflows however long it fails.
TEST(RetryPause, DoublesUpToTwentyTimesTheFirst) {
    const struct {
        int firstMs;
        int failures;
        int pauseMs;
    } cases[] = {
        {3000, 1, 3000},   {3000, 2, 6000},   {3000, 5, 48'000},
        {3000, 6, 60'000}, {3000, 7, 60'000}, {3000, 100'000, 60'000},
        {200, 3, 800},     {200, 9, 4000},    {0, 4, 0},
    };
    // The pause is firstMs doubled for each failure after the first, capped at 20 * firstMs. With
    // 3000, failure 5 gives 3000 * 16 = 48000, while failure 6 would give 96000 and is held at
    // 60000. With 200, failure 9 would give 51200 and is held at 4000. A first pause of 0 stays 0.
    for (const auto& c : cases) {
        EXPECT_EQ(retryPauseMs(c.firstMs, c.failures), c.pauseMs)
            << c.firstMs << " ms, failure " << c.failures;
    }
}

}  // namespace
}  // namespace capture
