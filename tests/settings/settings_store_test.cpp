// The settings file: round trip, where it lives, and every bad form ignored
// with a reason and never written over.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "face/module_load_mark.h"
#include "settings/settings_store.h"
#include "startup/qt_translations.h"
#include "support/scoped_variable.h"

namespace settings {
namespace {

// A problem's English words; empty for none.
QString words(const std::optional<Problem>& problem) {
    return problem ? inEnglish(*problem) : QString();
}

// The camera name has a space and a colon in it, so the tests that store it also show that such a
// name survives being written and read back.
const QString kCamera = QStringLiteral("v4l2:/dev/video0 HD Webcam");
// The hand-written entries in BadFormsAreIgnoredWithAReason spell this size as 640x480, so a
// change here must be made there too.
const QSize kVga(640, 480);

// Gives each test its own temporary folder. The file that path() names by default lies one folder
// below it, and neither exists until a test or the store makes them, so a test can start from no
// settings at all.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // under a folder that was not made.
        ASSERT_TRUE(dir.isValid());
        // Other users may enter it: the unprivileged checks below run as one.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup);
    }
    // Only builds the name and makes nothing on disk. RoundTrip depends on that when it checks
    // that reading leaves no folder behind.
    QString path(const QString& name = QStringLiteral("sitback/sitback.conf")) const {
        return dir.filePath(name);
    }
    // Makes the parent folders first, because opening a QFile for writing does not make them, then
    // replaces whatever the file held. The fatal check inside returns from this helper, not from
    // the test that called it.
    void writeFile(const QString& file, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    // A missing or unreadable file gives the same empty array as an empty file, so a test that
    // must tell them apart has to check for the file itself.
    static QByteArray readFile(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// Runs `work` in a child process as a user who owns none of the test's
// files (root would read and write them whatever their modes), and returns
// what it returned.
std::string RunUnprivileged(const std::function<std::string()>& work) {
    // fds[0] is the end to read from and fds[1] the end to write to; the child's text comes back
    // through them.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // The child works on a copy of the test's memory, so `work` may use what it captured by
    // reference, but nothing it changes there reaches the parent. Only the returned text does,
    // which is why the callers put their checks on that text and not inside `work`.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        bool dropped = true;
        // Without root there is nothing to drop: the child stays the user who runs the tests, and
        // file modes already bind that user.
        if (geteuid() == 0) {
            // The order matters. Once setuid has given up root, the process may no longer change
            // its groups, so the user goes last. The first call that fails stops the chain and
            // leaves `dropped` false.
            dropped = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
        }
        // If root could not be given up, `work` is not run, since root would pass the file modes
        // under test. The message returned instead lacks the words the callers look for, so their
        // checks fail and show it.
        const std::string out = dropped ? work() : std::string("could not drop privileges");
        const ssize_t written = write(fds[1], out.data(), out.size());
        // _exit skips destructors and exit handlers. An ordinary return would carry the child on
        // through the rest of the test, and its copy of `dir` would delete the folder the parent
        // still uses.
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    // The parent must close its own copy of the writing end, or the read loop below would wait for
    // an end of file that cannot come.
    close(fds[1]);
    std::string out;
    char buffer[512];
    // Text longer than the buffer arrives in pieces: 700 bytes need at least two reads. Zero, the
    // end of the pipe, and a negative result both end the loop.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    close(fds[0]);
    int status = 0;
    // Collects the finished child so that it does not stay a zombie. This comes after reading,
    // because a child with more text than the pipe holds would block in write while the parent
    // waited for it to exit.
    waitpid(child, &status, 0);
    return out;
}

TEST_F(SettingsStoreTest, RoundTrip) {
    // No file exists yet. A missing file has to mean no judge chosen and no problem, not an error.
    const SettingsStore store(path());
    EXPECT_FALSE(store.judge().kind);
    EXPECT_TRUE(words(store.judge().problem).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path())) << "reading writes nothing";
    // Not even the folder may appear through reading alone.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));

    // The first save has to make the folder as well as the file.
    EXPECT_EQ(words(store.storeJudge(common::JudgeKind::Face)), QString());
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4)), QString());
    // The same camera at another picture size is an entry of its own and must not replace the one
    // at 640x480.
    EXPECT_EQ(words(store.storeCalibration(kCamera, QSize(1280, 720), 166.25)), QString());
    EXPECT_EQ(words(store.storeCalibration(QStringLiteral("pipewire:Camera 2"), kVga, 61.0)),
              QString());
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5)), QString()) << "replaces";

    // A second store on the same path gets its values from the file, not from anything the first
    // one might hold in memory.
    const SettingsStore again(path());
    EXPECT_EQ(again.judge().kind, common::JudgeKind::Face);
    // value_or(0) turns a missing calibration into a failed comparison, where reading an empty
    // optional would be undefined.
    EXPECT_DOUBLE_EQ(again.calibration(kCamera, kVga).eyeDistance.value_or(0), 80.5);
    EXPECT_DOUBLE_EQ(again.calibration(kCamera, QSize(1280, 720)).eyeDistance.value_or(0), 166.25);
    EXPECT_DOUBLE_EQ(
        again.calibration(QStringLiteral("pipewire:Camera 2"), kVga).eyeDistance.value_or(0), 61.0);
    EXPECT_EQ(words(store.storeJudge(common::JudgeKind::Skin)), QString());
    // `again` was made before this change of judge, so it passes only if the store looks at the
    // file when asked and not once when constructed.
    EXPECT_EQ(again.judge().kind, common::JudgeKind::Skin);

    // The file holds the judge and the calibrations, nothing else.
    const QString text = QString::fromUtf8(readFile(path()));
    EXPECT_TRUE(text.contains(QStringLiteral("judge=skin"))) << text.toStdString();
    // Four calibrations were stored but two shared camera and size, which leaves three: 80.5,
    // 166.25 and 61.0.
    EXPECT_EQ(text.count(QStringLiteral("eyeDistance=")), 3) << text.toStdString();
    // The listing also shows that saving leaves no lock and no half-written copy beside the
    // settings file.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("sitback.conf")});
}

