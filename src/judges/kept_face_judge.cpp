// The face judge kept loaded for a while after switching away from it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/kept_face_judge.h"

#include "face/face_log.h"

KeptFaceJudge::KeptFaceJudge(QObject* parent) : QObject(parent) {
    letGo.setSingleShot(true);
    letGo.setInterval(kFaceJudgeKeptMs);
    connect(&letGo, &QTimer::timeout, this, [this] {
        qCDebug(lcFace) << "the face judge kept is let go";
        kept.reset();
    });
}

void KeptFaceJudge::keep(std::unique_ptr<FaceJudge> judge) {
    letGo.stop();
    kept.reset();
    if (!judge || judge->isCalibrating() ||
        judge->worker().phase() == face::FaceWorker::Phase::Failed) {
        return;
    }
    // Nothing it says reaches the windows while it is kept.
    QObject::disconnect(judge.get(), nullptr, nullptr, nullptr);
    judge->worker().setIdle(true);
    kept = std::move(judge);
    letGo.start();
}

std::unique_ptr<FaceJudge> KeptFaceJudge::take() {
    letGo.stop();
    // A failure while kept was told to no one: a new judge tells it.
    if (kept && kept->worker().phase() == face::FaceWorker::Phase::Failed) kept.reset();
    if (kept) kept->worker().setIdle(false);
    return std::move(kept);
}
