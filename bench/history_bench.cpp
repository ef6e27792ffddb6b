// What the history adds to each sampling tick: the aggregation alone, and the recorder's call with
// its clock reads.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "history/history_recorder.h"
#include "history/minute_aggregator.h"

namespace {

void aggregatorTick(benchmark::State& state) {
    history::MinuteAggregator aggregator([](std::int64_t) { return history::LocalLabel{}; });
    std::int64_t ms = 1'800'000'000'000;
    for (auto _ : state) {
        ms += 100;
        aggregator.tick(history::HistoryState::Fine, false, common::JudgeKind::Skin, {ms, ms});
        if (ms % 60'000 == 0) benchmark::DoNotOptimize(aggregator.takeFinished());
    }
}
BENCHMARK(aggregatorTick);

// As the main window calls it, ten times a second: real clocks; a minute's
// rows handed to the writer thread when the wall clock's minute changes.
void recorderTick(benchmark::State& state) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    QTemporaryDir dir;
    history::HistoryRecorder recorder(dir.filePath(QStringLiteral("history.sqlite3")));
    recorder.setKeeping(true);
    for (auto _ : state) recorder.tick(history::HistoryState::Fine, false, common::JudgeKind::Skin);
}
BENCHMARK(recorderTick);

}  // namespace

BENCHMARK_MAIN();
