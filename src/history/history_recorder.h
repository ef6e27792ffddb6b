#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history as the running program keeps it: the tick's state added to
// the current minute on the UI thread (two clock reads and an addition,
// nothing more), each finished minute handed to a writer thread of its own,
// which adds it to the database in one transaction. The UI thread never
// waits on the database, but for a bounded wait at exit to write the last
// minute. Pauses and a locked screen add nothing while they last: their
// time is laid over their minutes when they end.
//
// Nothing is kept until setKeeping(true) (the settings file is read); with
// setKeeping(false) nothing is kept and no file is made. When the database
// cannot be used, problem() says so once and the program goes on without a
// history.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "common/owner_link.h"
#include "history/history_state.h"
#include "history/minute_aggregator.h"

class QThread;

namespace history {

class HistoryWriter;

class HistoryRecorder : public QObject {
    Q_OBJECT

public:
    explicit HistoryRecorder(QString path, QObject* parent = nullptr);
    // Writes what is left, waiting for the writer kExitWaitMs at most.
    ~HistoryRecorder() override;

    static constexpr int kExitWaitMs = 3000;
    // How long the destructor waits for the writer instead (tests that read
    // the file afterwards give a busy machine's disk as long as it takes).
    void setExitWaitMs(int milliseconds) { exitWaitMs = milliseconds; }

    QString path() const { return filePath; }

    // Whether to keep a history (the settings file's choice). Until the first
    // call ticks are held in memory; off drops them.
    void setKeeping(bool keep);
    bool keeping() const { return keep == Keeping::On; }

    // Once per sampling tick.
    void tick(HistoryState state, bool warningShown, common::JudgeKind judge);
    // Watching stops (Paused or Locked) or goes on again (nullopt).
    void setNotWatching(std::optional<HistoryState> why);

    // Deletes the whole history; forgotten() tells how it went.
    void forget();

    // Today's minutes too close, of this and earlier runs.
    int todayTooCloseMinutes() const;

signals:
    void todayTooCloseChanged(int minutes);
    // The database cannot be used as it should: why, once, in English and
    // (`shown`) in Korean.
    void problem(const QString& text, const QString& shown);
    // forget() is done: empty, or why not, in English and in Korean.
    void forgotten(const QString& problem, const QString& shown);

private:
    friend class HistoryWriter;
    void hand(std::vector<MinuteRow> rows);
    void countToday(int day, std::int64_t tooCloseMs);
    void storedToday(int day, std::int64_t tooCloseMs);
    static ClockReading now();

    // Undecided until the settings are read: minutes are held, not written.
    enum class Keeping { Undecided, On, Off };

    QString filePath;
    MinuteAggregator aggregator;
    Keeping keep = Keeping::Undecided;
    std::vector<MinuteRow> held;  // while Undecided
    std::optional<HistoryState> notWatching;
    ClockReading notWatchingSince;
    // Today's time too close: as stored before this run, and of this run.
    int today = 0;
    std::int64_t todayStoredMs = 0;
    std::int64_t todayRunMs = 0;
    int shownMinutes = 0;
    bool opened = false;
    int exitWaitMs = kExitWaitMs;
    bool forgetAsked = false;  // forget() was called: earlier runs' minutes are gone
    std::unique_ptr<QThread> thread;
    std::shared_ptr<common::OwnerLink<HistoryRecorder>> link;  // the writer's way back
    HistoryWriter* writer = nullptr;                           // lives in `thread`
};

}  // namespace history
