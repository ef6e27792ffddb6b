// The least a Qt window spends showing a source: its frame and a second picture, 10 a second.
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Not the program: a yardstick for scripts/measure-load.sh. It runs the
// bare chain (a source through its rate limit and conversion to 162 x 122
// BGRx) into an appsink, and ten times a second takes the newest frame,
// copies it into a picture, makes a second 160 x 120 picture from it and
// repaints both in one window, as the program's tick does, without
// anything else the program does (judging, title, history, desktop parts).
//   usage: preview_floor 'CHAIN' (ending in the BGRx 162 x 122 caps)
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class FloorWindow : public QWidget {
public:
    QImage preview{162, 122, QImage::Format_RGB32};
    QImage under{160, 120, QImage::Format_RGB32};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(2, 2, preview);
        painter.drawImage(2, 130, under);
    }
};

// The newest sample's rows into `preview` and, every other byte inverted,
// into `under`; false without a sample.
bool takeNewest(GstAppSink* sink, FloorWindow& window) {
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 0);
    if (sample == nullptr) return false;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    const bool mapped = buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ);
    if (mapped) {
        const int stride = 162 * 4;
        for (int y = 0; y < 122 && std::size_t(y + 1) * stride <= map.size; ++y) {
            std::memcpy(window.preview.scanLine(y), map.data + std::size_t(y) * stride, stride);
        }
        for (int y = 0; y < 120; ++y) {
            const auto* from = window.preview.constScanLine(y + 1) + 4;
            auto* to = window.under.scanLine(y);
            for (int x = 0; x < 160 * 4; ++x) to[x] = from[x] ^ 0xff;
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return mapped;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_floor 'CHAIN'\n");
        return 2;
    }
    const QByteArray description =
        QByteArray(argv[1]) + " ! appsink name=sink max-buffers=1 drop=true sync=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (pipeline == nullptr || error != nullptr) {
        std::fprintf(stderr, "preview_floor: %s\n", error ? error->message : "no pipeline");
        return 1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    FloorWindow window;
    window.resize(400, 300);
    window.show();
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (takeNewest(GST_APP_SINK(sink), window)) window.update(QRect(0, 0, 170, 260));
    });
    tick.start();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const int result = app.exec();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return result;
}
