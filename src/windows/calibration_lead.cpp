// A calibration as the main window shows it: what to do, a countdown, the progress.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/calibration_lead.h"

#include <QLabel>
#include <QWidget>

#include "face/calibration.h"
#include "windows/Unit1.h"

CalibrationLead::CalibrationLead(QWidget& window) : QObject(&window), lines(new QLabel(&window)) {
    // Beside the preview, where the window has room at every size.
    lines->setGeometry(kPreviewGeometry.right() + 16, kPreviewGeometry.top(), 360, 120);
    lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lines->setWordWrap(true);
    lines->setTextFormat(Qt::PlainText);
    QFont font = lines->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    lines->setFont(font);
    lines->hide();
    countdown.setInterval(1000);
    connect(&countdown, &QTimer::timeout, this, &CalibrationLead::tick);
}

CalibrationLead::~CalibrationLead() = default;

void CalibrationLead::start() {
    if (state != State::Idle) return;
    state = State::CountingDown;
    secondsLeft = kLeadSeconds;
    showCountdown();
    lines->show();
    countdown.start();
}

void CalibrationLead::tick() {
    if (--secondsLeft > 0) {
        showCountdown();
        return;
    }
    countdown.stop();
    state = State::Gathering;
    showProgress(0, face::kCalibrationDetections);
    emit gatherNow();
}

void CalibrationLead::showCountdown() {
    lines->setText(QStringLiteral("보정: 평소처럼 앉아 화면을 바라보세요.\n"
                                  "%1초 뒤에 얼굴을 재기 시작합니다.")
                       .arg(secondsLeft));
}

void CalibrationLead::showProgress(int done, int all) {
    if (state == State::Idle) return;
    state = State::Gathering;
    gathered = done;
    wanted = all;
    lines->setText(QStringLiteral("보정: 얼굴을 재는 중입니다 (%1/%2).\n"
                                  "그대로 화면을 바라보세요.")
                       .arg(done)
                       .arg(all));
}

void CalibrationLead::end() {
    countdown.stop();
    state = State::Idle;
    lines->hide();
}

QString CalibrationLead::titleNote() const {
    switch (state) {
        case State::CountingDown:
            return QStringLiteral(" (보정 준비 %1)").arg(secondsLeft);
        case State::Gathering:
            return QStringLiteral(" (보정 중 %1/%2)").arg(gathered).arg(wanted);
        case State::Idle:
            break;
    }
    return {};
}
