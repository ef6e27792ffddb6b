#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A calibration's course: a lead-in the person can follow (sit as usual,
// face the screen, a countdown), then the face judge gathering, then over.

#include <QObject>
#include <QString>
#include <QTimer>

namespace judges {

class CalibrationSteps : public QObject {
    Q_OBJECT

public:
    // Seconds between the request and the first picture gathered.
    static constexpr int kLeadSeconds = 3;

    explicit CalibrationSteps(QObject* parent = nullptr);

    // Counts down, then gatherNow(). Nothing while one runs.
    void start();
    // The face judge has gathered `done` of the `wanted` detections.
    void showProgress(int done, int wanted);
    // Over (or the face judge gone).
    void end();

    bool isRunning() const { return phase != Phase::Idle; }
    bool isCountingDown() const { return phase == Phase::CountingDown; }
    int secondsLeft() const { return seconds; }
    int gathered() const { return done; }
    int wanted() const { return all; }
    // What goes after the title: " (보정 준비 3)", " (보정 중 7/20)", or
    // nothing.
    QString titleNote() const;

signals:
    void gatherNow();
    // Any of the above changed.
    void changed();

private:
    enum class Phase { Idle, CountingDown, Gathering };
    void tick();

    QTimer countdown;
    Phase phase = Phase::Idle;
    int seconds = 0;
    int done = 0;
    int all = 0;
};

}  // namespace judges
