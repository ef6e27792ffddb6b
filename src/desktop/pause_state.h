#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why watching is off, if it is: a pause the user asked for (for a while,
// or until they resume) and the screen being locked. The main window
// releases the camera and stops sampling while either holds.
//
// A timed pause ends by the wall clock, so a machine that sleeps through it
// resumes watching when it wakes after the pause's end.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace desktop {

class PauseState : public QObject {
    Q_OBJECT

public:
    explicit PauseState(QObject* parent = nullptr);

    // A pause of `length`; replaces any pause already on.
    void pauseFor(std::chrono::milliseconds length);
    // A pause without an end; replaces any pause already on.
    void pauseUntilResumed();
    // Ends the user's pause (the lock, if on, still holds).
    void resume();
    void setLocked(bool locked);
    // The machine runs on battery and the person asked to stop watching
    // then (quiet-when=battery).
    void setOnBattery(bool onBattery);

    bool isPaused() const { return paused; }
    // When a timed pause ends; invalid for a pause without an end, and when
    // not paused.
    QDateTime pausedUntil() const { return until; }
    bool isLocked() const { return locked; }
    bool isOnBattery() const { return battery; }
    bool isSuspended() const { return paused || locked || battery; }

signals:
    // Anything above changed.
    void changed();

private:
    void checkDeadline();

    bool paused = false;
    bool locked = false;
    bool battery = false;
    QDateTime until;
    QTimer deadline;
};

}  // namespace desktop
