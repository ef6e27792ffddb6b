// A damaged face module: a file cut short is refused with a message before
// the dynamic linker maps it, and a load that killed its process is told
// once at the next start instead of being tried again.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/wait.h>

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
HelperRun loadInHelper(const QString& moduleDir, const QString& markFolder) {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(MODULE_LOAD_HELPER), {moduleDir, markFolder});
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

// A mark of a process still running (another start loading right now) is
// no load that died.
TEST(DamagedModule, TheMarkOfARunningLoadIsLeftAlone) {
    QTemporaryDir state;
    const QString marks = state.filePath(QStringLiteral("sitback"));
    {
        const ModuleLoadMark mark(marks);
        EXPECT_EQ(QDir(marks).entryList(QDir::Files).size(), 1);
        EXPECT_FALSE(takeUnfinishedLoad(marks));
        EXPECT_EQ(QDir(marks).entryList(QDir::Files).size(), 1);
    }
    EXPECT_TRUE(QDir(marks).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(takeUnfinishedLoad(marks));
}

}  // namespace
}  // namespace face
