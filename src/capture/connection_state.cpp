// The preview connection's transitions, in one table.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/connection_state.h"

#include <algorithm>
#include <cstdint>

namespace capture {

// Works out the next state from the arguments alone and touches nothing else; handle() stores the
// result and runs what the state begins with. An event that means nothing in a state gives that
// state back, which handle() ignores unless the event is Connect.
ConnectionState nextState(ConnectionState state, ConnectionEvent event, ConnectionFacts facts) {
    using State = ConnectionState;
    using Event = ConnectionEvent;
    const bool connecting = state == State::Looking || state == State::Starting;
    switch (event) {
        case Event::Connect:
            return State::Looking;
        case Event::PipelineReady:
            // Starting stays Starting here, as when a second attempt follows one that failed to
            // negotiate.
            return connecting ? State::Starting : state;
        case Event::FirstFrame:
            return state == State::Starting ? State::Streaming : state;
        case Event::StillPicture:
            return state == State::Streaming ? State::Still : state;
        case Event::Failed:
            if (!connecting) return state;
            return facts.keepTrying ? State::Retrying : State::Idle;
        case Event::Lost:
            return state == State::Streaming ? State::Retrying : state;
        case Event::Rebuild:
            // Goes by way of Retrying, not straight to Looking, so that onRetry() can wait until
            // the old pipeline has let go of its camera.
            return state == State::Streaming || state == State::Still ? State::Retrying : state;
        case Event::Suspend:
            return State::Suspended;
        case Event::Resume:
            if (state != State::Suspended) return state;
            return facts.resumeConnects ? State::Retrying : State::Idle;
    }
    return state;
}

const char* stateName(ConnectionState state) {
    switch (state) {
        case ConnectionState::Idle:
            return "idle";
        case ConnectionState::Looking:
            return "looking";
        case ConnectionState::Starting:
            return "starting";
        case ConnectionState::Streaming:
            return "streaming";
        case ConnectionState::Still:
            return "still";
        case ConnectionState::Retrying:
            return "retrying";
        case ConnectionState::Suspended:
            return "suspended";
    }
    return "?";
}

int retryPauseMs(int firstMs, int failures) {
    const std::int64_t most = std::int64_t{firstMs} * 20;
    std::int64_t pause = firstMs;
    // With firstMs 3000, failures 1, 2 and 5 give 3000, 6000 and 48000; the sixth doubles to 96000
    // and is cut to 60000 below. Stopping at the cap keeps a long run of failures from overflowing
    // the doubling.
    for (int i = 1; i < failures && pause < most; ++i) pause *= 2;
    return static_cast<int>(std::min(pause, most));
}

}  // namespace capture