// Who was calibrated is kept beside the calibration, its numbers as given;
// numbers that are not numbers are no person at all.
TEST_F(SettingsStoreTest, ACalibrationKeepsWhoWasCalibrated) {
    const SettingsStore store(path());
    const std::vector<double> person{312.5, 190.25, 83.1, 0.81, 2.1, 1.05, 0.84};
    // The arguments after the size are the face across, the face from eyes to mouth, a readable
    // name, here empty, and the person's numbers.
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4, 90.1, QString(), person)),
              QString());
    const std::vector<double> read = SettingsStore(path()).calibration(kCamera, kVga).person;
    // Fatal, because the loop below indexes both lists by the length of `person`.
    ASSERT_EQ(read.size(), person.size());
    // The numbers pass through text in the file, so a small rounding difference is allowed.
    for (std::size_t i = 0; i < person.size(); ++i) EXPECT_NEAR(read[i], person[i], 1e-4) << i;
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5)), QString());
    EXPECT_TRUE(SettingsStore(path()).calibration(kCamera, kVga).person.empty())
        << "a new calibration without one replaces it";

    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5, 90.1, QString(), person)),
              QString());
    {
        // QSettings writes its changes out when it is destroyed, so the inner block has to end
        // before the file is read again. Its arrays count from 1, which makes calibrations/1 the
        // only entry here.
        QSettings damaged(path(), QSettings::IniFormat);
        damaged.setValue(QStringLiteral("calibrations/1/person"), QStringLiteral("312.5 x 83.1"));
    }
    // Makes sure the damage really reached the file; otherwise the checks below would be judging
    // the sound entry.
    ASSERT_TRUE(QString::fromUtf8(readFile(path())).contains(QStringLiteral("312.5 x 83.1")));
    const SettingsStore::Calibration calibration = SettingsStore(path()).calibration(kCamera, kVga);
    // One bad word among the numbers drops the whole list; the two good numbers are not kept as a
    // shorter person.
    EXPECT_TRUE(calibration.person.empty());
    EXPECT_DOUBLE_EQ(calibration.eyeDistance.value_or(0), 80.5) << "the size is still used";
}

