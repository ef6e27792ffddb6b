#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Tells when a camera may have come: the video devices that udev adds, as
// GStreamer's V4L2 device provider reports them. A connection without a
// camera waits for this instead of looking again and again.
//
// The provider is started on a thread of its own (it opens every video
// node to ask what it is, which a bad driver can make slow) and reports
// from its own udev thread; nothing here waits on the UI thread, and
// nothing wakes while no device comes or goes.

#include <QObject>

#include <memory>

namespace capture {

class DeviceMonitor : public QObject {
    Q_OBJECT

public:
    enum class Stage {
        Starting,     // the provider is being started
        Watching,     // additions are told from now on
        Unavailable,  // nothing will be told: no udev, no provider
    };

    // Starts watching at once, in the background; watching() or
    // unavailable() comes from the event loop.
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;

    Stage stage() const { return current; }

    // The device provider that monitors made after this ask (a GStreamer
    // device provider factory's name; "v4l2deviceprovider" unless told),
    // for a stand-in; whether udev runs is only asked for the V4L2 one.
    static void useProvider(const char* factoryName);

signals:
    void watching();
    void unavailable();
    // A device was added (one present at start is told too).
    void deviceAdded();

private:
    struct Watch;
    std::shared_ptr<Watch> watch;
    Stage current = Stage::Starting;
};

}  // namespace capture
