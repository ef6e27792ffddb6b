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

    void setPreviewEnabled(bool on);
    // At most one new frame every `milliseconds` is processed and shown.
    void setPreviewRateMs(int milliseconds);
    // On: frames are stretched to the window's size. Off: shown at their own
    // size from the top-left corner.
    void setScalingEnabled(bool on);

    // Copies what the window shows right now into a caller's 24-bit BGR
    // image (rows `bytesPerRow` apart), the window's (0, 0) landing at
    // (x, y) of the image, clipped to the image.
    void copyShownPixels(std::uint8_t* image, int width, int height, std::ptrdiff_t bytesPerRow,
                         int x, int y) const;

    // What the window shows, window-sized, BGR888.
    const QImage& shownImage() const;

    QString lastError() const;

signals:
    // A new frame (or black, after the source failed) is now shown.
    void shownImageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