TEST_F(SettingsStoreTest, ACalibrationKeepsTheHeadsSize) {
    const SettingsStore store(path());
    // The head's size comes last, after an empty person, so the two optional parts are shown to be
    // stored independently.
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4, 90.1, QString(), {}, 84.25)),
              QString());
    EXPECT_DOUBLE_EQ(SettingsStore(path()).calibration(kCamera, kVga).headSize.value_or(0), 84.25);
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5, 90.1)), QString());
    EXPECT_FALSE(SettingsStore(path()).calibration(kCamera, kVga).headSize)
        << "a new calibration without one replaces it";

    // Not a number, or out of range: across and down alone are used.
    for (const char* bad : {"big", "9999", "-3"}) {
        // Each round stores a sound entry first, so the value damaged in the round before is gone
        // and only the present one is tested.
        EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5, 90.1, QString(), {}, 84.25)),
                  QString());
        {
            QSettings damaged(path(), QSettings::IniFormat);
            damaged.setValue(QStringLiteral("calibrations/1/headSize"), QString::fromUtf8(bad));
        }
        const SettingsStore::Calibration calibration =
            SettingsStore(path()).calibration(kCamera, kVga);
        EXPECT_FALSE(calibration.headSize) << bad;
        // A bad head size must not cost the rest of the entry; the eyes-to-mouth size is still
        // given.
        EXPECT_DOUBLE_EQ(calibration.eyeToMouth.value_or(0), 90.1) << bad;
    }
}

// A source's calibration is kept by a hash; the file names it beside that
// hash, in words a person knows, and keeps the name when others are stored.
TEST_F(SettingsStoreTest, ACalibrationCarriesAReadableName) {
    const SettingsStore store(path());
    const QString source = QStringLiteral("source:0123456789abcdef");
    const QString name = QStringLiteral("--source filesrc location=/home/me/face.png");
    EXPECT_EQ(words(store.storeCalibration(source, kVga, 83.4, std::nullopt, name)), QString());
    // Storing a second entry changes the file again, which is where the first entry's name could
    // get lost.
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 80.5)), QString());
    const QString text = QString::fromUtf8(readFile(path()));
    EXPECT_TRUE(text.contains(QStringLiteral("camera=source:0123456789abcdef")))
        << text.toStdString();
    // The name has an equals sign in it, and QSettings puts quotes around such a value in an INI
    // file, so the quotes are part of the expected text.
    EXPECT_TRUE(
        text.contains(QStringLiteral("name=\"--source filesrc location=/home/me/face.png\"")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("name=")), 1) << "a camera's identity names it already";
    EXPECT_DOUBLE_EQ(store.calibration(source, kVga).eyeDistance.value_or(0), 83.4);
}

TEST_F(SettingsStoreTest, HistorySwitchKeepsTheRest) {
    const SettingsStore store(path());
    EXPECT_TRUE(store.keepHistory().keep) << "kept unless switched off";
    // Stored before the switch is touched, so the check on the judge below shows that changing the
    // history setting keeps the other keys.
    EXPECT_EQ(words(store.storeJudge(common::JudgeKind::Face)), QString());
    EXPECT_EQ(words(store.storeKeepHistory(false)), QString());
    EXPECT_FALSE(store.keepHistory().keep);
    EXPECT_TRUE(words(store.keepHistory().problem).isEmpty());
    EXPECT_EQ(store.judge().kind, common::JudgeKind::Face);
    EXPECT_EQ(words(store.storeKeepHistory(true)), QString());
    EXPECT_TRUE(store.keepHistory().keep);

    // A value of another kind, or a damaged file, keeps none and says why.
    writeFile(path(), "[General]\nhistory=maybe\n");
    // An unclear value counts as off, although a missing one counts as on: with no file the answer
    // is to keep, with "maybe" it is not to keep.
    EXPECT_FALSE(store.keepHistory().keep);
    EXPECT_TRUE(words(store.keepHistory().problem).contains(QStringLiteral("maybe")));
    // The length is given because the first byte is zero, and a plain C string would end there and
    // leave the file empty.
    writeFile(path(), QByteArray("\0\1", 2));
    EXPECT_FALSE(store.keepHistory().keep);
    EXPECT_FALSE(words(store.keepHistory().problem).isEmpty());
}

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgConfigHome) {
    // A null array here means the variable was not set at all, which the last line of the test
    // uses to decide whether to put it back.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(SettingsStore::defaultPath(), dir.filePath(QStringLiteral("sitback/sitback.conf")));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::defaultPath(),
              QDir::homePath() + QStringLiteral("/.config/sitback/sitback.conf"));
    // If it was not set before, the qunsetenv above has already left it as it was.
    if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
}

