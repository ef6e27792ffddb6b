#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The picture a preview window shows: window-sized, 32-bit (so it paints
// without conversion), black until the first frame and after a loss.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

namespace capture {

class ShownFrame {
public:
    explicit ShownFrame(QSize windowSize);

    // RGB32, window-sized.
    const QImage& image() const { return picture; }
    bool isBlack() const { return black; }

    // A new window size: the picture turns black until the next frame.
    // False when the size did not change.
    bool resize(QSize windowSize);

    // On: a frame of another size than the window is stretched to it (the
    // pipeline normally delivers window-sized frames; this covers the time
    // it takes to follow a resize). Off: frames are shown at their own size
    // from the top-left corner, black beyond them.
    void setScaling(bool on) { scaling = on; }

    // Shows `frame` (any format; 32-bit RGB is copied as it is). False when
    // the picture shown already looked exactly like it.
    bool present(const QImage& frame);

    // Turns the picture black; false when it already was.
    bool showBlack();

    // Copies the picture into a caller's 24-bit BGR image (rows
    // `bytesPerRow` apart), the window's (0, 0) landing at (x, y), clipped
    // to the image.
    void copyTo(std::uint8_t* bgr, int width, int height, std::ptrdiff_t bytesPerRow, int x,
                int y) const;

private:
    QImage picture;
    bool black = true;
    bool scaling = true;
};

}  // namespace capture
