#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How pipeline failures are told to the user: one line each, chosen by
// GStreamer's error domain and code.

#include <QString>

#include <gst/gst.h>

namespace capture {

// One-line reason for a pipeline error, chosen by the error's domain and
// code (and, for data-flow errors, the flow return GStreamer attaches).
// `flowReturn` is GST_FLOW_OK when the error carries none.
QString describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn);

// One-line reason why PipeWire could not be reached, from the error its
// source element gave while connecting to the daemon (before any camera
// was asked for). A missing plugin is named by its Debian package.
QString describePipeWireConnectError(GQuark domain, int code, const QString& message);

// One-line reason for an error of PipeWire's source element in a running
// or starting preview.
QString describePipeWireError(GQuark domain, int code, const QString& message,
                              GstFlowReturn flowReturn);

// True for errors that mean the format could not be agreed on, so a
// simpler pipeline may still work.
bool isNegotiationError(GQuark domain, int code, GstFlowReturn flowReturn);

// Why a pipeline failed, in one line, and whether the format could not be
// agreed on (so a simpler pipeline may still work).
struct PipelineFailure {
    QString reason;
    bool negotiation = false;
};

// describeError (describePipeWireError for PipeWire's source element) and
// isNegotiationError for an error message from a pipeline bus, parsed once.
PipelineFailure failureFromErrorMessage(GstMessage* errorMessage);

}  // namespace capture
