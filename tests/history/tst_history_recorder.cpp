// The running program's history: ticks written off the UI thread, the switch, pauses, faults,
// forgetting.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "history/history_summary.h"

using common::JudgeKind;
using history::HistoryRecorder;
using history::HistoryState;
using history::HistoryStore;

// For a test that reads the file once the recorder is gone: its last
// write waited for as long as it takes (a minute: a failure, not a slow disk).
constexpr int kPatientExitMs = 60'000;

class HistoryRecorderTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath(QStringLiteral("state/sitback/history.sqlite3"));
    }

    void ticksAreWrittenAtTheEnd() {
        {
            HistoryRecorder recorder(path);
            recorder.setExitWaitMs(kPatientExitMs);
            recorder.setKeeping(true);
            // Ticks as fast as this test makes them count little; the first
            // of each run of ticks counts one tick interval.
            for (int i = 0; i < 5; ++i) recorder.tick(HistoryState::Fine, false, JudgeKind::Skin);
            recorder.setNotWatching(HistoryState::Paused);
            recorder.setNotWatching(std::nullopt);
            for (int i = 0; i < 3; ++i) {
                recorder.tick(HistoryState::TooClose, i == 0, JudgeKind::Skin);
            }
        }
        const history::Totals all = everything();
        QVERIFY(all.in(HistoryState::Fine) > 0);
        QVERIFY(all.in(HistoryState::TooClose) > 0);
        QCOMPARE(all.warnings, 1);
    }

    void ticksBeforeTheSettingIsReadAreHeld() {
        {
            HistoryRecorder recorder(path);
            recorder.setExitWaitMs(kPatientExitMs);
            recorder.tick(HistoryState::TooFar, false, JudgeKind::Face);
            recorder.setNotWatching(HistoryState::Paused);  // hands the minute over
            recorder.setKeeping(true);
        }
        QVERIFY(everything().in(HistoryState::TooFar) > 0);
    }

    void keepingNoneMakesNoFile() {
        {
            HistoryRecorder recorder(path);
            recorder.tick(HistoryState::Fine, false, JudgeKind::Skin);
            recorder.setKeeping(false);
            recorder.tick(HistoryState::Fine, false, JudgeKind::Skin);
            recorder.setNotWatching(HistoryState::Locked);
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QFile::exists(QFileInfo(path).absolutePath()));
    }

    // What was watched before a pause is written when it begins, not after.
    void aPauseWritesTheMinuteAtOnce() {
        HistoryRecorder recorder(path);
        recorder.setKeeping(true);
        recorder.tick(HistoryState::Fine, false, JudgeKind::Skin);
        recorder.setNotWatching(HistoryState::Paused);
        QTRY_VERIFY(QFile::exists(path) && everything().in(HistoryState::Fine) > 0);
    }

    void aDamagedFileIsToldOnceAndANewOneKept() {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        {
            HistoryRecorder recorder(path);
            recorder.setExitWaitMs(kPatientExitMs);
            QSignalSpy problems(&recorder, &HistoryRecorder::problem);
            recorder.setKeeping(true);
            QTRY_COMPARE(problems.count(), 1);
            QVERIFY(problems.at(0).at(0).toString().contains(QStringLiteral("damaged")));
            recorder.tick(HistoryState::NoCamera, false, JudgeKind::Skin);
        }
        QVERIFY(everything().in(HistoryState::NoCamera) > 0);
    }

    void todayCountsWhatEarlierRunsKept() {
        QVERIFY(earlierRunKeptTooClose(3 * 60'000 + 5'000));
        HistoryRecorder recorder(path);
        QSignalSpy changed(&recorder, &HistoryRecorder::todayTooCloseChanged);
        recorder.setKeeping(true);
        QTRY_COMPARE(recorder.todayTooCloseMinutes(), 3);
        QCOMPARE(changed.count(), 1);
    }

    void forgetLeavesNothing() {
        HistoryRecorder recorder(path);
        recorder.setKeeping(true);
        recorder.tick(HistoryState::Fine, false, JudgeKind::Skin);
        recorder.setNotWatching(HistoryState::Paused);
        QTRY_VERIFY(QFile::exists(path) && everything().minutes > 0);
        QSignalSpy forgotten(&recorder, &HistoryRecorder::forgotten);
        recorder.forget();
        QTRY_COMPARE(forgotten.count(), 1);
        QCOMPARE(forgotten.at(0).at(0).toString(), QString());
        QCOMPARE(everything().minutes, 0);
        QCOMPARE(recorder.todayTooCloseMinutes(), 0);
    }

    // Deleted at once after start, before the earlier runs' minutes were
    // read back: those minutes are not counted as today's after all.
    void forgetBeforeTheStoredMinutesCame() {
        QVERIFY(earlierRunKeptTooClose(3 * 60'000));
        HistoryRecorder recorder(path);
        QSignalSpy forgotten(&recorder, &HistoryRecorder::forgotten);
        recorder.setKeeping(true);
        recorder.forget();
        QTRY_COMPARE(forgotten.count(), 1);
        QCOMPARE(everything().minutes, 0);
        QCOMPARE(recorder.todayTooCloseMinutes(), 0);
    }

private:
    // An earlier run's minutes, those before this, with `ms` too close in
    // all (60 s a minute at most, the last ones first).
    bool earlierRunKeptTooClose(std::int64_t ms) const {
        HistoryStore store(path);
        if (store.openForWriting(QDateTime::currentMSecsSinceEpoch()) !=
            HistoryStore::Outcome::Done)
            return false;
        const std::int64_t now = QDateTime::currentSecsSinceEpoch() / 60;
        const QDateTime local =
            QDateTime::fromSecsSinceEpoch(now * 60, QTimeZone::systemTimeZone());
        std::vector<history::MinuteRow> rows;
        for (std::int64_t left = ms; left > 0; left -= 60'000) {
            history::MinuteRow row;
            row.minute = now - 1 - static_cast<std::int64_t>(rows.size());
            row.label = {history::dayNumber(local.date()), local.time().hour()};
            row.in(HistoryState::TooClose) = std::min<std::int64_t>(left, 60'000);
            rows.push_back(row);
        }
        return store.write(rows) == HistoryStore::Outcome::Done;
    }

    history::Totals everything() const {
        HistoryStore store(path);
        if (store.openForReading() != HistoryStore::Outcome::Done) return {};
        history::Totals all;
        for (const auto& day : store.days(0, 99999999, 0)) all += day.totals;
        return all;
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

QTEST_GUILESS_MAIN(HistoryRecorderTest)
#include "tst_history_recorder.moc"
