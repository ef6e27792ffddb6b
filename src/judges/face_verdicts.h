#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge as the tick asks it: the verdict and the drawn view its
// worker pushed last, and the preview's sample for its change test.

#include <QImage>

#include "face/face_judge.h"
#include "face/face_judgement.h"
#include "judges/judge.h"

namespace judges {

class FaceVerdicts : public Judge {
public:
    FaceVerdicts();

    // `judge` in use from now on: getting ready until its first verdict,
    // nothing under the preview until its first view. Null: none.
    void follow(FaceJudge* judge);
    // A verdict and its view as the worker pushed them; true when it has
    // just turned too close.
    bool take(const face::FaceJudgement& verdict, const QImage& view);

    analysis::BgrImageView framePicture() override { return viewOf(sample); }
    capture::CameraPreview::FrameMark& frameMark() override { return mark; }
    Verdict judge(bool newPicture) override;
    const QImage& picture() const override { return shown; }
    bool blank() override;

private:
    FaceJudge* followed = nullptr;
    // The worker detects on pictures of its own (the judge's mailbox);
    // this one only tells it when the person moved much.
    QImage sample{160, 120, QImage::Format_BGR888};
    capture::CameraPreview::FrameMark mark;
    face::FaceJudgement latest;
    QImage latestView;
    QImage shown;
};

}  // namespace judges
