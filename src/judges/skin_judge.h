#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The skin judge: the work image masked, counted and judged in place.

#include <QImage>

#include "analysis/distance.h"
#include "judges/judge.h"

namespace judges {

class SkinJudge : public Judge {
public:
    // `workImage`: the 160 x 120 BGR picture each new frame is copied into
    // and turned into the mask; it outlives the judge.
    explicit SkinJudge(QImage& workImage) : work(workImage) {}

    analysis::BgrImageView framePicture() override { return viewOf(work); }
    capture::CameraPreview::FrameMark& frameMark() override { return mark; }
    Verdict judge(bool newPicture) override;
    const QImage& picture() const override { return mask; }
    bool blank() override;

    // No video: no count, no judgement, until the next picture.
    void forget();

private:
    QImage& work;
    capture::CameraPreview::FrameMark mark;
    // Of the last new picture: ticks without one keep it rather than
    // sample the same picture again.
    int count = 0;
    analysis::DistanceJudgement judgement;
    QImage mask;  // as painted: 32-bit, like the screen
    bool maskBlank = false;
};

}  // namespace judges
