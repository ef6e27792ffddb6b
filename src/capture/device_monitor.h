#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Tells when a camera may have come: the video devices that udev adds, as
// GStreamer's V4L2 device provider reports them, or the nodes PipeWire
// adds, as its provider does. A connection without a camera waits for this
// instead of looking again and again.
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

    enum class Kind {
        Cameras,        // V4L2 devices, through udev
        SharedCameras,  // PipeWire's nodes, through its daemon
    };

    // Starts watching at once, in the background; watching() or
    // unavailable() comes from the event loop. A PipeWire daemon that does
    // not answer leaves it Starting.
    explicit DeviceMonitor(Kind kind, QObject* parent = nullptr);
    ~DeviceMonitor() override;

    Kind kind() const { return watched; }
    Stage stage() const { return current; }

    // The device provider that monitors made after this ask (a GStreamer
    // device provider factory's name), for a stand-in; empty: the real
    // ones again. Whether udev runs is only asked for the V4L2 one.
    static void useProvider(const char* factoryName);

signals:
    void watching();
    void unavailable();
    // A device was added (one present at start is told too).
    void deviceAdded();

private:
    struct Watch;
    std::shared_ptr<Watch> watch;
    const Kind watched;
    Stage current = Stage::Starting;
};

}  // namespace capture
