// A fake camera for the tests' PipeWire sessions: a video source node of
// this process, so it goes away with the process, as a camera unplugged
// does (and the daemon is left alone). It offers what PipeWire's own test
// source offers: RGB or UYVY, any size (up to 4096x4096 here) and rate,
// 320x240 RGB at 25 by default, and fills each frame with colour bars in
// the format its first reader fixed.
//   usage: fake_camera NODE_NAME DESCRIPTION ROLE
// SPDX-License-Identifier: GPL-3.0-or-later

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The largest size offered to readers. At 4096x4096 in RGB a frame is 12288 * 4096 = 50331648
// bytes, which still fits the int that carries the size in the buffer parameters.
constexpr std::uint32_t kMaxWidth = 4096;
constexpr std::uint32_t kMaxHeight = 4096;

// Handed to each callback as its user data. The stream is connected without the realtime process
// flag, so frames are filled on the main loop too, where the timer and the other callbacks run,
// and the fields need no lock.
struct Camera {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_source* timer = nullptr;
    spa_video_info_raw format{};
    // Bytes from one row to the next, padding included; set from the format in onParamChanged,
    // before buffers of that format arrive.
    std::uint32_t stride = 0;
    // Counts frames filled, not timer ticks: it moves the bars and numbers the frame header, and a
    // skipped tick leaves it as it was.
    std::uint64_t sequence = 0;
    // Whether the buffers hold a frame of the format: after a new format
    // PipeWire hands over new buffers; until then nothing is sent (a reader
    // given a buffer smaller than its format reads past its end).
    bool buffersFit = false;
    int exitCode = 0;
};

struct Rgb {
    std::uint8_t r, g, b;
};

// Seven bars, white to blue, none of them dark.
constexpr std::array<Rgb, 7> kBars = {{{235, 235, 235},
                                       {235, 235, 16},
                                       {16, 235, 235},
                                       {16, 235, 16},
                                       {235, 16, 235},
                                       {235, 16, 16},
                                       {16, 16, 235}}};

// Integer BT.601 luma in the limited range. 4224 is 16 * 256 + 128, the black level plus half a
// step for rounding: black gives 16, full white 235, and the blue bar (16, 16, 235) gives 13219 >>
// 8 = 51.
std::uint8_t luma(Rgb c) {
    return static_cast<std::uint8_t>((66 * c.r + 129 * c.g + 25 * c.b + 4224) >> 8);
}
// The weights add up to zero, so any grey gives the neutral 128. The offset 32896 is 128 * 256 +
// 128 and keeps the sum positive before the shift; results stay within 16 to 240.
std::uint8_t chromaU(Rgb c) {
    return static_cast<std::uint8_t>((-38 * c.r - 74 * c.g + 112 * c.b + 32896) >> 8);
}
std::uint8_t chromaV(Rgb c) {
    return static_cast<std::uint8_t>((112 * c.r - 94 * c.g - 18 * c.b + 32896) >> 8);
}

// Must agree with the layouts fillRow writes, its default case included, since the stride and the
// buffer size come from here. The 4:2:2 formats take four bytes for two pixels.
std::uint32_t bytesPerPixel(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_RGB:
            return 3;
        case SPA_VIDEO_FORMAT_BGRx:
            return 4;
        default:
            return 2;  // UYVY, YUY2
    }
}

// A row of the bars, moved on a few pixels each frame: a camera's frames
// always differ a little, and what shows them skips a frame like the last.
void fillRow(std::uint8_t* row, const Camera& camera) {
    const std::uint32_t width = camera.format.size.width;
    const std::uint64_t shift = camera.sequence * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
        // Scaled before dividing, so the index runs from 0 to 6 at any width. At width 320 and
        // sequence 0, x = 45 gives 315 / 320 = bar 0 and x = 46 gives 322 / 320 = bar 1; a frame
        // later that edge is at x = 42, so the bars drift left.
        const Rgb c = kBars[((x + shift) % width) * kBars.size() / width];
        switch (camera.format.format) {
            case SPA_VIDEO_FORMAT_RGB:
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
                break;
            case SPA_VIDEO_FORMAT_BGRx:
                row[4 * x] = c.b;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.r;
                row[4 * x + 3] = 255;
                break;
            case SPA_VIDEO_FORMAT_YUY2:
                // Two neighbouring pixels share one colour sample: the even one writes U and the
                // odd one V, while each has its own luma.
                row[2 * x] = luma(c);
                row[2 * x + 1] = (x % 2 == 0) ? chromaU(c) : chromaV(c);
                break;
            default:  // UYVY
                row[2 * x] = (x % 2 == 0) ? chromaU(c) : chromaV(c);
                row[2 * x + 1] = luma(c);
                break;
        }
    }
}

