#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A calibration as the main window shows it: first what to do and a
// countdown, then how far the face judge has gathered.

#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;
class QWidget;

// The lead-in and progress of a calibration in the main window: a few lines
// beside the preview say what to do (sit as usual, face the screen) and
// count down; at the end gatherNow() asks the face judge to gather, whose
// progress the lines and the title note then show.
class CalibrationLead : public QObject {
    Q_OBJECT

public:
    // Seconds between the request and the first picture gathered.
    static constexpr int kLeadSeconds = 3;

    explicit CalibrationLead(QWidget& window);
    ~CalibrationLead() override;

    // Says what to do and counts down; gatherNow() at its end. Nothing
    // while a countdown or a calibration runs.
    void start();
    // The face judge has gathered `done` of the `wanted` detections.
    void showProgress(int done, int wanted);
    // The calibration is over (or the face judge gone): nothing shown.
    void end();

    bool isRunning() const { return state != State::Idle; }
    bool isCountingDown() const { return state == State::CountingDown; }
    // What goes after the title: " (보정 준비 3)", " (보정 중 7/20)", or
    // nothing.
    QString titleNote() const;
    // The lines beside the preview, for a look.
    const QLabel& guide() const { return *lines; }

signals:
    void gatherNow();

private:
    enum class State { Idle, CountingDown, Gathering };
    void tick();
    void showCountdown();

    QLabel* lines;  // a child of the window
    QTimer countdown;
    State state = State::Idle;
    int secondsLeft = 0;
    int gathered = 0;
    int wanted = 0;
};
