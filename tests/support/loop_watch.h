#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the event loop of the calling thread went without turning,
// sampled by a 20 ms timer, and when it turned.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <vector>

class LoopWatch : public QObject {
public:
    LoopWatch() {
        timer.setInterval(20);
        lastTurn = now();
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 turn = now();
            longestGap = std::max(longestGap, turn - lastTurn);
            lastTurn = turn;
            turns.push_back(turn);
        });
        timer.start();
    }
    // Milliseconds on the monotonic clock, from any thread.
    static qint64 now() {
        QElapsedTimer clock;
        clock.start();
        return clock.msecsSinceReference();
    }
    qint64 longestGapMs() const { return longestGap; }
    // Whether the loop turned between `fromMs` and `toMs` (now() times).
    bool turnedBetween(qint64 fromMs, qint64 toMs) const {
        return std::any_of(turns.begin(), turns.end(),
                           [&](qint64 turn) { return turn > fromMs && turn < toMs; });
    }

private:
    QTimer timer;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    std::vector<qint64> turns;
};