// The base directory rules: a relative XDG_CONFIG_HOME or XDG_STATE_HOME
// is invalid and ignored, for the settings file and the state folder alike
// (never a folder beneath the current one).
TEST_F(SettingsStoreTest, RelativeBaseDirectoriesAreIgnored) {
    // The home folder is the fallback under test, so it is pointed at the temporary folder to make
    // the expected paths known.
    const ScopedVariable home("HOME", dir.path().toUtf8());
    // Plain, with a leading dot, with a trailing slash, and empty: each of these has to lead to
    // the same fallback under HOME.
    for (const char* value : {"relconf", "./relconf", "relconf/", ""}) {
        SCOPED_TRACE(value);
        const ScopedVariable config("XDG_CONFIG_HOME", QByteArray(value));
        const ScopedVariable state("XDG_STATE_HOME", QByteArray(value));
        EXPECT_EQ(SettingsStore::defaultPath(),
                  dir.filePath(QStringLiteral(".config/sitback/sitback.conf")));
        EXPECT_EQ(face::defaultLoadMarkFolder(),
                  dir.filePath(QStringLiteral(".local/state/sitback")));
    }
    // An absolute value is used even though its folder does not exist yet; neither c nor s is made
    // by this test.
    const ScopedVariable config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("c")).toUtf8());
    const ScopedVariable state("XDG_STATE_HOME", dir.filePath(QStringLiteral("s")).toUtf8());
    EXPECT_EQ(SettingsStore::defaultPath(), dir.filePath(QStringLiteral("c/sitback/sitback.conf")));
    EXPECT_EQ(face::defaultLoadMarkFolder(), dir.filePath(QStringLiteral("s/sitback")));
    // Without a home of its own, no state folder: nothing is marked.
    const ScopedVariable noHome("HOME", std::nullopt);
    // With HOME gone and the state variable relative, neither source gives a usable folder, so the
    // answer is an empty string and not a relative path.
    const ScopedVariable relativeState("XDG_STATE_HOME", QByteArray("rel"));
    EXPECT_EQ(face::defaultLoadMarkFolder(), QString());
}

// Two processes storing calibrations of different cameras at once, as two
// --calibrate runs (or the menu and one) may: every write is kept, none
// reported stored and then lost. Before, each wrote back the file it had
// read, and about half the entries went.
TEST_F(SettingsStoreTest, TwoProcessesStoringAtOnceKeepBoth) {
    // With 100 writes over 7 cameras, each camera is written 14 or 15 times, so entries are both
    // added and replaced while the other process is writing.
    constexpr int kWrites = 100;
    constexpr int kCameras = 7;
    // The writer's letter is part of the name, so the two processes never store the same entry and
    // neither can rightly replace the other's. Writer a and k = 3 give "v4l2:/dev/video3 a".
    const auto camera = [](char writer, int k) {
        return QStringLiteral("v4l2:/dev/video%1 %2").arg(k).arg(QLatin1Char(writer));
    };
    // Gives 20 to 69. Two writes in a row to one camera are 7 apart in i and so differ in value,
    // which lets a lost last write show up as an older number.
    const auto eyeDistance = [](int i) { return 20.0 + i % 50; };
    // Whether two writes collide is a matter of timing, so the race is run more than once.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each round starts without a file, so the two processes also compete to make it.
        QFile::remove(path());
        std::vector<pid_t> writers;
        for (const char writer : {'a', 'b'}) {
            const pid_t child = fork();
            if (child == 0) {
                // Each child makes its own store after the fork, as separate programs would.
                const SettingsStore store(path());
                int failed = 0;
                for (int i = 0; i < kWrites; ++i) {
                    if (!words(store.storeCalibration(camera(writer, i % kCameras), kVga,
                                                      eyeDistance(i)))
                             .isEmpty()) {
                        ++failed;
                    }
                }
                // The exit code is how the child reports: a failed expectation recorded here would
                // stay in the child's memory. _exit also keeps it from going on with the parent's
                // part of the test.
                _exit(failed == 0 ? 0 : 1);
            }
            ASSERT_GT(child, 0);
            writers.push_back(child);
        }
        // Waiting starts only after both children were forked; waiting inside the loop above would
        // run them one after the other and test nothing.
        for (const pid_t child : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
        }
        const SettingsStore store(path());
        for (const char writer : {'a', 'b'}) {
            for (int k = 0; k < kCameras; ++k) {
                // The last of this camera's writes.
                int last = kWrites - 1;
                while (last % kCameras != k) --last;
                const SettingsStore::Calibration stored =
                    store.calibration(camera(writer, k), kVga);
                ASSERT_TRUE(stored.eyeDistance) << camera(writer, k).toStdString() << ": "
                                                << words(stored.problem).toStdString();
                // For k = 3 the search goes down from 99 to 94, since 94 % 7 is 3, and the value
                // expected is 20 + 94 % 50 = 64.
                EXPECT_DOUBLE_EQ(*stored.eyeDistance, eyeDistance(last));
            }
        }
        // Seven cameras for each of two writers make 14 entries; more would mean duplicates that
        // looking up by camera does not show.
        EXPECT_EQ(readFile(path()).count("eyeDistance="), 2 * kCameras);
    }
}

