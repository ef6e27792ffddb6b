#include "skin_mask.h"

namespace analysis {

// The thresholds are stated on decimal coefficients (luma 0.3/0.59/0.11, red
// excess 0.877, JPEG colour-difference weights to five decimals). Scaled to
// integers they are exact; doubles are not (a sum that is exactly an integer
// can land a hair below it and truncate to the one under it).
bool IsSkinPixel(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const long r = r8, g = g8, b = b8;
    const long luma100 = 30 * r + 59 * g + 11 * b;
    if (luma100 < 8000) return false;                    // Y >= 80
    if ((100 * r - luma100) * 877 <= 600000) return false;  // V > 6
    const long cb = (-16874 * r - 33126 * g + 50000 * b) / 100000;  // truncates toward 0
    if (cb < -50 || cb > 0) return false;                // 76 < Cb < 128
    const long cr = (50000 * r - 41869 * g - 8131 * b) / 100000;
    return cr >= 6 && cr <= 46;                          // 132 < Cr < 174
}

void BuildSkinMask(BgrImageView image) {
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            const std::uint8_t v = IsSkinPixel(p[2], p[1], p[0]) ? 0xFF : 0x00;
            p[0] = p[1] = p[2] = v;
        }
    }
}

int CountSkinPixels(BgrImageView image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            count += (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF);
        }
    }
    return count;
}

}  // namespace analysis
