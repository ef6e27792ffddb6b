// The skin judge's steps of the tick: mask, count, judgement, title.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/skin_judge.h"

#include "analysis/skin_mask.h"

namespace judges {

namespace {

// The mask (BGR bytes) into the 32-bit picture painted under the preview,
// in place: the same size every tick, so no new picture each time.
void showMask(const QImage& mask, QImage& shown) {
    if (shown.size() != mask.size() || shown.format() != QImage::Format_RGB32) {
        shown = QImage(mask.size(), QImage::Format_RGB32);
    }
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < width; ++x, from += 3) to[x] = qRgb(from[2], from[1], from[0]);
    }
}

}  // namespace

Verdict SkinJudge::judge(bool newPicture) {
    if (newPicture) {
        // 2. The mask replaces the frame in place.
        analysis::BuildSkinMask(viewOf(work));
        // 3. What the window shows under the preview.
        showMask(work, mask);
        maskBlank = false;
        // 4-5. Count and judge.
        count = analysis::CountSkinPixels(viewOf(work));
        judgement = analysis::JudgeDistance(count);
    }
    return Verdict{
        judgement.state, judgement.state == analysis::DistanceState::TooClose,
        QString::fromStdString(analysis::FormatStatusCaption(count, judgement.statusText)),
        newPicture};
}

void SkinJudge::forget() {
    judgement = {};
    count = 0;
}

bool SkinJudge::blank() {
    if (mask.isNull() || maskBlank) return false;
    mask.fill(Qt::black);
    maskBlank = true;
    return true;
}

}  // namespace judges
