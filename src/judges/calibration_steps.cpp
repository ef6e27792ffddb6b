// A calibration's lead-in countdown, its progress, its end.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "judges/calibration_steps.h"

#include "face/calibration.h"

namespace judges {

CalibrationSteps::CalibrationSteps(QObject* parent) : QObject(parent) {
    countdown.setInterval(1000);
    connect(&countdown, &QTimer::timeout, this, &CalibrationSteps::tick);
}

void CalibrationSteps::start() {
    // A second request while one runs is ignored, so it can't restart the countdown.
    if (phase != Phase::Idle) return;
    phase = Phase::CountingDown;
    seconds = kLeadSeconds;
    countdown.start();
    emit changed();
}

void CalibrationSteps::tick() {
    // From 3, the ticks leave 2, then 1, each announced; the third reaches 0 and goes on to
    // gathering.
    if (--seconds > 0) {
        emit changed();
        return;
    }
    countdown.stop();
    // Before the signal, so that progress reported from within a slot isn't overwritten by this 0.
    showProgress(0, face::kCalibrationDetections);
    emit gatherNow();
}

void CalibrationSteps::showProgress(int gatheredNow, int wantedNow) {
    // Progress arriving after end() must not revive the phase, or start() would refuse the next
    // calibration.
    if (phase == Phase::Idle) return;
    phase = Phase::Gathering;
    done = gatheredNow;
    all = wantedNow;
    emit changed();
}

void CalibrationSteps::end() {
    countdown.stop();
    // Read before the phase is reset; ending when already idle emits nothing.
    const bool wasRunning = isRunning();
    phase = Phase::Idle;
    if (wasRunning) emit changed();
}

QString CalibrationSteps::titleNote() const {
    switch (phase) {
        case Phase::CountingDown:
            return QStringLiteral(" (보정 준비 %1)").arg(seconds);
        case Phase::Gathering:
            return QStringLiteral(" (보정 중 %1/%2)").arg(done).arg(all);
        case Phase::Idle:
            break;
    }
    return {};
}

}  // namespace judges
