// A calibration as the main window shows it: what to do, a countdown, the progress.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/calibration_lead.h"

#include <QLabel>
#include <QWidget>

#include "windows/Unit1.h"

CalibrationLead::CalibrationLead(QWidget& window, const judges::CalibrationSteps& shown)
    : QObject(&window), steps(shown), lines(new QLabel(&window)) {
    // Beside the preview, where the window has room at every size.
    lines->setGeometry(kPreviewGeometry.right() + 16, kPreviewGeometry.top(), 360, 120);
    lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lines->setWordWrap(true);
    lines->setTextFormat(Qt::PlainText);
    QFont font = lines->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    lines->setFont(font);
    lines->hide();
    connect(&steps, &judges::CalibrationSteps::changed, this, &CalibrationLead::refresh);
}

CalibrationLead::~CalibrationLead() = default;

void CalibrationLead::refresh() {
    if (!steps.isRunning()) {
        lines->hide();
        return;
    }
    if (steps.isCountingDown()) {
        lines->setText(QStringLiteral("보정: 평소처럼 앉아 화면을 바라보세요.\n"
                                      "%1초 뒤에 얼굴을 재기 시작합니다.")
                           .arg(steps.secondsLeft()));
    } else {
        lines->setText(QStringLiteral("보정: 얼굴을 재는 중입니다 (%1/%2).\n"
                                      "그대로 화면을 바라보세요.")
                           .arg(steps.gathered())
                           .arg(steps.wanted()));
    }
    lines->show();
}