// The change lock as a kill, a power cut, a shared home or a stranger left
// it: every save still goes through, at once, and the odd thing is gone. Before, an empty lock or
// one of another machine failed every save for good, and a pipe or a link to /dev/zero in its place
// hung it.
TEST_F(SettingsStoreTest, AnOddChangeLockIsMended) {
    // `make` puts one odd thing at the lock's path before the store is used.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases = {
        {"empty", [this](const QString& lock) { writeFile(lock, {}); }},
        {"another machine's",
         [this](const QString& lock) {
             writeFile(lock, "999999\nsitback\nelsewhere\n0123456789abcdef\n");
         }},
        {"garbage", [this](const QString& lock) { writeFile(lock, QByteArray(100000, '\xff')); }},
        {"a pipe",
         [](const QString& lock) {
             // Opening a pipe for reading normally waits until someone opens it for writing, and
             // here nobody does, so a store that simply opened it would hang.
             ASSERT_EQ(mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
         }},
        {"a link to /dev/zero",
         [](const QString& lock) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), lock)); }},
        {"an empty folder", [](const QString& lock) { ASSERT_TRUE(QDir().mkpath(lock)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is cleared so that a case cannot pass on the settings file saved by the one
        // before.
        QDir(dir.filePath(QStringLiteral("sitback"))).removeRecursively();
        // The folder must be there before `make` runs, because the pipe and the link are made
        // directly in it.
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sitback"))));
        const QString lock = path() + QStringLiteral(".change-lock");
        c.make(lock);
        const SettingsStore store(path());
        EXPECT_EQ(words(store.storeJudge(common::JudgeKind::Face)), QString());
        EXPECT_EQ(store.judge().kind, common::JudgeKind::Face);
        // Gone with the lock, the odd thing with it.
        const QFileInfo after(lock);
        // exists() looks through a link at its target, so isSymLink() is asked too, to catch a
        // link that points nowhere.
        EXPECT_FALSE(after.exists() || after.isSymLink());
        // Mending has to remove the link itself and not what it points to.
        EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/zero")).exists());
    }
}

// A lock that cannot be mended (a folder with something in it) is told
// with the file to remove; one held by a running process, with its name.
TEST_F(SettingsStoreTest, AChangeLockThatCannotBeMendedIsNamed) {
    const QString lock = path() + QStringLiteral(".change-lock");
    // The inner folder is what makes this case different from the empty folder above, which the
    // store can clear away: a folder with something in it is not deleted.
    ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside")));
    const SettingsStore store(path());
    const QString problem = words(store.storeJudge(common::JudgeKind::Face));
    EXPECT_TRUE(problem.contains(lock + QStringLiteral(" is not a plain file; remove it")))
        << problem.toStdString();
}

// A file far larger than any of ours is refused for its size, not called
// damaged; it is left alone.
TEST_F(SettingsStoreTest, AHugeFileIsRefusedForItsSize) {
    writeFile(path(), "[General]\njudge=face\n");
    // Growing the file keeps its sound first lines, so its size is the only thing wrong with it.
    // 200 << 20 is 209715200, the number expected in the message.
    ASSERT_TRUE(QFile::resize(path(), qint64{200} << 20));  // sparse: costs no disk
    const SettingsStore store(path());
    const QString problem = words(store.judge().problem);
    EXPECT_TRUE(problem.contains(QStringLiteral("far too large (209715200 bytes)")))
        << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("damaged"))) << problem.toStdString();
    EXPECT_TRUE(
        words(store.storeJudge(common::JudgeKind::Skin)).contains(QStringLiteral("left as it is")));
    // The refused save must not have cut the file short or replaced it.
    EXPECT_EQ(QFileInfo(path()).size(), qint64{200} << 20);
}

