// A pipeline's failure in words that say what to do.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_text.h"

#include "capture/gst_handles.h"

namespace capture {

namespace {

// `what` went wrong, followed by GStreamer's own words when it has some.
QString withDetail(const QString& what, const QString& message) {
    const QString text = message.simplified();
    return text.isEmpty() ? what : what + QStringLiteral(": ") + text;
}

}  // namespace

QString describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn) {
    auto reason = [&message](const char* what) {
        return withDetail(QString::fromUtf8(what), message);
    };
    // What decodebin's look at the first bytes found is no picture or
    // video at all (a text file, say), or nothing it knows.
    if (domain == GST_STREAM_ERROR &&
        (code == GST_STREAM_ERROR_WRONG_TYPE || code == GST_STREAM_ERROR_TYPE_NOT_FOUND)) {
        return reason("the source is no picture or video");
    }
    if (isNegotiationError(domain, code, flowReturn)) {
        return reason("the video format could not be negotiated");
    }
    if (domain == GST_RESOURCE_ERROR) {
        switch (code) {
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return reason("not found");
            case GST_RESOURCE_ERROR_BUSY:
                return reason("busy, another program may be using it");
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return reason("permission denied");
            case GST_RESOURCE_ERROR_OPEN_READ:
            case GST_RESOURCE_ERROR_OPEN_WRITE:
            case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
                return reason("cannot be opened");
            case GST_RESOURCE_ERROR_READ:
                return reason("reading failed, the device may have been unplugged");
            default:
                return reason("device error");
        }
    }
    if (domain == GST_STREAM_ERROR) {
        switch (code) {
            case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            case GST_STREAM_ERROR_DECODE:
            case GST_STREAM_ERROR_DEMUX:
                return reason("the video cannot be decoded");
            default:
                break;
        }
        if (flowReturn == GST_FLOW_NOT_LINKED) {
            return reason("the source produces no video");
        }
        return reason("the video stream failed");
    }
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return reason("a GStreamer plugin is missing");
    }
    return reason("video error");
}

namespace {

QString missingPipeWirePlugin() {
    return QStringLiteral(
        "PipeWire's GStreamer plugin is missing (install the package gstreamer1.0-pipewire)");
}

}  // namespace

QString describePipeWireConnectError(GQuark domain, int code, const QString& message) {
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return missingPipeWirePlugin();
    }
    if (domain == GST_RESOURCE_ERROR) {
        return withDetail(
            QStringLiteral("PipeWire cannot be reached, it may not be running in this session"),
            message);
    }
    return withDetail(QStringLiteral("PipeWire failed"), message);
}

QString describePipeWireError(GQuark domain, int code, const QString& message,
                              GstFlowReturn flowReturn) {
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return missingPipeWirePlugin();
    }
    if (domain == GST_RESOURCE_ERROR && !isNegotiationError(domain, code, flowReturn)) {
        // Its daemon went away, refused the stream, or the stream broke.
        return withDetail(QStringLiteral("PipeWire gave no video"), message);
    }
    return describeError(domain, code, message, flowReturn);
}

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
    for (const char* property : {"location", "device", "uri"}) {
        const GParamSpec* found =
            g_object_class_find_property(G_OBJECT_GET_CLASS(source), property);
        if (found == nullptr || found->value_type != G_TYPE_STRING ||
            (found->flags & G_PARAM_READABLE) == 0) {
            continue;
        }
        gchar* raw = nullptr;
        g_object_get(source, property, &raw, nullptr);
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
        return {QStringLiteral("video error"), false};
    }
    gst::ErrorSlot slot;
    gst_message_parse_error(errorMessage, slot.out(), nullptr);
    const gst::ErrorPtr error = slot.take();
    if (!error) {
        return {QStringLiteral("video error"), false};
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
    QString reason = fromPipeWire ? describePipeWireError(error->domain, error->code, message, flow)
                                  : describeError(error->domain, error->code, message, flow);
    // A file or device that cannot be had is named: "not found:
    // Resource not found." alone does not say which.
    if (error->domain == GST_RESOURCE_ERROR && !fromPipeWire) {
        if (const QString resource = resourceOf(errorMessage); !resource.isEmpty()) {
            reason += QStringLiteral(" (%1)").arg(resource);
        }
    }
    return {reason, isNegotiationError(error->domain, error->code, flow)};
}

}  // namespace capture
