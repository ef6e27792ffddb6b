// The history's database: adding minutes, keeping 90 days, and every fault it must survive.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "support/scoped_variable.h"

using history::HistoryState;
using history::HistoryStore;
using history::MinuteRow;
using Outcome = history::HistoryStore::Outcome;

namespace {

constexpr std::int64_t kNow = 28'000'000LL * 60'000;  // a minute in 2023, in ms
constexpr std::int64_t kNowMinute = kNow / 60'000;

MinuteRow row(std::int64_t minute, std::int64_t fineMs, std::int64_t closeMs = 0,
              int warnings = 0) {
    MinuteRow r;
    r.minute = minute;
    r.label = {20230326, static_cast<int>(minute / 60 % 24)};
    r.in(HistoryState::Fine) = fineMs;
    r.in(HistoryState::TooClose) = closeMs;
    r.warnings = warnings;
    r.judge = common::JudgeKind::Skin;
    return r;
}

// All minutes, summed, as one day's totals (every row is labelled the same day).
history::Totals everything(HistoryStore& store) {
    const auto days = store.days(0, 99999999, 0);
    history::Totals all;
    for (const auto& day : days) all += day.totals;
    return all;
}

class Store : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.path() + QStringLiteral("/state/sitback/history.sqlite3"); }
    QTemporaryDir dir;
};