// A full disk is told as one, not as a write-protected file; what was
// stored stays.
TEST_F(SettingsStoreTest, AFullDiskIsToldAsOne) {
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    // Mounting needs rights an ordinary user lacks, so the test is skipped where it fails. A disk
    // of 64 KiB of its own can be filled without touching the real one.
    if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const QString settings = mountPoint + QStringLiteral("/sitback/sitback.conf");
    const SettingsStore store(settings);
    // Stored while there is still room; this is the value that must outlive the failed save.
    ASSERT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4)), QString());
    {
        // Everything else the disk has, taken.
        QFile filler(mountPoint + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers what it is given, so write alone can succeed on a full disk. The flush
        // pushes each block out, and the loop ends when either of them fails. The filler stays
        // after the block closes it, so the disk remains full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // A camera not yet in the file makes its content grow, so the save needs space that is no
    // longer there.
    const QString problem =
        words(store.storeCalibration(QStringLiteral("another camera"), kVga, 70.0));
    EXPECT_TRUE(problem.contains(QStringLiteral("the disk that holds it is full")))
        << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("write-protected"))) << problem.toStdString();
    EXPECT_DOUBLE_EQ(store.calibration(kCamera, kVga).eyeDistance.value_or(0), 83.4);
    // The mount has to go before the temporary folder can be removed. MNT_DETACH takes it out of
    // the tree at once, even if something in it is still in use.
    umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
}

