// The running program's history: minutes gathered on the UI thread, written
// on a thread of their own.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_recorder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <chrono>

#include "common/owner_link.h"
#include "common/queued_call.h"
#include "history/history_log.h"
#include "history/history_store.h"
#include "history/history_summary.h"

namespace history {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kDayMs = 24 * 3'600'000LL;
// Minutes kept for a database locked by another program: a day's worth.
constexpr size_t kMostPending = 24 * 60;

// The local day and hour of a minute in the system's time zone now, read
// anew each time so that a change of zone applies to the minutes after it.
LocalLabel systemLabel(std::int64_t minute) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(minute * 60, QTimeZone::systemTimeZone());
    return {dayNumber(local.date()), local.time().hour()};
}

}  // namespace

// Owns the database, on the recorder's thread of its own; tells the
// recorder by queued calls, through a link the recorder cuts when it goes
// (a writer held up by a disk that hangs may outlive it).
class HistoryWriter : public QObject {
public:
    HistoryWriter(QString path, std::shared_ptr<common::OwnerLink<HistoryRecorder>> recorder)
        : store(std::move(path)), recorder(std::move(recorder)) {}

    void open(std::int64_t nowWallMs, int today) {
        if (store.isOpen() || gaveUp) return;
        if (!openStore(nowWallMs)) return;
        const std::int64_t since = nowWallMs / kMinuteMs - 3 * 24 * 60;
        const std::vector<DayTotals> found = store.days(today, today, since);
        const std::int64_t tooClose =
            found.empty() ? 0 : found.front().totals.in(HistoryState::TooClose);
        post([today, tooClose](HistoryRecorder& r) { r.storedToday(today, tooClose); });
    }

    void write(std::vector<MinuteRow> rows, std::int64_t nowWallMs) {
        if (gaveUp) return;
        pending.insert(pending.end(), rows.begin(), rows.end());
        // Locked while opening, as while writing: kept for the next try.
        HistoryStore::Outcome outcome = HistoryStore::Outcome::Busy;
        if (store.isOpen() || openStore(nowWallMs)) outcome = store.write(pending);
        if (gaveUp) return;
        tell(store.reason());
        switch (outcome) {
            case HistoryStore::Outcome::Done:
                qCDebug(lcHistory) << "wrote" << pending.size() << "minutes";
                pending.clear();
                break;
            case HistoryStore::Outcome::Busy:
                if (pending.size() > kMostPending) {
                    pending.erase(
                        pending.begin(),
                        pending.begin() + static_cast<long>(pending.size() - kMostPending));
                }
                return;
            case HistoryStore::Outcome::Failed:
                giveUp();
                return;
        }
        // Older minutes dropped once a day too, for a program that runs for days.
        if (nowWallMs - lastDropWallMs >= kDayMs || nowWallMs < lastDropWallMs) {
            lastDropWallMs = nowWallMs;
            store.dropOld(nowWallMs);
        }
    }

    void forget(std::int64_t nowWallMs) {
        pending.clear();
        std::optional<Problem> problem;
        if (!store.isOpen() && QFileInfo::exists(store.path())) {
            gaveUp = false;
            openStore(nowWallMs);
        }
        if (store.isOpen() && store.forget() != HistoryStore::Outcome::Done) {
            problem = store.reason();
        }
        const QString english = problem ? inEnglish(*problem) : QString();
        const QString korean = problem ? inKorean(*problem) : QString();
        post([english, korean](HistoryRecorder& r) { emit r.forgotten(english, korean); });
    }

private:
    bool openStore(std::int64_t nowWallMs) {
        const HistoryStore::Outcome outcome = store.openForWriting(nowWallMs);
        tell(store.reason());
        lastDropWallMs = nowWallMs;
        if (outcome == HistoryStore::Outcome::Done) return true;
        // Locked while opening: tried again with the next minute.
        if (outcome == HistoryStore::Outcome::Failed) giveUp();
        return false;
    }

    void giveUp() {
        gaveUp = true;
        pending.clear();
    }

    // Each problem once.
    void tell(const std::optional<Problem>& problem) {
        if (!problem) return;
        const QString english = inEnglish(*problem);
        if (told.contains(english)) return;
        told.insert(english);
        post([english, korean = inKorean(*problem)](HistoryRecorder& r) {
            emit r.problem(english, korean);
        });
    }

    template <typename Call>
    void post(Call call) {
        recorder->post(std::move(call));
    }

    HistoryStore store;
    std::shared_ptr<common::OwnerLink<HistoryRecorder>> recorder;
    std::vector<MinuteRow> pending;
    std::int64_t lastDropWallMs = 0;
    bool gaveUp = false;
    QSet<QString> told;
};

