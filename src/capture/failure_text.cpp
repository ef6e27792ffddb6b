// A pipeline's failure in words that say what to do.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_text.h"

#include "capture/gst_handles.h"

namespace capture {

namespace {

// `kind` went wrong, with GStreamer's own words when it has some.
Failure withDetail(FailureKind kind, const QString& message) {
    return Failure{kind, {}, message.simplified(), {}};
}

}  // namespace

Failure describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn) {
    auto reason = [&message](FailureKind kind) { return withDetail(kind, message); };
    // What decodebin's look at the first bytes found is no picture or
    // video at all (a text file, say), or nothing it knows.
    if (domain == GST_STREAM_ERROR &&
        (code == GST_STREAM_ERROR_WRONG_TYPE || code == GST_STREAM_ERROR_TYPE_NOT_FOUND)) {
        return reason(FailureKind::NoPictureOrVideo);
    }
    if (isNegotiationError(domain, code, flowReturn)) {
        return reason(FailureKind::FormatNotNegotiated);
    }
    if (domain == GST_RESOURCE_ERROR) {
        switch (code) {
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return reason(FailureKind::NotFound);
            case GST_RESOURCE_ERROR_BUSY:
                return reason(FailureKind::Busy);
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return reason(FailureKind::PermissionDenied);
            case GST_RESOURCE_ERROR_OPEN_READ:
            case GST_RESOURCE_ERROR_OPEN_WRITE:
            case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
                return reason(FailureKind::CannotOpen);
            case GST_RESOURCE_ERROR_READ:
                return reason(FailureKind::ReadFailed);
            default:
                return reason(FailureKind::DeviceError);
        }
    }
    if (domain == GST_STREAM_ERROR) {
        switch (code) {
            case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            case GST_STREAM_ERROR_DECODE:
            case GST_STREAM_ERROR_DEMUX:
                return reason(FailureKind::CannotDecode);
            default:
                break;
        }
        if (flowReturn == GST_FLOW_NOT_LINKED) {
            return reason(FailureKind::ProducesNoVideo);
        }
        return reason(FailureKind::StreamFailed);
    }
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return reason(FailureKind::PluginMissing);
    }
    return reason(FailureKind::VideoError);
}

Failure describePipeWireConnectError(GQuark domain, int code, const QString& message) {
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return Failure{FailureKind::PipeWirePluginMissing};
    }
    if (domain == GST_RESOURCE_ERROR) {
        return withDetail(FailureKind::PipeWireUnreachable, message);
    }
    return withDetail(FailureKind::PipeWireFailed, message);
}

Failure describePipeWireError(GQuark domain, int code, const QString& message,
                              GstFlowReturn flowReturn) {
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return Failure{FailureKind::PipeWirePluginMissing};
    }
    if (domain == GST_RESOURCE_ERROR && !isNegotiationError(domain, code, flowReturn)) {
        // Its daemon went away, refused the stream, or the stream broke.
        return withDetail(FailureKind::PipeWireGaveNoVideo, message);
    }
    return describeError(domain, code, message, flowReturn);
}

// The flow return outranks domain and code: GST_FLOW_NOT_NEGOTIATED gives true even for a resource
// error.
bool isNegotiationError(GQuark domain, int code, GstFlowReturn flowReturn) {
    if (flowReturn == GST_FLOW_NOT_NEGOTIATED) {
        return true;
    }
    if (domain == GST_CORE_ERROR) {
        return code == GST_CORE_ERROR_NEGOTIATION || code == GST_CORE_ERROR_CAPS;
    }
    if (domain == GST_STREAM_ERROR) {
        return code == GST_STREAM_ERROR_FORMAT || code == GST_STREAM_ERROR_WRONG_TYPE;
    }
    return false;
}

namespace {

bool isFromPipeWireSource(GstMessage* message) {
    GstObject* source = GST_MESSAGE_SRC(message);
    if (source == nullptr || !GST_IS_ELEMENT(source)) {
        return false;
    }
    // The factory name tells the kind of element, whatever name the instance was given. The
    // factory is borrowed, so it is not released here, and it can be null.
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(source));
    return factory != nullptr &&
           g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pipewiresrc") == 0;
}

// What a source element reads, when it says: a file (filesrc,
// multifilesrc), a device node (v4l2src) or an address (souphttpsrc,
// rtspsrc, uridecodebin). Empty for any other element.
QString resourceOf(GstMessage* message) {
    GstObject* source = GST_MESSAGE_SRC(message);
    if (source == nullptr || !G_IS_OBJECT(source)) {
        return {};
    }
    // The first property with a non-empty value wins; an empty or unset one lets the search go on.
    for (const char* property : {"location", "device", "uri"}) {
        const GParamSpec* found =
            g_object_class_find_property(G_OBJECT_GET_CLASS(source), property);
        // g_object_get writes a value of the property's own type through the pointer, so anything
        // but a string must be skipped before `raw` is passed to it.
        if (found == nullptr || found->value_type != G_TYPE_STRING ||
            (found->flags & G_PARAM_READABLE) == 0) {
            continue;
        }
        gchar* raw = nullptr;
        g_object_get(source, property, &raw, nullptr);
        // g_object_get returns a newly allocated copy, which `value` now owns.
        const gst::CharPtr value{raw};
        if (value && *value != '\0') {
            // File names are bytes; shown as the local encoding reads them.
            return QString::fromLocal8Bit(value.get());
        }
    }
    return {};
}

}  // namespace

PipelineFailure failureFromErrorMessage(GstMessage* errorMessage) {
    if (errorMessage == nullptr || GST_MESSAGE_TYPE(errorMessage) != GST_MESSAGE_ERROR) {
        return {Failure{FailureKind::VideoError}, false};
    }
    gst::ErrorSlot slot;
    gst_message_parse_error(errorMessage, slot.out(), nullptr);
    const gst::ErrorPtr error = slot.take();
    if (!error) {
        return {Failure{FailureKind::VideoError}, false};
    }
    // Data-flow errors carry the flow return that stopped the stream.
    GstFlowReturn flow = GST_FLOW_OK;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(errorMessage, &details);
    gint flowValue = 0;
    if (details != nullptr && gst_structure_get_int(details, "flow-return", &flowValue) != FALSE) {
        flow = static_cast<GstFlowReturn>(flowValue);
    }
    const QString message = QString::fromUtf8(error->message);
    const bool fromPipeWire = isFromPipeWireSource(errorMessage);
    Failure reason = fromPipeWire ? describePipeWireError(error->domain, error->code, message, flow)
                                  : describeError(error->domain, error->code, message, flow);
    // A file or device that cannot be had is named: "not found:
    // Resource not found." alone does not say which.
    if (error->domain == GST_RESOURCE_ERROR && !fromPipeWire) {
        reason.resource = resourceOf(errorMessage);
    }
    return {reason, isNegotiationError(error->domain, error->code, flow)};
}

}  // namespace capture
