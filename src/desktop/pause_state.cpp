// Why watching is off, if it is: a pause asked for, or the screen locked.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/pause_state.h"

#include <algorithm>

namespace desktop {

namespace {
// The deadline is looked at again at least this often, so time the machine
// spent asleep (when timers stand still) is made up for soon after.
constexpr qint64 kLookAgainMs = 30'000;
}  // namespace

PauseState::PauseState(QObject* parent) : QObject(parent) {
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &PauseState::checkDeadline);
}

void PauseState::pauseFor(std::chrono::milliseconds length) {
    if (length.count() <= 0) {
        resume();
        return;
    }
    paused = true;
    until = QDateTime::currentDateTimeUtc().addMSecs(length.count());
    checkDeadline();
    emit changed();
}

void PauseState::pauseUntilResumed() {
    paused = true;
    until = QDateTime();
    deadline.stop();
    emit changed();
}

void PauseState::resume() {
    if (!paused) return;
    paused = false;
    until = QDateTime();
    deadline.stop();
    emit changed();
}

void PauseState::setLocked(bool on) {
    if (locked == on) return;
    locked = on;
    emit changed();
}

void PauseState::setOnBattery(bool onBattery) {
    if (onBattery == battery) return;
    battery = onBattery;
    emit changed();
}

void PauseState::checkDeadline() {
    if (!paused || !until.isValid()) return;
    const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(until);
    if (left <= 0) {
        resume();
        return;
    }
    deadline.start(static_cast<int>(std::min(left, kLookAgainMs)));
}

}  // namespace desktop
