// Shows a CameraPreview of a source for some seconds, as the program uses it
// (162x122, scaled, 100 ms), copying its pixels every 100 ms, then prints
// the process's CPU time.
//
//   preview_cpu_probe SECONDS [SOURCE-DESCRIPTION]

#include "camera_preview.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Adds user and system time over all threads of the process, so work on streaming threads counts
// as well as that of the window's thread.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int seconds = arguments.size() > 1 ? arguments.at(1).toInt() : 30;
    const QString source =
        arguments.size() > 2
            ? arguments.at(2)
            : QStringLiteral(
                  "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1");

    QWidget window;
    window.resize(400, 300);
    // The window is the parent and deletes the preview.
    auto* preview =
        new capture::CameraPreview(QStringLiteral("preview"), QRect(2, 2, 162, 122), &window);
    preview->setSourceDescription(source);
    window.show();
    if (!preview->connectCamera(0)) {
        std::fprintf(stderr, "preview_cpu_probe: %s\n", qPrintable(preview->lastError()));
        return 1;
    }
    preview->setPreviewEnabled(true);
    preview->setPreviewRateMs(100);
    preview->setScalingEnabled(true);

    int frames = 0;
    QObject::connect(preview, &capture::CameraPreview::shownImageChanged, [&frames] { ++frames; });
    // Holds 120 rows of 160 * 3 = 480 bytes, which is the row length passed to copyShownPixels;
    // the sizes must change together.
    std::vector<std::uint8_t> work(160 * 120 * 3);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { preview->copyShownPixels(work.data(), 160, 120, 160 * 3, 2, 2); });
    tick.start(100);

    // Read only after connecting, so that start-up and the connection are not counted. The timers
    // fire only once exec() runs the event loop, so the copying falls within the measured time.
    const double startCpu = cpuSeconds();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    QApplication::exec();
    const double used = cpuSeconds() - startCpu;
    // Scaled to a minute so that runs of different length compare: 1.5 CPU s in 30 s is 3.00 per
    // minute.
    std::printf("%d s: %.2f CPU s (%.2f CPU s per minute), %d frames shown\n", seconds, used,
                used * 60.0 / seconds, frames);
    return 0;
}
