// The face judge's verdicts and views as the tick takes them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/face_verdicts.h"

namespace judges {

FaceVerdicts::FaceVerdicts() { sample.fill(Qt::white); }

void FaceVerdicts::follow(FaceJudge* judge) {
    followed = judge;
    shown = QImage();
    latestView = QImage();
    latest = face::FaceJudgement::without(face::kPreparingText);
}

bool FaceVerdicts::take(const face::FaceJudgement& verdict, const QImage& view) {
    const bool cameTooClose = verdict.tooClose() && !latest.tooClose();
    latest = verdict;
    latestView = view;
    return cameTooClose;
}

Verdict FaceVerdicts::judge(bool newPicture) {
    // A picture that changed much asks for the next detection at once.
    if (newPicture && followed) followed->pictureShown(viewOf(sample));
    // The view goes under the preview when the tick comes, not when the
    // worker pushes it.
    bool changed = false;
    if (!latestView.isNull() && latestView.cacheKey() != shown.cacheKey()) {
        shown = latestView;
        changed = true;
    }
    return Verdict{latest.state, latest.tooClose(), QString::fromStdString(latest.title), changed};
}

bool FaceVerdicts::blank() {
    if (shown.isNull()) return false;
    shown.fill(Qt::black);
    return true;
}

}  // namespace judges
