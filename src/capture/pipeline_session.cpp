// One running pipeline: state changes on a worker thread, its frames.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pipeline_session.h"

#include "capture/capture_log.h"
#include "capture/decode_chain.h"
#include "capture/frame_size_limit.h"
#include "capture/pipeline_bus.h"
#include "common/handover_mark.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace capture {

namespace {

// Pipelines released but not yet stopped, and other pipeline work still
// running, for waitForReleasedPipelines().
struct PendingCount {
    // Guards pending; changed is signalled with it held, so a waiter cannot miss a change between
    // its check and its sleep.
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
};

PendingCount& pendingCount() {
    static auto* count = new PendingCount;  // outlives every worker thread
    return *count;
}

// Takes +1 when work begins and -1 when it ends, from whichever thread that happens on. The caller
// must pair them, or waitForReleasedPipelines() runs into its timeout or returns too early.
void countPending(int change) {
    PendingCount& count = pendingCount();
    const std::lock_guard<std::mutex> lock(count.mutex);
    count.pending += change;
    count.changed.notify_all();
}

// Atomic, and counted from 1, so each session gets a number of its own whichever thread builds it.
std::atomic<quint64> nextSessionId{1};

// Ties runStateTask(), which posts a message of this name from the worker, to onMessage(), which
// turns it into a failure on the event loop's thread.
constexpr const char* kStartFailedMessage = "sitback-start-failed";

// One state change for the worker. The task holds its own reference to the
// pipeline; a release (NULL) also raises the session's released flag.
struct StateTask {
    // A plain pointer that the struct does not unref itself: runStateTask() drops the reference,
    // so each task made must be pushed exactly once.
    GstElement* pipeline;
    GstState target;
    std::shared_ptr<std::atomic<bool>> releasedFlag;  // set for NULL only
};

// Runs on the session's worker and owns the task from here on. It uses only what the task carries,
// never the session, which may be gone by the time a queued task runs.
void runStateTask(gpointer data, gpointer /*poolData*/) {
    common::markTakenOver(data);
    std::unique_ptr<StateTask> task(static_cast<StateTask*>(data));
    const GstStateChangeReturn result = gst_element_set_state(task->pipeline, task->target);
    // A failed move to NULL is not reported: the session's destructor drops its bus watch before
    // asking for NULL, so nobody would read the message.
    if (result == GST_STATE_CHANGE_FAILURE && task->target != GST_STATE_NULL) {
        // Most elements post an error of their own first; this is the
        // fallback for those that do not.
        gst_element_post_message(task->pipeline, gst_message_new_application(
                                                     GST_OBJECT(task->pipeline),
                                                     gst_structure_new_empty(kStartFailedMessage)));
    }
    gst_object_unref(task->pipeline);
    // Only the destructor's task carries a flag, and only that one was counted up. The flag is
    // raised before the count falls, so whoever waitForReleasedPipelines() wakes already finds it
    // set.
    if (task->releasedFlag) {
        task->releasedFlag->store(true);
        countPending(-1);
    }
}

const char* stateName(GstState state) { return gst_element_state_get_name(state); }

// Hands `task` to the worker, after everything done before on this thread.
void pushTask(GThreadPool* worker, StateTask* task) {
    // Marked before the push, since the worker may run and delete the task as soon as it is
    // queued.
    common::markHandedOver(task);
    g_thread_pool_push(worker, task, nullptr);
}

}  // namespace

PipelineSession::PipelineSession(PreviewPipeline built, QObject* parent)
    : QObject(parent), pipeline(std::move(built)), sessionId(nextSessionId.fetch_add(1)) {
    // One worker thread, so state changes happen in the order asked for.
    worker = g_thread_pool_new(&runStateTask, nullptr, 1, FALSE, nullptr);
    // gst_element_get_bus() returns a new reference, dropped at the end of this constructor;
    // PipelineBus holds one of its own.
    const gst::BusPtr pipelineBus{gst_element_get_bus(pipeline.pipeline.get())};
    bus = std::make_unique<PipelineBus>(pipelineBus.get(),
                                        [this](GstMessage* message) { onMessage(message); });
    qCDebug(lcCapture) << "session" << sessionId << "created";
}

PipelineSession::~PipelineSession() {
    // The watch goes first, as its handler captures this session. No message can reach onMessage()
    // from here on.
    bus.reset();
    // Counted before the push: the worker's -1 could otherwise come first, and a waiter could see
    // zero with this pipeline still running.
    countPending(+1);
    pushTask(worker, new StateTask{GST_ELEMENT(gst_object_ref(pipeline.pipeline.get())),
                                   GST_STATE_NULL, releasedFlag});
    // Runs what is queued, then frees itself; nothing here waits.
    g_thread_pool_free(worker, FALSE, FALSE);
    qCDebug(lcCapture) << "session" << sessionId << "released";
}