TEST_F(SettingsStoreTest, BadFormsAreIgnoredWithAReason) {
    // One file content and what each reader should say about it, so that a fault in one part can
    // be shown to leave the other part alone.
    struct Case {
        const char* what;
        QByteArray content;
        const char* judgeProblem;        // empty: no problem with the judge
        const char* calibrationProblem;  // for kCamera at 640x480
        // True only where the file as a whole cannot be read as INI. One bad value in a sound file
        // does not stop a save.
        bool storeRefused;
    };
    const Case cases[] = {
        {"not INI", "[unclosed\njudge=face\n", "is damaged (not an INI file)",
         "is damaged (not an INI file)", true},
        {"binary", QByteArray("\x00\x01\x02\xff\xfe[", 6), "is damaged", "is damaged", true},
        {"unknown judge", "[General]\njudge=colour\n", "\"colour\" in", "has not been calibrated",
         false},
        {"eye distance not a number",
         "[calibrations]\n1\\camera=" + kCamera.toUtf8() +
             "\n1\\size=640x480\n1\\eyeDistance=far\nsize=1\n",
         "", "damaged (face size across \"far\")", false},
        {"eye distance too large",
         "[calibrations]\n1\\camera=" + kCamera.toUtf8() +
             "\n1\\size=640x480\n1\\eyeDistance=9999\nsize=1\n",
         "", "out of range (face size 9999 px across)", false},
        {"eye distance too small",
         "[calibrations]\n1\\camera=" + kCamera.toUtf8() +
             "\n1\\size=640x480\n1\\eyeDistance=2\nsize=1\n",
         "", "out of range", false},
        {"another picture size",
         "[calibrations]\n1\\camera=" + kCamera.toUtf8() +
             "\n1\\size=1280x720\n1\\eyeDistance=160\nsize=1\n",
         "", "calibrated at 1280x720, not at 640x480", false},
        {"another camera",
         "[calibrations]\n1\\camera=pipewire:other\n1\\size=640x480\n1\\eyeDistance=80\nsize=1\n",
         "", "has not been calibrated at 640x480", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own folder, case0, case1 and so on, so no file or lock from one
        // reaches the next.
        const QString file = path(QStringLiteral("case%1/sitback.conf").arg(n++));
        writeFile(file, c.content);
        const SettingsStore store(file);
        const SettingsStore::Judge judge = store.judge();
        // None of the contents gives a usable judge: the first names face, but in a file that is
        // damaged as a whole.
        EXPECT_FALSE(judge.kind) << c.what;
        EXPECT_TRUE(words(judge.problem).contains(QString::fromUtf8(c.judgeProblem)))
            << c.what << ": " << words(judge.problem).toStdString();
        // An empty expected text is contained in any string, so the check above cannot fail for
        // it. This one makes sure that no problem is told where none is expected.
        EXPECT_EQ(words(judge.problem).isEmpty(), *c.judgeProblem == 0) << c.what;
        const SettingsStore::Calibration calibration = store.calibration(kCamera, kVga);
        EXPECT_FALSE(calibration.eyeDistance) << c.what;
        EXPECT_TRUE(words(calibration.problem).contains(QString::fromUtf8(c.calibrationProblem)))
            << c.what << ": " << words(calibration.problem).toStdString();

        // A damaged file is never written over; a sound one keeps what it
        // held besides the new calibration.
        const QString stored = words(store.storeCalibration(kCamera, kVga, 83.0));
        // A stored text that is not empty means the save was refused, and that has to match the
        // case.
        EXPECT_EQ(!stored.isEmpty(), c.storeRefused) << c.what << ": " << stored.toStdString();
        if (c.storeRefused) {
            EXPECT_TRUE(stored.contains(QStringLiteral("left as it is"))) << stored.toStdString();
            EXPECT_EQ(readFile(file), c.content) << c.what;
        } else {
            // The new calibration must win over the bad entry for the same camera and size, and be
            // found beside an entry for another camera or size.
            EXPECT_DOUBLE_EQ(store.calibration(kCamera, kVga).eyeDistance.value_or(0), 83.0);
        }
    }
    EXPECT_EQ(words(SettingsStore(path()).storeCalibration(kCamera, kVga, 500.0)).isEmpty(), false)
        << "out of range is not stored";
    // The size is checked before anything is written, so a refused value does not even make the
    // file.
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(SettingsStoreTest, AFolderInThePlaceOfTheFile) {
    // mkpath makes sitback.conf itself a folder.
    QDir().mkpath(path());
    const SettingsStore store(path());
    EXPECT_TRUE(words(store.judge().problem).contains(QStringLiteral("is not a file")));
    EXPECT_TRUE(
        words(store.storeJudge(common::JudgeKind::Face)).contains(QStringLiteral("left as it is")));
    // A save that put a new file in this place would have to remove the folder first, and that
    // must not happen.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(SettingsStoreTest, ASymbolicLinkIsFollowedAndKept) {
    const QString target = path(QStringLiteral("dotfiles/sitback.conf"));
    writeFile(target, "[General]\njudge=skin\n");
    // The target lies in another folder, so the one that will hold the link has to be made
    // separately.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_TRUE(QFile::link(target, path()));

    const SettingsStore store(path());
    EXPECT_EQ(store.judge().kind, common::JudgeKind::Skin);
    // Saving by renaming a new file over the path would turn the link into a plain file and leave
    // the target old. The checks below rule out both.
    EXPECT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4)), QString());
    EXPECT_TRUE(QFileInfo(path()).isSymLink()) << "the link stays a link";
    // Sizes are written with two decimals, so 83.4 appears as 83.40.
    EXPECT_TRUE(readFile(target).contains("eyeDistance=83.40"));
    EXPECT_EQ(SettingsStore(target).judge().kind, common::JudgeKind::Skin);
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsToldAndLeftAlone) {
    writeFile(path(), "[General]\njudge=face\n");
    // An empty set of permissions shuts out the owner too, but not root, hence the child process
    // for the reading.
    QFile::setPermissions(path(), QFileDevice::Permissions());
    const std::string out = RunUnprivileged([&] {
        const SettingsStore store(path());
        // The child can return only one text, so the problems of reading and of saving are joined
        // with a bar and searched together.
        return words(store.judge().problem).toStdString() + "|" +
               words(store.storeJudge(common::JudgeKind::Skin)).toStdString();
    });
    EXPECT_NE(out.find("cannot be read"), std::string::npos) << out;
    // The system's words, in English whatever the language.
    EXPECT_NE(out.find("(Permission denied)"), std::string::npos) << out;
    EXPECT_NE(out.find("left as it is"), std::string::npos) << out;
    // The owner needs the right to read back before the content can be compared when the tests do
    // not run as root.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readFile(path()), "[General]\njudge=face\n");
}

