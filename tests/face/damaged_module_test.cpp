// A damaged face module: a file cut short is refused with a message before
// the dynamic linker maps it, and a load that killed its process is told
// once at the next start instead of being tried again.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "face/face_module_loader.h"
#include "face/module_file_check.h"
#include "face/module_load_mark.h"

namespace face {
namespace {

const QString kBuiltModule =
    QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR "/") + QLatin1String(kModuleFileName);

struct HelperRun {
    bool exitedNormally = false;
    int exitCode = -1;
    QString output;
};

// The worker's load of the module in `moduleDir`, in a process of its own.
HelperRun loadInHelper(const QString& moduleDir, const QString& markFolder,
                       const QStringList& extra = {}) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(MODULE_LOAD_HELPER), QStringList{moduleDir, markFolder} + extra);
    EXPECT_TRUE(helper.waitForFinished(-1)) << helper.errorString().toStdString();
    return {helper.exitStatus() == QProcess::NormalExit, helper.exitCode(),
            QString::fromUtf8(helper.readAllStandardOutput()).trimmed()};
}

// The built module's first `size` bytes, as sitback-face.so in `dir`.
void writeCutModule(const QString& dir, qint64 size) {
    QFile whole(kBuiltModule);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(QDir(dir).filePath(QLatin1String(kModuleFileName)));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(whole.read(size));
}

TEST(DamagedModule, TheWholeModulePassesTheCheck) {
    EXPECT_EQ(moduleFileProblem(kBuiltModule).toStdString(), "");
}

TEST(DamagedModule, AFileCutShortIsRefusedWithAMessageNeverASignal) {
    const qint64 whole = QFileInfo(kBuiltModule).size();
    ASSERT_GT(whole, 300000);
    // From a cut inside the first page to one just short of the end.
    for (const qint64 size :
         {qint64{64}, qint64{4096}, qint64{20000}, qint64{100000}, qint64{300000}, whole - 1}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writeCutModule(dir.path(), size);
        EXPECT_NE(moduleFileProblem(QDir(dir.path()).filePath(QLatin1String(kModuleFileName))),
                  QString());

        const HelperRun run = loadInHelper(dir.path(), dir.filePath(QStringLiteral("state")));
        ASSERT_TRUE(run.exitedNormally) << "the load ended the process by a signal";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("failed: the face judge module ")))
            << run.output.toStdString();
        EXPECT_TRUE(
            run.output.contains(QStringLiteral("reinstall the Debian package sitback-face")))
            << run.output.toStdString();
    }
}

TEST(DamagedModule, NotAnElfFileIsRefused) {
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("not-elf.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(8192, 'x'));
    text.close();
    EXPECT_TRUE(moduleFileProblem(text.fileName()).contains(QStringLiteral("no ELF")));
}

// The start that dies inside the load leaves its mark; the next start does
// not load, says why, and the one after loads again.
TEST(DamagedModule, ALoadThatNeverCameBackIsToldOnceAtTheNextStart) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString marks = state.filePath(QStringLiteral("sitback"));

    const HelperRun died = loadInHelper(QStringLiteral(DYING_MODULE_DIR), marks);
    ASSERT_TRUE(died.exitedNormally);
    ASSERT_EQ(died.exitCode, 77) << "the dying module did not die while loading";

    const HelperRun next = loadInHelper(QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR), marks);
    ASSERT_TRUE(next.exitedNormally);
    EXPECT_TRUE(next.output.startsWith(QStringLiteral(
        "failed: the last start of sitback ended while loading the face judge module")))
        << next.output.toStdString();

    // Told once: the module loads again (and the worker goes on to the
    // model, which the helper leaves out).
    const HelperRun after = loadInHelper(QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR), marks);
    ASSERT_TRUE(after.exitedNormally);
    EXPECT_TRUE(after.output.contains(QStringLiteral("libdlib-data")))
        << after.output.toStdString();
    EXPECT_TRUE(QDir(marks).isEmpty());
}

// A module damaged in one of its parts, started twice in a row as the
// program would be (given a picture to detect on): the first start may die
// (a crash in the module's code), the second never does; it says why it
// leaves the face judge off. Before, a crash in creating or detecting came
// back at every start, a detection that hung was never told, and a module
// that hung while loading held the program for good.
struct FaultCase {
    const char* fault;      // the folder under FAULTY_MODULES_DIR
    bool probe;             // loaded first in a process of its own
    bool firstDies;         // by a signal
    const char* firstSays;  // else: the start of what it prints
    const char* secondSays;
};

