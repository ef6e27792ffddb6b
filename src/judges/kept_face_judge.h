#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A face judge switched away from, kept a while with its model loaded, so
// that switching back to it is at once instead of another second of
// loading. Its worker idles meanwhile (no pictures come); it is let go
// after kFaceJudgeKeptMs, or when it could not judge anyway.
//
//   kept.keep(std::move(judgeInUse));     // the skin judge chosen
//   judgeInUse = kept.take();             // the face judge again: null if gone

#include <QObject>
#include <QTimer>

#include <memory>

#include "face/face_judge.h"

// Two minutes: long enough for a look at the other judge and back.
inline constexpr int kFaceJudgeKeptMs = 120'000;

class KeptFaceJudge : public QObject {
    Q_OBJECT

public:
    explicit KeptFaceJudge(QObject* parent = nullptr);

    // Keeps `judge`, no longer connected to anyone; one calibrating or
    // failed is let go at once.
    void keep(std::unique_ptr<FaceJudge> judge);
    // The judge kept, its verdict to start afresh; null when none is kept.
    std::unique_ptr<FaceJudge> take();
    bool holds() const { return kept != nullptr; }

private:
    std::unique_ptr<FaceJudge> kept;
    QTimer letGo;
};
