#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Owning handles for the GStreamer and GLib objects the capture layer uses.
// Every reference we hold lives in one of these; nothing is unref'd by hand.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <type_traits>

namespace capture::gst {

// Initialises GStreamer the first time it is called; later calls do nothing.
void ensureInitialized();

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct QueryUnref {
    void operator()(GstQuery* query) const { gst_query_unref(query); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, gst_object_unref); }
};

template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
using ElementPtr = ObjectPtr<GstElement>;
using BusPtr = ObjectPtr<GstBus>;
using DevicePtr = ObjectPtr<GstDevice>;
using DeviceMonitorPtr = ObjectPtr<GstDeviceMonitor>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using QueryPtr = std::unique_ptr<GstQuery, QueryUnref>;
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using CharPtr = std::unique_ptr<gchar, GFree>;
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

// Takes ownership of a newly returned object whose reference may be
// floating (gst_parse_launch, gst_element_factory_make) or already sunk
// (gst_device_monitor_new): a floating reference is sunk, a full one is
// taken over as it is.
template <typename T>
ObjectPtr<T> adoptFloating(T* object) {
    if (object != nullptr && g_object_is_floating(object) != FALSE) {
        gst_object_ref_sink(object);
    }
    return ObjectPtr<T>{object};
}

// Collects a GError out-parameter: `call(error.out())`.
class ErrorSlot {
public:
    GError** out() { return &error; }
    ErrorPtr take() {
        ErrorPtr owned{error};
        error = nullptr;
        return owned;
    }
    ~ErrorSlot() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

private:
    GError* error = nullptr;
};

// A mapped video frame, unmapped when it goes out of scope.
class MappedVideoFrame {
public:
    MappedVideoFrame(GstVideoInfo* info, GstBuffer* buffer)
        : mapped(gst_video_frame_map(&videoFrame, info, buffer, GST_MAP_READ) != FALSE) {}
    ~MappedVideoFrame() {
        if (mapped) {
            gst_video_frame_unmap(&videoFrame);
        }
    }
    MappedVideoFrame(const MappedVideoFrame&) = delete;
    MappedVideoFrame& operator=(const MappedVideoFrame&) = delete;

    bool isMapped() const { return mapped; }
    const GstVideoFrame& frame() const { return videoFrame; }

private:
    GstVideoFrame videoFrame{};
    bool mapped = false;
};

}  // namespace capture::gst
