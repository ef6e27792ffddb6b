#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which failure a pipeline's error is, chosen by GStreamer's error domain
// and code.

#include <QString>

#include <gst/gst.h>

#include "capture/failure.h"

namespace capture {

// What a pipeline error is, by the error's domain and code (and, for
// data-flow errors, the flow return GStreamer attaches).
// `flowReturn` is GST_FLOW_OK when the error carries none.
Failure describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn);

// Why PipeWire could not be reached, from the error its source element
// gave while connecting to the daemon (before any camera was asked for).
Failure describePipeWireConnectError(GQuark domain, int code, const QString& message);

// What an error of PipeWire's source element in a running or starting
// preview is.
Failure describePipeWireError(GQuark domain, int code, const QString& message,
                              GstFlowReturn flowReturn);

// True for errors that mean the format could not be agreed on, so a
// simpler pipeline may still work.
bool isNegotiationError(GQuark domain, int code, GstFlowReturn flowReturn);

// Why a pipeline failed, and whether the format could not be
// agreed on (so a simpler pipeline may still work).
struct PipelineFailure {
    Failure reason;
    bool negotiation = false;
};

// describeError (describePipeWireError for PipeWire's source element) and
// isNegotiationError for an error message from a pipeline bus, parsed once.
PipelineFailure failureFromErrorMessage(GstMessage* errorMessage);

}  // namespace capture