void onProcess(void* data) {
    auto* camera = static_cast<Camera*>(data);
    if (!camera->buffersFit) {
        return;
    }
    // Null when the readers still hold all the buffers: this tick then sends no frame.
    pw_buffer* buffer = pw_stream_dequeue_buffer(camera->stream);
    if (buffer == nullptr) {
        return;
    }
    // Stamped as a camera stamps its frames: the readers time them by it.
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->offset = 0;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Nanoseconds on the monotonic clock: 12 s and 500 ns become 12000000500. The cast widens
        // the seconds before the multiplication.
        header->pts = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
        header->dts_offset = 0;
        header->seq = camera->sequence;
    }
    // One plane is enough, as onParamChanged asks for buffers of a single block.
    spa_data& plane = buffer->buffer->datas[0];
    const std::uint32_t size = camera->stride * camera->format.size.height;
    auto* bytes = static_cast<std::uint8_t*>(plane.data);
    if (bytes == nullptr || plane.chunk == nullptr || plane.maxsize < size) {
        return;  // one of the old format's: kept back, PipeWire takes it away
    }
    // The bars are vertical, so all rows are alike: the colours are worked out once for the first
    // row, then copied down with its padding.
    fillRow(bytes, *camera);
    for (std::uint32_t y = 1; y < camera->format.size.height; ++y) {
        std::memcpy(bytes + y * camera->stride, bytes, camera->stride);
    }
    // The chunk tells the reader which part of the buffer is valid and how its rows are spaced; it
    // has to be filled in before the buffer is queued.
    plane.chunk->offset = 0;
    plane.chunk->size = size;
    plane.chunk->stride = static_cast<std::int32_t>(camera->stride);
    // Advanced only after the header and the row have used it, so both belong to the same frame.
    ++camera->sequence;
    pw_stream_queue_buffer(camera->stream, buffer);
}

// The camera drives its readers: a frame each tick of its own timer.
void onTimer(void* data, std::uint64_t) {
    auto* camera = static_cast<Camera*>(data);
    // Starts a graph cycle, which leads to onProcess; this works because the stream is connected
    // with the driver flag.
    pw_stream_trigger_process(camera->stream);
}

// Starts or stops the frame ticks. With both times left at zero the update disarms the timer.
void setTimer(Camera* camera, bool running) {
    timespec first{0, 0};
    timespec interval{0, 0};
    if (running) {
        const spa_fraction rate = camera->format.framerate;
        // The frame interval: 25/1 gives 40000000 ns, 30000/1001 gives 33366666. A rate of 0,
        // which the offered range allows, would divide by zero, so it falls back to 30 frames a
        // second.
        const long long nanoseconds =
            rate.num > 0 ? 1000000000LL * rate.denom / rate.num : 1000000000LL / 30;
        // A first expiry of zero would disarm the timer, so one nanosecond stands for "at once".
        first.tv_nsec = 1;
        // Split because tv_nsec must stay below a second: a rate of 1/2 gives 2 s and 0 ns.
        interval.tv_sec = static_cast<time_t>(nanoseconds / 1000000000LL);
        interval.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    }
    pw_loop_update_timer(pw_main_loop_get_loop(camera->loop), camera->timer, &first, &interval,
                         false);
}

// Ties the timer to the stream: ticks run only while it is streaming, and a stream that fails or
// loses its connection ends the main loop, and so the process.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* camera = static_cast<Camera*>(data);
    switch (state) {
        case PW_STREAM_STATE_STREAMING:
            setTimer(camera, true);
            break;
        case PW_STREAM_STATE_PAUSED:
            setTimer(camera, false);
            break;
        case PW_STREAM_STATE_ERROR:
        case PW_STREAM_STATE_UNCONNECTED:
            std::fprintf(stderr, "fake_camera: the stream ended: %s\n",
                         error ? error : "unconnected");
            camera->exitCode = 1;
            pw_main_loop_quit(camera->loop);
            break;
        default:
            break;
    }
}