HistoryRecorder::HistoryRecorder(QString path, QObject* parent)
    : QObject(parent),
      filePath(std::move(path)),
      aggregator(systemLabel),
      thread(std::make_unique<QThread>()),
      link(std::make_shared<common::OwnerLink<HistoryRecorder>>(this)) {
    thread->setObjectName(QStringLiteral("sitback history"));
    writer = new HistoryWriter(filePath, link);
    writer->moveToThread(thread.get());
    connect(thread.get(), &QThread::finished, writer, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

HistoryRecorder::~HistoryRecorder() {
    setNotWatching(std::nullopt);
    if (keeping()) hand(aggregator.takeAll());
    // After what was handed over before.
    common::queueCall(writer, [] { QThread::currentThread()->quit(); });
    if (!thread->wait(QDeadlineTimer(exitWaitMs))) {
        // A disk that does not answer: the program ends without the last minute.
        qCDebug(lcHistory) << "the history's writer did not finish; the last minute is lost";
        (void)thread.release();
    }
    // Whatever the writer does after this, it never calls on this object.
    link->cut();
}

ClockReading HistoryRecorder::now() {
    using namespace std::chrono;
    return {QDateTime::currentMSecsSinceEpoch(),
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()};
}

void HistoryRecorder::setKeeping(bool on) {
    const Keeping wanted = on ? Keeping::On : Keeping::Off;
    if (keep == wanted) return;
    keep = wanted;
    if (!on) {
        aggregator.clear();
        held.clear();
        return;
    }
    const ClockReading at = now();
    if (!opened) {
        opened = true;
        const int day = systemLabel(at.wallMs / kMinuteMs).day;
        common::queueCall(writer, [writer = writer, at, day] { writer->open(at.wallMs, day); });
    }
    hand(std::exchange(held, {}));
}

void HistoryRecorder::tick(HistoryState state, bool warningShown, common::JudgeKind judge) {
    if (keep == Keeping::Off) return;
    const std::int64_t counted = aggregator.tick(state, warningShown, judge, now());
    if (state == HistoryState::TooClose)
        countToday(aggregator.openRow()->label.day, counted);
    else if (aggregator.openRow()->label.day != today)
        countToday(aggregator.openRow()->label.day, 0);
    std::vector<MinuteRow> finished = aggregator.takeFinished();
    if (!finished.empty()) hand(std::move(finished));
}

void HistoryRecorder::setNotWatching(std::optional<HistoryState> why) {
    if (why == notWatching) return;
    const ClockReading at = now();
    if (notWatching && keep != Keeping::Off) aggregator.span(*notWatching, notWatchingSince, at);
    notWatching = why;
    notWatchingSince = at;
    if (keep == Keeping::Off) return;
    // What was watched before is written now, not after the pause.
    hand(why ? aggregator.takeAll() : aggregator.takeFinished());
}

void HistoryRecorder::hand(std::vector<MinuteRow> rows) {
    if (rows.empty()) return;
    if (keep == Keeping::Undecided) {
        held.insert(held.end(), rows.begin(), rows.end());
        return;
    }
    const std::int64_t wall = QDateTime::currentMSecsSinceEpoch();
    common::queueCall(writer, [writer = writer, rows = std::move(rows), wall]() mutable {
        writer->write(std::move(rows), wall);
    });
}

void HistoryRecorder::forget() {
    forgetAsked = true;
    aggregator.clear();
    held.clear();
    today = 0;
    todayStoredMs = 0;
    todayRunMs = 0;
    countToday(0, 0);
    if (notWatching) notWatchingSince = now();
    const std::int64_t wall = QDateTime::currentMSecsSinceEpoch();
    common::queueCall(writer, [writer = writer, wall] { writer->forget(wall); });
}

int HistoryRecorder::todayTooCloseMinutes() const {
    return static_cast<int>((todayStoredMs + todayRunMs) / kMinuteMs);
}

void HistoryRecorder::countToday(int day, std::int64_t tooCloseMs) {
    if (day != today) {
        today = day;
        todayStoredMs = 0;
        todayRunMs = 0;
    }
    todayRunMs += tooCloseMs;
    if (todayTooCloseMinutes() != shownMinutes) {
        shownMinutes = todayTooCloseMinutes();
        emit todayTooCloseChanged(shownMinutes);
    }
}

void HistoryRecorder::storedToday(int day, std::int64_t tooCloseMs) {
    // Read before the history was deleted (the writer reads it once, when
    // it opens the file): none of it is left.
    if (forgetAsked) return;
    if (today == 0) today = day;
    if (day != today) return;
    todayStoredMs = tooCloseMs;
    countToday(day, 0);
}

}  // namespace history