// The program speaks Korean in its windows through Qt's Korean catalogue,
// which translates QFile's error texts too: standard error still gets the
// system's English words.
TEST_F(SettingsStoreTest, AnUnreadableFileIsToldInEnglishUnderQtsKoreanCatalogue) {
    writeFile(path(), "[General]\njudge=face\n");
    QFile::setPermissions(path(), QFileDevice::Permissions());
    const std::string out = RunUnprivileged([&] {
        int argc = 1;
        char name[] = "settings_tests";
        char* argv[] = {name, nullptr};
        // The application object is made in the child, so its translations end with that process
        // and do not reach other tests. It keeps references to argc and argv, which therefore live
        // beside it.
        QCoreApplication app(argc, argv);
        // A skip raised in the child would not reach the test runner, so a fixed text is sent back
        // and the parent does the skipping.
        if (!startup::installQtKoreanTranslations(app)) return std::string("no Korean catalogue");
        return words(SettingsStore(path()).judge().problem).toStdString();
    });
    // Put back before the skip below, which leaves the test early.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out == "no Korean catalogue") GTEST_SKIP() << "Qt's Korean translations are not installed";
    EXPECT_NE(out.find("cannot be read (Permission denied)"), std::string::npos) << out;
    // The range is the block of ready-made Hangul syllables in Unicode, so a single translated
    // word in the message is enough to fail.
    EXPECT_FALSE(QString::fromStdString(out).contains(
        QRegularExpression(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"))))
        << out;
}

TEST_F(SettingsStoreTest, AFailedWriteSaysSoAndKeepsTheStoredCalibration) {
    const SettingsStore store(path());
    ASSERT_EQ(words(store.storeCalibration(kCamera, kVga, 83.4)), QString());
    const QByteArray before = readFile(path());
    // Folder and file readable by everyone, writable by nobody but root.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Without write permission on the folder, no lock or new file can be made in it and nothing
    // can be renamed there; making only the settings file read-only would still allow that. The
    // execute bits stay, as they are needed to reach the file at all.
    QFile::setPermissions(QFileInfo(path()).absolutePath(), readOnly);
    QFile::setPermissions(path(),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const std::string out = RunUnprivileged([&] {
        const SettingsStore unprivileged(path());
        const SettingsStore::Calibration stored = unprivileged.calibration(kCamera, kVga);
        // std::to_string gives 83.400000, which the search for 83.4 below finds. Reading must
        // still work where writing does not.
        return std::to_string(stored.eyeDistance.value_or(0)) +
               words(stored.problem).toStdString() + "|" +
               words(unprivileged.storeCalibration(kCamera, kVga, 70.0)).toStdString();
    });
    EXPECT_NE(out.find("83.4"), std::string::npos) << out;
    EXPECT_NE(out.find("cannot be written"), std::string::npos) << out;
    EXPECT_EQ(readFile(path()), before);
    EXPECT_DOUBLE_EQ(store.calibration(kCamera, kVga).eyeDistance.value_or(0), 83.4);
    // The owner gets write permission back so that the temporary folder can be emptied when the
    // test ends, which a user other than root could not do otherwise.
    QFile::setPermissions(QFileInfo(path()).absolutePath(), readOnly | QFileDevice::WriteOwner);
}

}  // namespace
}  // namespace settings