// Answers the format the stream settled on by working out the frame layout and asking for buffers
// to match. A null param means the format was cleared; the last one is then kept.
void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* camera = static_cast<Camera*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    if (spa_format_video_raw_parse(param, &camera->format) < 0) {
        return;
    }
    // Cleared before the new buffer parameters go out, so that onAddBuffer can set it again for
    // buffers of the new size.
    camera->buffersFit = false;
    std::fprintf(stderr, "fake_camera: format %u, %ux%u at %u/%u\n",
                 static_cast<unsigned>(camera->format.format), camera->format.size.width,
                 camera->format.size.height, camera->format.framerate.num,
                 camera->format.framerate.denom);

    // Rows are padded to a multiple of 4 bytes: 321 RGB pixels take 963 bytes and get a stride of
    // 964.
    camera->stride =
        SPA_ROUND_UP_N(camera->format.size.width * bytesPerPixel(camera->format.format), 4);
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), storage.size());
    // The first object asks for 16 buffers (2 to 32 will do), each one block of a whole frame; the
    // second asks for room for the header that onProcess stamps. Both are built inside `storage`,
    // so it has to live until the update call below.
    const spa_pod* params[2] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(16, 2, 32), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(static_cast<int>(camera->stride * camera->format.size.height)),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int>(camera->stride)),
            SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))))};
    pw_stream_update_params(camera->stream, params, 2);
}

void onAddBuffer(void* data, pw_buffer* buffer) {
    auto* camera = static_cast<Camera*>(data);
    // The data pointer is set here because the stream is connected with the flag that maps
    // buffers. One fitting buffer opens the gate; onProcess still checks the size of each one it
    // takes.
    const spa_data& plane = buffer->buffer->datas[0];
    if (plane.data != nullptr && plane.maxsize >= camera->stride * camera->format.size.height) {
        camera->buffersFit = true;
    }
}

// The loop delivers signals as ordinary events, not inside a signal handler, so quitting from here
// is allowed.
void onSignal(void* data, int) { pw_main_loop_quit(static_cast<Camera*>(data)->loop); }

pw_stream_events streamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.add_buffer = onAddBuffer;
    events.process = onProcess;
    return events;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fake_camera NODE_NAME DESCRIPTION ROLE\n");
        return 2;
    }
    pw_init(&argc, &argv);
    // The callbacks hold this object's address, so it must outlive the stream and the loop, both
    // destroyed before main returns.
    Camera camera;
    camera.loop = pw_main_loop_new(nullptr);
    if (camera.loop == nullptr) {
        std::fprintf(stderr, "fake_camera: no PipeWire loop\n");
        return 1;
    }
    pw_loop* loop = pw_main_loop_get_loop(camera.loop);
    pw_loop_add_signal(loop, SIGINT, onSignal, &camera);
    pw_loop_add_signal(loop, SIGTERM, onSignal, &camera);
    // Added unarmed; setTimer starts it once the stream is streaming.
    camera.timer = pw_loop_add_timer(loop, onTimer, &camera);

    pw_properties* properties =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE, argv[3],
                          PW_KEY_NODE_NAME, argv[1], PW_KEY_NODE_DESCRIPTION, argv[2], nullptr);
    // Static because the stream keeps a pointer to the table rather than a copy.
    static const pw_stream_events events = streamEvents();
    camera.stream = pw_stream_new_simple(loop, argv[1], properties, &events, &camera);
    if (camera.stream == nullptr) {
        std::fprintf(stderr, "fake_camera: cannot make a PipeWire stream\n");
        return 1;
    }

    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, storage.data(), storage.size());
    const spa_rectangle defaultSize = {320, 240};
    const spa_rectangle minSize = {1, 1};
    const spa_rectangle maxSize = {kMaxWidth, kMaxHeight};
    const spa_fraction defaultRate = {25, 1};
    const spa_fraction minRate = {0, 1};
    const spa_fraction maxRate = {120, 1};
    // In an enum choice the first value is the default and the alternatives follow, so RGB is
    // listed twice and the count is 3.
    const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_RGB, SPA_VIDEO_FORMAT_RGB,
                               SPA_VIDEO_FORMAT_UYVY),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)))};

    const int connected = pw_stream_connect(
        camera.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
        1);
    if (connected < 0) {
        std::fprintf(stderr, "fake_camera: cannot connect to PipeWire: %s\n",
                     spa_strerror(connected));
        return 1;
    }
    pw_main_loop_run(camera.loop);
    // The stream goes before the loop it runs on.
    pw_stream_destroy(camera.stream);
    pw_main_loop_destroy(camera.loop);
    pw_deinit();
    return camera.exitCode;
}