TEST_F(Store, WritesAddUpAndOutliveTheProgram) {
    {
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done) << store.problem().toStdString();
        ASSERT_EQ(store.write({row(kNowMinute, 30'000, 1'000, 1), row(kNowMinute + 1, 60'000)}),
                  Outcome::Done);
        // The same minute again (a second program, a clock set back): added.
        ASSERT_EQ(store.write({row(kNowMinute, 20'000, 2'000, 2)}), Outcome::Done);
    }
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done) << reader.problem().toStdString();
    const history::Totals all = everything(reader);
    EXPECT_EQ(all.in(HistoryState::Fine), 110'000);
    EXPECT_EQ(all.in(HistoryState::TooClose), 3'000);
    EXPECT_EQ(all.warnings, 3);
    EXPECT_EQ(all.minutes, 2);
    const auto hours = reader.hours(20230326, 0);
    std::int64_t byHour = 0;
    for (const history::Totals& hour : hours) byHour += hour.in(HistoryState::Fine);
    EXPECT_EQ(byHour, 110'000);
    // Only the owner may read it.
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// A relative XDG_STATE_HOME is invalid and ignored: never a folder beneath
// the current one.
TEST_F(Store, DefaultPathIgnoresARelativeStateHome) {
    const ScopedVariable home("HOME", dir.path().toUtf8());
    for (const char* value : {"relstate", "./relstate", ""}) {
        const ScopedVariable state("XDG_STATE_HOME", QByteArray(value));
        EXPECT_EQ(HistoryStore::defaultPath(),
                  dir.filePath(QStringLiteral(".local/state/sitback/history.sqlite3")))
            << value;
    }
    const ScopedVariable state("XDG_STATE_HOME", dir.filePath(QStringLiteral("s")).toUtf8());
    EXPECT_EQ(HistoryStore::defaultPath(),
              dir.filePath(QStringLiteral("s/sitback/history.sqlite3")));
}

TEST_F(Store, AbsentFileIsNoHistoryNotAFault) {
    HistoryStore reader(path());
    EXPECT_EQ(reader.openForReading(), Outcome::Failed);
    EXPECT_TRUE(reader.problem().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(Store, KeepsNinetyDays) {
    {
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
        const std::int64_t day = 24 * 60;
        ASSERT_EQ(store.write({row(kNowMinute - 91 * day, 1), row(kNowMinute - 89 * day, 2)}),
                  Outcome::Done);
    }
    HistoryStore store(path());
    ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
    EXPECT_EQ(everything(store).in(HistoryState::Fine), 2);
    // Two days on, its newest minute is beyond the 90 days: the clock is
    // not believed (it may have jumped), and nothing goes.
    ASSERT_EQ(store.dropOld(kNow + 2LL * 24 * 3'600'000), Outcome::Done);
    EXPECT_EQ(everything(store).minutes, 1);
    // With a minute of now, the old one goes.
    ASSERT_EQ(store.write({row(kNowMinute + 2 * 24 * 60, 4)}), Outcome::Done);
    ASSERT_EQ(store.dropOld(kNow + 2LL * 24 * 3'600'000), Outcome::Done);
    EXPECT_EQ(everything(store).in(HistoryState::Fine), 4);
}

// The clock at each start, against a history of one minute a day for the
// last 89 days: a clock set wrong never empties it. Before, one start with
// the clock 100 days ahead left nothing.
struct ClockCase {
    const char* name;
    std::vector<std::int64_t> starts;  // the clock at each start, from kNow, in days
    bool writesAtEachStart;            // a minute written at each start's clock
    std::int64_t leastKept;            // of the 89 days
};

class ClockTable : public Store, public testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTable, NeverEmptiesTheHistory) {
    const ClockCase& given = GetParam();
    constexpr std::int64_t day = 24 * 60;
    {
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
        std::vector<MinuteRow> rows;
        for (int back = 0; back < 89; ++back) rows.push_back(row(kNowMinute - back * day, 1));
        ASSERT_EQ(store.write(rows), Outcome::Done);
    }
    for (const std::int64_t start : given.starts) {
        HistoryStore store(path());
        const std::int64_t clock = kNow + start * day * 60'000;
        ASSERT_EQ(store.openForWriting(clock), Outcome::Done) << store.problem().toStdString();
        if (given.writesAtEachStart) {
            ASSERT_EQ(store.write({row(clock / 60'000, 1'000)}), Outcome::Done);
        }
    }
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done);
    const history::Totals all = everything(reader);
    EXPECT_GE(all.in(HistoryState::Fine) % 1'000, given.leastKept);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockTable,
    testing::Values(ClockCase{"right", {0}, true, 89}, ClockCase{"a day ahead", {1}, true, 88},
                    ClockCase{"400 days back", {-400}, true, 89},
                    ClockCase{"100 days ahead once", {100}, false, 89},
                    ClockCase{"100 days ahead, minutes written", {100}, true, 89},
                    // The clock stays wrong for three starts: a few days of
                    // the oldest go at each, never the rest.
                    ClockCase{"100 days ahead for three starts",
                              {100, 100, 101},
                              true,
                              89 - 3 * history::kDroppedDaysAtOnce}),
    [](const testing::TestParamInfo<ClockCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// The cut-off itself, minutes from the oldest and newest: a few days at
// most at once, nothing when the clock is behind or far beyond the newest.
TEST(DropCutoff, FollowsTheClockOnlyWhenItAgrees) {
    constexpr std::int64_t day = history::kMinutesPerDay;
    const std::int64_t newest = 1000 * day;
    struct Case {
        const char* name;
        std::int64_t now, oldest, expected;
    };
    const Case cases[] = {
        {"within 90 days", newest + 10, newest - 80 * day, newest + 10 - 90 * day},
        {"a day old minute goes", newest + day, newest - 90 * day, newest - 89 * day},
        {"many old: a few days at once", newest, newest - 200 * day,
         newest - (200 - history::kDroppedDaysAtOnce) * day},
        {"clock behind", newest - 1, newest - 100 * day, newest - 100 * day},
        {"clock beyond the kept span", newest + 91 * day, newest - 10 * day, newest - 10 * day},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history::dropCutoff(c.now, c.oldest, newest), c.expected);
    }
}

// Two programs on one history add into no minute beyond its 60 s.
TEST_F(Store, TwoProgramsNeverAddIntoOneMinute) {
    HistoryStore first(path());
    HistoryStore second(path());
    ASSERT_EQ(first.openForWriting(kNow), Outcome::Done);
    ASSERT_EQ(second.openForWriting(kNow), Outcome::Done);
    ASSERT_EQ(first.write({row(kNowMinute, 40'000, 5'000)}), Outcome::Done);
    ASSERT_EQ(second.write({row(kNowMinute, 45'000, 10'000)}), Outcome::Done);
    ASSERT_EQ(second.write({row(kNowMinute + 1, 20'000)}), Outcome::Done);
    ASSERT_EQ(first.write({row(kNowMinute + 1, 30'000)}), Outcome::Done);
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done);
    const history::Totals all = everything(reader);
    EXPECT_EQ(all.minutes, 2);
    const std::int64_t both = all.in(HistoryState::Fine) + all.in(HistoryState::TooClose);
    EXPECT_GE(both, 110'000 - 2);  // scaled down, rounded down
    // The later minute alone: its 50 s whole; so the first holds 60 s at most.
    const auto later = reader.hours(20230326, kNowMinute + 1);
    EXPECT_EQ(later[(kNowMinute + 1) / 60 % 24].in(HistoryState::Fine), 50'000);
    EXPECT_LE(both - 50'000, 60'000);
}

// A forget by another program (--forget-history) while this one writes:
// the minute it had under way, counted partly before, goes too; the
// minutes after it are kept.
TEST_F(Store, ForgetByAnotherDropsTheMinuteUnderWay) {
    HistoryStore running(path());
    ASSERT_EQ(running.openForWriting(kNow), Outcome::Done);
    ASSERT_EQ(running.write({row(kNowMinute, 60'000)}), Outcome::Done);
    {
        HistoryStore command(path());
        ASSERT_EQ(command.openForWriting(kNow), Outcome::Done);
        ASSERT_EQ(command.forget(), Outcome::Done) << command.problem().toStdString();
    }
    ASSERT_EQ(running.write({row(kNowMinute + 1, 30'000)}), Outcome::Done);
    ASSERT_EQ(running.write({row(kNowMinute + 2, 7'000)}), Outcome::Done);
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done);
    const history::Totals all = everything(reader);
    EXPECT_EQ(all.minutes, 1);
    EXPECT_EQ(all.in(HistoryState::Fine), 7'000);
}

TEST_F(Store, ForgetLeavesNothingInTheFileOrItsJournal) {
    HistoryStore store(path());
    ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
    std::vector<MinuteRow> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back(row(kNowMinute - i, 12'345 + i));
    ASSERT_EQ(store.write(rows), Outcome::Done);
    ASSERT_EQ(store.forget(), Outcome::Done) << store.problem().toStdString();
    EXPECT_EQ(everything(store).minutes, 0);
    EXPECT_LT(QFileInfo(path()).size(), 16 * 1024);
    EXPECT_EQ(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);
}

// A file that is not a database, and one whose pages are damaged.
TEST_F(Store, DamagedFileIsMovedAsideAndANewOneStarted) {
    for (const bool garbage : {true, false}) {
        SCOPED_TRACE(garbage ? "not a database" : "damaged pages");
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        if (garbage) {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        } else {
            {
                HistoryStore store(path());
                ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
                std::vector<MinuteRow> rows;
                for (int i = 0; i < 3000; ++i) rows.push_back(row(kNowMinute - i, i));
                ASSERT_EQ(store.write(rows), Outcome::Done);
            }
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 40'000);
            for (qint64 at = 4096 * 3; at < 4096 * 6; at += 4096) {
                file.seek(at);
                file.write(QByteArray(200, '\x5a'));
            }
        }
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
        EXPECT_TRUE(store.problem().contains(QStringLiteral("damaged")))
            << store.problem().toStdString();
        EXPECT_TRUE(store.problem().contains(QStringLiteral(".damaged-")));
        const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                      .entryList({QStringLiteral("history.sqlite3.damaged-*")});
        EXPECT_FALSE(aside.isEmpty());
        ASSERT_EQ(store.write({row(kNowMinute, 7)}), Outcome::Done);
        EXPECT_EQ(everything(store).in(HistoryState::Fine), 7);
        // The new file and its journal the owner's alone, as the first.
        for (const QString& made : {path(), path() + QStringLiteral("-wal")}) {
            EXPECT_EQ(QFileInfo(made).permissions() &
                          (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                      0)
                << made.toStdString();
        }
    }
}

// The folder and the file are the person's own, closed to others: ours
// open to others are closed; another user's are refused with the reason,
// and nothing is written into them. Before, another user's folder and file
// took the minutes, readable by that user.
TEST_F(Store, FolderAndFileAreTheOwnersAlone) {
    const QString folder = QFileInfo(path()).absolutePath();
    {
        SCOPED_TRACE("ours, open to others");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        {
            HistoryStore store(path());
            ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0666), 0);
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done) << store.problem().toStdString();
        ASSERT_EQ(store.write({row(kNowMinute, 3)}), Outcome::Done);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        for (const QString& file : {path(), path() + QStringLiteral("-wal")}) {
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
        }
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
    for (const bool fileToo : {false, true}) {
        SCOPED_TRACE(fileToo ? "another user's folder and file" : "another user's folder");
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        if (fileToo) {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0666), 0);
            ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        HistoryStore store(path());
        EXPECT_EQ(store.openForWriting(kNow), Outcome::Failed);
        EXPECT_TRUE(store.problem().contains(QStringLiteral("belongs to another user")))
            << store.problem().toStdString();
        EXPECT_EQ(QFileInfo(path()).size(), 0);
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-wal")));
    }
}

// A pipe in the history's place: told at once, for reading (--history)
// and for writing, never opened. Before, --history waited for good.
TEST_F(Store, APipeInItsPlaceIsNeverOpened) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "reading");
        HistoryStore store(path());
        EXPECT_EQ(writing ? store.openForWriting(kNow) : store.openForReading(), Outcome::Failed);
        EXPECT_TRUE(store.problem().contains(QStringLiteral("is not a file")))
            << store.problem().toStdString();
    }
}

TEST_F(Store, ReaderLeavesADamagedFileAlone) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    HistoryStore reader(path());
    EXPECT_EQ(reader.openForReading(), Outcome::Failed);
    EXPECT_TRUE(reader.problem().contains(QStringLiteral("damaged")));
    EXPECT_EQ(QFileInfo(path()).size(), 8192);
}

TEST_F(Store, LockedFileIsLeftAloneAndWrittenOnceFree) {
    HistoryStore store(path());
    ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
    HistoryStore other(path());
    ASSERT_EQ(other.openForWriting(kNow), Outcome::Done);
    // Another program holds the write lock beyond the busy timeout.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &raw), SQLITE_OK);
    const history::Connection holder(raw);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(store.write({row(kNowMinute, 5)}), Outcome::Busy);
    EXPECT_TRUE(store.problem().contains(QStringLiteral("locked")));
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(store.write({row(kNowMinute, 5)}), Outcome::Done);
    EXPECT_EQ(everything(other).in(HistoryState::Fine), 5);
}

TEST_F(Store, LockedWhileOpeningIsTriedAgain) {
    {
        // With a minute to drop, so that the open writes.
        HistoryStore first(path());
        ASSERT_EQ(first.openForWriting(kNow), Outcome::Done);
        ASSERT_EQ(first.write({row(kNowMinute - 91 * 24 * 60, 5), row(kNowMinute - 10, 1)}),
                  Outcome::Done);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &raw), SQLITE_OK);
    const history::Connection holder(raw);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryStore store(path());
    EXPECT_EQ(store.openForWriting(kNow), Outcome::Busy);
    EXPECT_TRUE(store.problem().contains(QStringLiteral("locked")));
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    if (!store.isOpen()) {
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
    }
    EXPECT_EQ(store.write({row(kNowMinute, 9)}), Outcome::Done);
    // The old minute goes at a later drop.
    EXPECT_EQ(everything(store).in(HistoryState::Fine), 15);
}

// Two programs (other sessions of the same user) writing at once.
TEST_F(Store, SecondWriterAtTheSameTimeLosesNothing) {
    {
        HistoryStore first(path());
        ASSERT_EQ(first.openForWriting(kNow), Outcome::Done);
    }
    auto writer = [this](std::int64_t fine, bool* ok) {
        HistoryStore store(path());
        *ok = store.openForWriting(kNow) == Outcome::Done;
        for (int i = 0; i < 200 && *ok; ++i) {
            *ok = store.write({row(kNowMinute + i % 7, fine), row(kNowMinute + 100, fine)}) ==
                  Outcome::Done;
        }
    };
    bool firstOk = false;
    bool secondOk = false;
    std::thread one(writer, 1, &firstOk);
    std::thread two(writer, 100, &secondOk);
    one.join();
    two.join();
    ASSERT_TRUE(firstOk);
    ASSERT_TRUE(secondOk);
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done);
    EXPECT_EQ(everything(reader).in(HistoryState::Fine), 2 * 200 * 101);
}

// Killed in the middle of writing, again and again: every minute
// committed before is there, whole, and the file is sound.
TEST_F(Store, KillDuringAWriteNeverLosesAnEarlierMinute) {
    {
        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done);
    }
    std::int64_t committed = 0;  // minutes known committed before each kill
    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            HistoryStore store(path());
            if (store.openForWriting(kNow) != Outcome::Done) _exit(1);
            for (std::int64_t minute = kNowMinute + committed;; ++minute) {
                // Each minute a row of 60 s, in a transaction with a big neighbour.
                if (store.write({row(minute, 60'000), row(kNowMinute - 1, 1)}) != Outcome::Done) {
                    _exit(1);
                }
                if (minute == kNowMinute + committed + 20) {
                    const char byte = 1;
                    if (write(ready[1], &byte, 1) != 1) _exit(1);
                }
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);  // 21 minutes committed
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        HistoryStore store(path());
        ASSERT_EQ(store.openForWriting(kNow), Outcome::Done) << store.problem().toStdString();
        EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
        const auto hours = store.days(0, 99999999, kNowMinute);
        history::Totals all;
        for (const auto& day : hours) all += day.totals;
        // Every minute whole: 60 s each, contiguous from the first.
        ASSERT_EQ(all.in(HistoryState::Fine) % 60'000, 0);
        const std::int64_t minutes = all.in(HistoryState::Fine) / 60'000;
        EXPECT_GE(minutes, committed + 21);
        EXPECT_EQ(all.minutes, minutes);
        committed = minutes;
    }
}

// A small file system of our own, when this user may mount one.
class SmallFileSystem : public Store {
protected:
    void mountTmpfs(const char* options) {
        mountPoint = dir.path() + QStringLiteral("/state");
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, options) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    }
    QString mountPoint;
    bool mounted = false;
};

TEST_F(SmallFileSystem, FullDiskIsToldAndNothingEarlierLost) {
    mountTmpfs("size=160k");
    if (!mounted) return;
    HistoryStore store(path());
    ASSERT_EQ(store.openForWriting(kNow), Outcome::Done) << store.problem().toStdString();
    ASSERT_EQ(store.write({row(kNowMinute, 42)}), Outcome::Done);
    Outcome outcome = Outcome::Done;
    std::int64_t minute = kNowMinute;
    while (outcome == Outcome::Done && minute < kNowMinute + 100'000) {
        std::vector<MinuteRow> rows;
        for (int i = 0; i < 60; ++i) rows.push_back(row(++minute, 1));
        outcome = store.write(rows);
    }
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_TRUE(store.problem().contains(QStringLiteral("without a history")))
        << store.problem().toStdString();
    EXPECT_TRUE(store.problem().contains(QStringLiteral("the disk is full")))
        << store.problem().toStdString();
    HistoryStore reader(path());
    ASSERT_EQ(reader.openForReading(), Outcome::Done) << reader.problem().toStdString();
    const auto first = reader.hours(20230326, kNowMinute);
    EXPECT_GE(first[kNowMinute / 60 % 24].in(HistoryState::Fine), 42);
}

TEST_F(SmallFileSystem, ReadOnlyFolderIsToldOnce) {
    mountTmpfs("size=64k,mode=0755");
    if (!mounted) return;
    ASSERT_EQ(mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs",
                    MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    HistoryStore store(path());
    EXPECT_EQ(store.openForWriting(kNow), Outcome::Failed);
    EXPECT_TRUE(store.problem().contains(QStringLiteral("without a history")))
        << store.problem().toStdString();
    EXPECT_EQ(store.write({row(kNowMinute, 1)}), Outcome::Failed);
}

}  // namespace