class FaultyModule : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultyModule, NeverCrashesTwoStartsInARow) {
    const FaultCase& given = GetParam();
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const QString marks = state.filePath(QStringLiteral("sitback"));
    const QString dir = QStringLiteral(FAULTY_MODULES_DIR "/") + QLatin1String(given.fault);
    QStringList extra{QStringLiteral("detect")};
    if (given.probe) extra << QStringLiteral("probe");

    const HelperRun first = loadInHelper(dir, marks, extra);
    if (given.firstDies) {
        EXPECT_FALSE(first.exitedNormally) << first.output.toStdString();
    } else {
        ASSERT_TRUE(first.exitedNormally);
        EXPECT_TRUE(first.output.startsWith(QLatin1String(given.firstSays)))
            << first.output.toStdString();
    }
    const HelperRun second = loadInHelper(dir, marks, extra);
    ASSERT_TRUE(second.exitedNormally) << "the second start died too";
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.output.startsWith(QLatin1String(given.secondSays)))
        << second.output.toStdString();
}

const char* const kLastStart = "failed: the last start of sitback ended while loading";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyModule,
    testing::Values(FaultCase{"crash_create", false, true, "", kLastStart},
                    FaultCase{"crash_detect", false, true, "", kLastStart},
                    FaultCase{"hang_detect", false, false,
                              "failed: the face judge module does not answer", kLastStart},
                    // Loaded first in a process of its own: the start
                    // never hangs, and says so each time.
                    FaultCase{"hang_load", true, false,
                              "failed: the face judge module cannot be loaded (its test load did "
                              "not finish",
                              "failed: the face judge module cannot be loaded (its test load did "
                              "not finish"},
                    FaultCase{"crash_create", true, true, "", kLastStart},
                    // Slow to load (twice): not loaded into the program.
                    FaultCase{"slow_load", true, false,
                              "failed: the face judge module cannot be loaded (it takes",
                              "failed: the face judge module cannot be loaded (it takes"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        return std::string(info.param.fault) + (info.param.probe ? "_probed" : "");
    });

// A module that dies while loading, loaded first in a process of its own:
// no start dies of it.
TEST(DamagedModule, AProbedLoadThatDiesTakesNoStartWithIt) {
    QTemporaryDir state;
    const QString marks = state.filePath(QStringLiteral("sitback"));
    for (int start = 0; start < 2; ++start) {
        const HelperRun run =
            loadInHelper(QStringLiteral(DYING_MODULE_DIR), marks, {QStringLiteral("probe")});
        ASSERT_TRUE(run.exitedNormally);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.startsWith(QStringLiteral(
            "failed: the face judge module cannot be loaded (its test load ended with code 77)")))
            << run.output.toStdString();
    }
}

// An old mark that cannot be removed (a read-only state folder) is told
// with the folder to mend, not as a damaged install.
TEST(DamagedModule, AMarkThatCannotBeRemovedNamesItsFolder) {
    QTemporaryDir state;
    const QString marks = state.filePath(QStringLiteral("sitback"));
    ASSERT_TRUE(QDir().mkpath(marks));
    // Root removes files from folders it may not write: a file system of
    // our own made read-only instead, where one may be mounted.
    const QByteArray mountPoint = QFile::encodeName(marks);
    const bool mounted =
        ::geteuid() == 0 && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") == 0;
    if (::geteuid() == 0 && !mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    {
        QFile mark(QDir(marks).filePath(QStringLiteral("face-module-load-999999999-0")));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    }
    if (mounted) {
        ASSERT_EQ(
            ::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"),
            0);
    } else {
        ASSERT_TRUE(QFile::setPermissions(marks, QFile::ReadOwner | QFile::ExeOwner));
    }
    const HelperRun run = loadInHelper(QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR), marks);
    if (mounted) {
        ::umount2(mountPoint.constData(), MNT_DETACH);
    } else {
        QFile::setPermissions(marks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(run.exitedNormally);
    EXPECT_TRUE(run.output.contains(QStringLiteral("make the folder ") + marks + " writable"))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("reinstall"))) << run.output.toStdString();
}

// A mark of a process still running (another start loading right now) is
// no load that died.
TEST(DamagedModule, TheMarkOfARunningLoadIsLeftAlone) {
    QTemporaryDir state;
    const QString marks = state.filePath(QStringLiteral("sitback"));
    {
        const ModuleLoadMark mark(marks);
        EXPECT_EQ(QDir(marks).entryList(QDir::Files).size(), 1);
        EXPECT_FALSE(takeUnfinishedLoad(marks).found);
        EXPECT_EQ(QDir(marks).entryList(QDir::Files).size(), 1);
    }
    EXPECT_TRUE(QDir(marks).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(takeUnfinishedLoad(marks).found);
}

}  // namespace
}  // namespace face
