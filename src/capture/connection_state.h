#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Where a camera session's connection stands, and what moves it on: the states it
// has, the events that change them, and the one table of transitions. Pure:
// what each state does is the connection's (camera_session_state.cpp).
//
//   Idle --Connect--> Looking --PipelineReady--> Starting --FirstFrame--> Streaming
//   Looking, Starting --Failed--> Retrying (video came once) or Idle
//   Streaming --Lost--> Retrying --Connect--> Looking
//   Streaming --StillPicture--> Still;  Streaming, Still --Rebuild--> Retrying
//   any --Suspend--> Suspended --Resume--> Retrying (a connect owed) or Idle

namespace capture {

enum class ConnectionState {
    Idle,       // nothing runs: never connected, or the first connect failed
    Looking,    // a connect asks for its pipeline (cameras, the description)
    Starting,   // the connect's pipeline starts; its first frame is awaited
    Streaming,  // frames arrive
    Still,      // a single picture came and is kept; nothing runs
    Retrying,   // lost; a new connect begins when the retry is due
    Suspended,  // released on request
};

enum class ConnectionEvent {
    Connect,        // startConnecting(), or a retry that is due
    PipelineReady,  // a pipeline to start: the answer came, or the next attempt
    FirstFrame,     // the pipeline delivers video
    StillPicture,   // the stream ended after one picture without a frame rate
    Failed,         // the connect failed: no camera, no pipeline, an error, the timeout
    Lost,           // the source failed, ended or stalled while streaming
    Rebuild,        // the pipeline is to be built anew (the judge's pictures switched)
    Suspend,
    Resume,
};

// What the table needs beyond the state.
struct ConnectionFacts {
    bool keepTrying = false;      // video came once since startConnecting(): losses are retried
    bool resumeConnects = false;  // a connect is owed on resuming
};

// The state after `event` in `state`; `state` itself when the event means
// nothing there (an answer that comes after its connect moved on).
ConnectionState nextState(ConnectionState state, ConnectionEvent event, ConnectionFacts facts);

// The pause before the next retry after `failures` in a row (1 the first):
// `firstMs`, doubled with each further one, up to twenty times `firstMs`
// (3 s up to 60 s by default), so that a source gone for good costs next
// to nothing.
int retryPauseMs(int firstMs, int failures);
// A stream that ran this long before it was lost starts the pauses anew.
inline constexpr int kSteadyStreamMs = 60'000;

// "streaming", "retrying", ...: for the diagnosis trail.
const char* stateName(ConnectionState state);

}  // namespace capture
