#include "capture/pipeline_session.h"

#include "capture/capture_log.h"

#include <QPointer>
#include <QSocketNotifier>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace capture {

namespace {

// Pipelines released but not yet stopped, for waitForReleasedPipelines().
struct ReleaseCount {
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
};

ReleaseCount& releaseCount() {
    static auto* count = new ReleaseCount;  // outlives every worker thread
    return *count;
}

std::atomic<quint64> nextSessionId{1};

constexpr const char* kStartFailedMessage = "sitback-start-failed";

// One state change for the worker. The task holds its own reference to the
// pipeline; a release (NULL) also raises the session's released flag.
struct StateTask {
    GstElement* pipeline;
    GstState target;
    std::shared_ptr<std::atomic<bool>> releasedFlag;  // set for NULL only
};

void runStateTask(gpointer data, gpointer /*poolData*/) {
    std::unique_ptr<StateTask> task(static_cast<StateTask*>(data));
    const GstStateChangeReturn result = gst_element_set_state(task->pipeline, task->target);
    if (result == GST_STATE_CHANGE_FAILURE && task->target != GST_STATE_NULL) {
        // Most elements post an error of their own first; this is the
        // fallback for those that do not.
        gst_element_post_message(task->pipeline, gst_message_new_application(
                                                     GST_OBJECT(task->pipeline),
                                                     gst_structure_new_empty(kStartFailedMessage)));
    }
    gst_object_unref(task->pipeline);
    if (task->releasedFlag) {
        task->releasedFlag->store(true);
        ReleaseCount& count = releaseCount();
        const std::lock_guard<std::mutex> lock(count.mutex);
        --count.pending;
        count.changed.notify_all();
    }
}

const char* stateName(GstState state) { return gst_element_state_get_name(state); }

}  // namespace

PipelineSession::PipelineSession(PreviewPipeline pipeline, QObject* parent)
    : QObject(parent), pipeline_(std::move(pipeline)), id_(nextSessionId.fetch_add(1)) {
    // One worker thread, so state changes happen in the order asked for.
    worker_ = g_thread_pool_new(&runStateTask, nullptr, 1, FALSE, nullptr);
    bus_.reset(gst_element_get_bus(pipeline_.pipeline.get()));
    GPollFD pollFd{};
    gst_bus_get_pollfd(bus_.get(), &pollFd);
    busNotifier_ = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    connect(busNotifier_.get(), &QSocketNotifier::activated, this, &PipelineSession::onBusActivity);
    qCDebug(lcCapture) << "session" << id_ << "created";
}

PipelineSession::~PipelineSession() {
    if (busNotifier_) {
        // We may be inside its activated() signal: let it go later.
        busNotifier_->setEnabled(false);
        busNotifier_.release()->deleteLater();
    }
    {
        ReleaseCount& count = releaseCount();
        const std::lock_guard<std::mutex> lock(count.mutex);
        ++count.pending;
    }
    g_thread_pool_push(worker_,
                       new StateTask{GST_ELEMENT(gst_object_ref(pipeline_.pipeline.get())),
                                     GST_STATE_NULL, released_},
                       nullptr);
    // Runs what is queued, then frees itself; nothing here waits.
    g_thread_pool_free(worker_, FALSE, FALSE);
    qCDebug(lcCapture) << "session" << id_ << "released";
}

void PipelineSession::setTargetState(GstState state) {
    qCDebug(lcCapture) << "session" << id_ << "asks for" << stateName(state);
    g_thread_pool_push(
        worker_, new StateTask{GST_ELEMENT(gst_object_ref(pipeline_.pipeline.get())), state, {}},
        nullptr);
}

gst::SamplePtr PipelineSession::takeSample() {
    return gst::SamplePtr{gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline_.sink.get()), 0)};
}

void PipelineSession::setFrameNotes(bool on) { pipeline_.frameNotes->store(on); }

void PipelineSession::setOutputShape(const OutputShape& shape) {
    applyOutputShape(pipeline_.shape.get(), shape);
}

void PipelineSession::setFrameIntervalNs(std::int64_t intervalNs) {
    pipeline_.limiter->setIntervalNs(intervalNs);
}

int PipelineSession::picturesSeen() const { return pipeline_.limiter->picturesSeen(); }

void PipelineSession::finish() {
    // Whatever else comes on the bus is of no interest now; leaving it
    // unread must not wake us again and again.
    finished_ = true;
    busNotifier_->setEnabled(false);
}

void PipelineSession::onBusActivity() {
    // A slot connected to our signals may delete this session.
    const QPointer<PipelineSession> alive(this);
    while (alive && !finished_) {
        const gst::MessagePtr message{gst_bus_pop(bus_.get())};
        if (!message) {
            return;
        }
        GstMessage* m = message.get();
        switch (GST_MESSAGE_TYPE(m)) {
            case GST_MESSAGE_APPLICATION: {
                const GstStructure* structure = gst_message_get_structure(m);
                if (gst_structure_has_name(structure, kFrameMessage)) {
                    emit frameArrived();
                } else if (gst_structure_has_name(structure, kNoVideoMessage)) {
                    qCDebug(lcCapture) << "session" << id_ << "source has no video stream";
                    finish();
                    emit failed({QStringLiteral("the source produces no video"), false});
                } else if (gst_structure_has_name(structure, kStartFailedMessage)) {
                    qCDebug(lcCapture) << "session" << id_ << "could not start";
                    finish();
                    emit failed({QStringLiteral("the video source could not be started"), false});
                }
                break;
            }
            case GST_MESSAGE_ERROR: {
                gst::ErrorSlot error;
                gchar* rawDebug = nullptr;
                gst_message_parse_error(m, error.out(), &rawDebug);
                const gst::CharPtr debug{rawDebug};
                const gst::ErrorPtr parsed = error.take();
                qCDebug(lcCapture).nospace()
                    << "session " << id_ << " error from "
                    << (GST_MESSAGE_SRC(m) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(m)) : "?") << ": "
                    << (parsed ? parsed->message : "") << " (" << (debug ? debug.get() : "") << ")";
                finish();
                emit failed(failureFromErrorMessage(m));
                break;
            }
            case GST_MESSAGE_EOS:
                qCDebug(lcCapture)
                    << "session" << id_ << "end of stream after" << picturesSeen() << "pictures";
                finish();
                emit ended();
                break;
            case GST_MESSAGE_WARNING: {
                gst::ErrorSlot warning;
                gst_message_parse_warning(m, warning.out(), nullptr);
                const gst::ErrorPtr parsed = warning.take();
                qCDebug(lcCapture)
                    << "session" << id_ << "warning:" << (parsed ? parsed->message : "");
                break;
            }
            case GST_MESSAGE_STATE_CHANGED:
                if (GST_MESSAGE_SRC(m) == GST_OBJECT(pipeline_.pipeline.get())) {
                    GstState from = GST_STATE_VOID_PENDING;
                    GstState to = GST_STATE_VOID_PENDING;
                    gst_message_parse_state_changed(m, &from, &to, nullptr);
                    qCDebug(lcCapture)
                        << "session" << id_ << "state" << stateName(from) << "->" << stateName(to);
                }
                break;
            default:
                break;
        }
    }
}

bool waitForReleasedPipelines(int timeoutMs) {
    ReleaseCount& count = releaseCount();
    std::unique_lock<std::mutex> lock(count.mutex);
    return count.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&count] { return count.pending == 0; });
}

}  // namespace capture