// Returns before the change has happened. A start that fails shows up later as failed(), by way of
// the bus.
void PipelineSession::setTargetState(GstState state) {
    qCDebug(lcCapture) << "session" << sessionId << "asks for" << stateName(state);
    pushTask(worker,
             new StateTask{GST_ELEMENT(gst_object_ref(pipeline.pipeline.get())), state, {}});
}

// The timeout of 0 makes this a poll: with no frame waiting it returns null at once instead of
// blocking the caller.
gst::SamplePtr PipelineSession::takeSample() {
    return gst::SamplePtr{gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.sink.get()), 0)};
}

void PipelineSession::setFrameNotes(bool on) { pipeline.frameNotes->store(on); }

void PipelineSession::setOutputShape(const OutputShape& shape) {
    applyOutputShape(pipeline.shape.get(), shape);
    pipeline.decodeNeed->setPreview(shape.scaled, shape.width, shape.height);
}

void PipelineSession::setFrameIntervalNs(std::int64_t intervalNs) {
    pipeline.limiter->setIntervalNs(intervalNs);
}

int PipelineSession::picturesSeen() const { return pipeline.limiter->picturesSeen(); }

// Emitting comes last because a slot may delete this session, as PreviewConnection does through
// releaseSession(). No member may be touched after it, here or in a caller.
void PipelineSession::fail(const PipelineFailure& failure) {
    // Whatever else comes on the bus is of no interest now.
    bus->stop();
    emit failed(failure);
}

void PipelineSession::onMessage(GstMessage* m) {
    switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_APPLICATION: {
            const GstStructure* structure = gst_message_get_structure(m);
            if (gst_structure_has_name(structure, kFrameMessage)) {
                emit frameArrived();
            } else if (gst_structure_has_name(structure, kNoVideoMessage)) {
                qCDebug(lcCapture) << "session" << sessionId << "source has no video stream";
                // The false says this is no format disagreement, so PreviewConnection does not go
                // on to its next attempt for the same source.
                fail({Failure{FailureKind::ProducesNoVideo}, false});
            } else if (gst_structure_has_name(structure, kFrameTooLargeMessage)) {
                fail({frameTooLargeIn(structure), false});
            } else if (gst_structure_has_name(structure, kStartFailedMessage)) {
                qCDebug(lcCapture) << "session" << sessionId << "could not start";
                fail({Failure{FailureKind::SourceNotStarted}, false});
            }
            break;
        }
        case GST_MESSAGE_ERROR: {
            // The parse call hands out copies that the caller must free; the wrappers around the
            // error and the debug text do so on leaving the case.
            gst::ErrorSlot error;
            gchar* rawDebug = nullptr;
            gst_message_parse_error(m, error.out(), &rawDebug);
            const gst::CharPtr debug{rawDebug};
            const gst::ErrorPtr parsed = error.take();
            qCDebug(lcCapture).nospace()
                << "session " << sessionId << " error from "
                << (GST_MESSAGE_SRC(m) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(m)) : "?") << ": "
                << (parsed ? parsed->message : "") << " (" << (debug ? debug.get() : "") << ")";
            fail(failureFromErrorMessage(m));
            break;
        }
        case GST_MESSAGE_EOS:
            qCDebug(lcCapture) << "session" << sessionId << "end of stream after" << picturesSeen()
                               << "pictures";
            // Stopped before the signal for the same reason as in fail(): the slot may delete the
            // session.
            bus->stop();
            emit ended();
            break;
        case GST_MESSAGE_WARNING: {
            gst::ErrorSlot warning;
            gst_message_parse_warning(m, warning.out(), nullptr);
            const gst::ErrorPtr parsed = warning.take();
            qCDebug(lcCapture) << "session" << sessionId
                               << "warning:" << (parsed ? parsed->message : "");
            break;
        }
        case GST_MESSAGE_STATE_CHANGED:
            // Elements inside the pipeline post their own state changes on the same bus; only
            // those of the pipeline itself are logged.
            if (GST_MESSAGE_SRC(m) == GST_OBJECT(pipeline.pipeline.get())) {
                GstState from = GST_STATE_VOID_PENDING;
                GstState to = GST_STATE_VOID_PENDING;
                gst_message_parse_state_changed(m, &from, &to, nullptr);
                qCDebug(lcCapture) << "session" << sessionId << "state" << stateName(from) << "->"
                                   << stateName(to);
            }
            break;
        default:
            break;
    }
}

PipelineWork::PipelineWork() { countPending(+1); }

PipelineWork::~PipelineWork() { countPending(-1); }

// Blocks the calling thread. With two released sessions and one PipelineWork the count is 3, and
// the wait ends at the third -1. On a timeout the count is checked once more, so the result tells
// how things stand then.
bool waitForReleasedPipelines(int timeoutMs) {
    PendingCount& count = pendingCount();
    std::unique_lock<std::mutex> lock(count.mutex);
    return count.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&count] { return count.pending == 0; });
}

}  // namespace capture
