#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace capture {

// A child window that previews one video source (a camera, or any GStreamer
// launch description that produces video) and lets its owner copy what it
// shows. All methods are for the UI thread.
class CameraPreview : public QWidget {
    Q_OBJECT

public:
    CameraPreview(const QString& title, const QRect& geometry, QWidget* parent);
    ~CameraPreview() override;

    // Use this GStreamer launch description instead of a camera, for this
    // and later connects (and for reconnecting). Empty goes back to cameras.
    void setSourceDescription(const QString& launchDescription);

    // Connects camera `index` (or the source description, when one is set).
    // True once the source delivers video; false when it cannot, within a
    // few seconds at most. lastError() then says why in one line.
    bool connectCamera(int index);

    // On (the default): frames are shown as they come. Off: the source is
    // paused and the window keeps its last picture.
    void setPreviewEnabled(bool on);
    // At most one new frame every `milliseconds` (default 100) is processed
    // and shown; surplus frames are dropped before any decoding or scaling
    // work where the source allows it.
    void setPreviewRateMs(int milliseconds);
    // On (the default): frames are stretched to the window's size. Off:
    // shown at their own size from the top-left corner, the rest black.
    void setScalingEnabled(bool on);

    // Copies what the window shows right now into a caller's 24-bit BGR
    // image (rows `bytesPerRow` apart), the window's (0, 0) landing at
    // (x, y) of the image, clipped to the image.
    void copyShownPixels(std::uint8_t* image, int width, int height, std::ptrdiff_t bytesPerRow,
                         int x, int y) const;

    // What the window shows, window-sized, BGR888.
    const QImage& shownImage() const;

    // The last failure, one line: why a connect failed, or why a running
    // source was lost. Cleared by a successful connect.
    QString lastError() const;

    // True while frames arrive: after a successful connect, until the
    // source fails, ends or stalls; again once it has been reconnected.
    bool isStreaming() const;

    // After a source that was connected fails, ends, or sends nothing for
    // the no-frame timeout, the window turns black and a reconnect is tried
    // every reconnect interval until frames come again. Defaults: 3000 ms
    // between tries, 2000 ms without a frame. connectCamera() gives up
    // after the connect timeout (default 5000 ms).
    void setReconnectIntervalMs(int milliseconds);
    void setNoFrameTimeoutMs(int milliseconds);
    void setConnectTimeoutMs(int milliseconds);

signals:
    // A new frame (or black, after the source failed) is now shown.
    void shownImageChanged();
    // isStreaming() changed.
    void streamingChanged(bool streaming);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
