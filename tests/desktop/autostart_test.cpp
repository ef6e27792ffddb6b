// Start at login: the entry written into and removed from a temporary
// XDG_CONFIG_HOME, checked with desktop-file-validate; whatever else stands
// in the entry's place; and the real program run from a folder whose name
// needs quoting, from a build folder, and with names that are not UTF-8.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/known_folder.h"
#include "support/scoped_variable.h"

namespace {

// Checks start at login on three levels: tables for the quoting and directory rules, setAutostart
// against real files in a temporary folder, and the built program run as a child process. The
// in-process tests point XDG_CONFIG_HOME at the scratch folder, since the code under test reads it
// from the environment, while the child gets an environment of its own. What was written is then
// read back as text, looked up by key and given to the validator. Expected paths are built here by
// hand, so a wrong path from the code under test shows up as a difference.
const QString kEntryName = QStringLiteral(SITBACK_APP_ID ".desktop");

// Gives an empty string for a file that is missing or cannot be opened, so a test that expects
// particular text fails on its comparison. Opening follows a symbolic link, and bytes that are not
// UTF-8 come back as replacement characters.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The ASSERT leaves only this helper: the failure is recorded, but the calling test goes on. The
// text reaches the disk when `file` is closed at the end of the scope, so a readText straight
// after sees all of it.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

// The value of `key` in the entry, or nothing.
std::optional<QString> valueOf(const QString& entry, const QString& key) {
    // The first matching line wins, whichever group it stands in. The key must start the line and
    // be followed at once by '=', so asking for Exec does not pick up TryExec. For
    // "Exec=/usr/bin/sitback --in-tray" the key has 4 characters and the value starts at index 5.
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return std::nullopt;
}

// The exit code stays -1 unless the process ended normally, so a crash or a timeout can pass
// neither for success (0) nor for the program's own failure (1).
struct ProcessResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

ProcessResult run(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    // False both when the program could not be started and when it runs for more than a minute.
    // The kill and the second wait see that no child is left running when `process` is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.standardError = QStringLiteral("did not finish: ") + process.errorString();
        return result;
    }
    // After a crash QProcess's exit code means nothing, so -1 replaces it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// desktop-file-validate's verdict: empty when the entry is valid.
std::string validationProblems(const QString& path) {
    // Both conditions count: a remark printed on standard output is a problem even with exit code
    // 0. The returned text then holds the exit code and both outputs, so a failed comparison with
    // "" shows what the validator said.
    const ProcessResult result =
        run(QStringLiteral(DESKTOP_FILE_VALIDATE), {QStringLiteral("--no-hints"), path});
    if (result.exitCode == 0 && result.standardOutput.trimmed().isEmpty()) return {};
    return "exit " + std::to_string(result.exitCode) + ": " +
           (result.standardOutput + result.standardError).toStdString();
}

// -- Quoting for the Exec key ------------------------------------------------

struct QuotingCase {
    const char* name;
    const char* argument;
    const char* written;  // as it stands in the file
};

// GoogleTest finds PrintTo by the argument's type and uses it to show the parameter. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const QuotingCase& c, std::ostream* out) { *out << c.name; }

class ExecQuoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(ExecQuoting, FollowsTheDesktopEntryRules) {
    const QuotingCase& c = GetParam();
    // Compared as std::string, which GoogleTest prints as readable text when the two differ.
    EXPECT_EQ(desktop::desktopExecArgument(QString::fromUtf8(c.argument)).toStdString(), c.written);
}

// Two layers of escaping meet here. Inside the quotes a backslash goes before a double quote,
// backtick, dollar or backslash; then the file's own string rule doubles each backslash. So a$b
// becomes a\$b and is written a\\$b, which takes four backslashes in this C++ literal. A single
// backslash becomes two, then four, so eight in the literal. A percent sign is doubled without
// calling for quotes, a tab is written as \t inside quotes, and an empty argument needs quotes to
// exist at all.
const QuotingCase kQuotingCases[] = {
    {"Plain", "/usr/bin/sitback", "/usr/bin/sitback"},
    {"Space", "/opt/my apps/sitback", "\"/opt/my apps/sitback\""},
    {"DollarEscapedTwice", "/opt/a$b/sitback", "\"/opt/a\\\\$b/sitback\""},
    {"BackslashFourTimes", "/opt/a\\b/sitback", "\"/opt/a\\\\\\\\b/sitback\""},
    {"DoubleQuote", "/opt/\"q\"/sitback", "\"/opt/\\\\\"q\\\\\"/sitback\""},
    {"Backtick", "/opt/`x`/sitback", "\"/opt/\\\\`x\\\\`/sitback\""},
    {"SingleQuoteNeedsOnlyQuoting", "/home/o'neil/sitback", "\"/home/o'neil/sitback\""},
    {"PercentDoubledUnquoted", "/opt/100%/sitback", "/opt/100%%/sitback"},
    {"PercentDoubledQuoted", "/opt/100% sure/sitback", "\"/opt/100%% sure/sitback\""},
    {"TabEscaped", "/opt/a\tb/sitback", "\"/opt/a\\tb/sitback\""},
    {"OtherReserved", "/opt/a;b&c|d<e>f~g*h?i#j(k)/sitback",
     "\"/opt/a;b&c|d<e>f~g*h?i#j(k)/sitback\""},
    {"Korean", "/home/사용자/sitback", "/home/사용자/sitback"},
    {"Empty", "", "\"\""},
};

INSTANTIATE_TEST_SUITE_P(Table, ExecQuoting, ::testing::ValuesIn(kQuotingCases),
                         [](const ::testing::TestParamInfo<QuotingCase>& info) {
                             // The name becomes the last part of the test's name, so within a
                             // table it must be unique and made of ASCII letters, digits or
                             // underscores.
                             return info.param.name;
                         });

// -- Where the entry lives -----------------------------------------------------

struct DirectoryCase {
    const char* name;
    // nullopt means the variable is not set at all, which is a different case from set but empty;
    // the table has a row for each.
    std::optional<QByteArray> configHome;
    std::optional<QByteArray> home;
    // An empty string here means that no directory can be worked out.
    const char* directory;
};

void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

class AutostartDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(AutostartDirectory, FollowsTheBaseDirectoryRules) {
    const DirectoryCase& c = GetParam();
    // Both variables are set or removed for every row, so the result does not depend on the
    // environment the tests were started in.
    const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);
    const ScopedVariable home("HOME", c.home);
    EXPECT_EQ(desktop::autostartDirectory().toStdString(), c.directory);
    const std::string path = desktop::autostartEntryPath().toStdString();
    // Without a directory the entry path must be empty too, not a bare "/" and file name that
    // would point into the root folder.
    if (*c.directory == '\0') {
        EXPECT_EQ(path, "");
    } else {
        EXPECT_EQ(path, std::string(c.directory) + "/" SITBACK_APP_ID ".desktop");
    }
}

// An empty or relative XDG_CONFIG_HOME counts as unset and falls back to .config under HOME: "cfg"
// with /home/u gives /home/u/.config/autostart. A relative HOME is no help either, so the last row
// ends with no directory. The trailing slash row guards against a doubled slash in the path.
const DirectoryCase kDirectoryCases[] = {
    {"ConfigHome", "/tmp/cfg", "/home/u", "/tmp/cfg/autostart"},
    {"ConfigHomeTrailingSlash", "/tmp/cfg/", "/home/u", "/tmp/cfg/autostart"},
    {"ConfigHomeUnset", std::nullopt, "/home/u", "/home/u/.config/autostart"},
    {"ConfigHomeEmpty", "", "/home/u", "/home/u/.config/autostart"},
    {"ConfigHomeRelativeIsIgnored", "cfg", "/home/u", "/home/u/.config/autostart"},
    {"NeitherSet", std::nullopt, std::nullopt, ""},
    {"OnlyARelativeHome", std::nullopt, "home", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, AutostartDirectory, ::testing::ValuesIn(kDirectoryCases),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) {
                             return info.param.name;
                         });

// -- Writing and removing ------------------------------------------------------

class Autostart : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // temporary folder.
    void SetUp() override { ASSERT_TRUE(config.isValid()); }

    // Put together from the folder itself and not asked of desktop::autostartEntryPath(), so the
    // tests can check that function against it.
    QString entryPath() const { return config.path() + QStringLiteral("/autostart/") + kEntryName; }

    // Must stay declared above configHome: members are initialised in declaration order, and
    // configHome takes its value from this folder's path.
    QTemporaryDir config;
    const ScopedVariable configHome{"XDG_CONFIG_HOME", config.path().toUtf8()};
};

TEST_F(Autostart, OnWritesAValidEntryThatRunsTheProgramInTheTray) {
    const QString program = QStringLiteral("/opt/sit back/bin/sitback");
    const desktop::AutostartResult result = desktop::setAutostart(true, program);

    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message.toStdString(),
              "start at login on: wrote " + entryPath().toStdString());
    EXPECT_EQ(desktop::autostartEntryPath(), entryPath());
    const QString entry = readText(entryPath());
    // The path with its space is quoted as one argument, and --in-tray stands outside the quotes
    // as a second one.
    EXPECT_EQ(valueOf(entry, QStringLiteral("Exec")),
              QStringLiteral("\"/opt/sit back/bin/sitback\" --in-tray"));
    // TryExec holds a plain path and not a command line, so the same path appears here without
    // quotes.
    EXPECT_EQ(valueOf(entry, QStringLiteral("TryExec")), program);
    EXPECT_EQ(valueOf(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(valueOf(entry, QStringLiteral("Icon")), QStringLiteral(SITBACK_APP_ID));
    EXPECT_EQ(validationProblems(entryPath()), "");
    EXPECT_TRUE(desktop::autostartEnabled());
}

TEST_F(Autostart, EntriesForAwkwardPathsAreValid) {
    // None of these programs exists, which also shows that turning it on does not need the file to
    // be there. Each pass replaces the entry left by the one before, and the validator judges each
    // result by itself.
    for (const char* program : {"/opt/a$b \"c\" `d` \\e/sitback", "/opt/100% 'sure'/sitback",
                                "/home/사용자/프로그램/sitback", "/opt/a\tb/sitback"}) {
        const desktop::AutostartResult result =
            desktop::setAutostart(true, QString::fromUtf8(program));
        ASSERT_TRUE(result.ok) << result.message.toStdString();
        EXPECT_EQ(validationProblems(entryPath()), "") << program;
    }
}

TEST_F(Autostart, OnTwiceLeavesOneUnchangedEntry) {
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback")).ok);
    const QString first = readText(entryPath());
    const desktop::AutostartResult again =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_TRUE(again.ok);
    // The second call succeeds but says so in other words, so a caller can tell "already on" from
    // "wrote".
    EXPECT_EQ(again.message.toStdString(),
              "start at login was already on: " + entryPath().toStdString());
    EXPECT_EQ(readText(entryPath()), first);
    // Exactly one file in the folder: neither a second entry nor a temporary file stays behind.
    EXPECT_EQ(QDir(config.path() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);
}

TEST_F(Autostart, OnReplacesAnEntryForAnotherPathOrSwitchedOff) {
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/old/place/sitback")).ok);
    // Appending is enough to switch the entry off, because the written text ends inside its own
    // group; the check below confirms that the line is seen.
    writeText(entryPath(), readText(entryPath()) + QStringLiteral("Hidden=true\n"));
    EXPECT_FALSE(desktop::autostartEnabled());

    const desktop::AutostartResult result =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(valueOf(readText(entryPath()), QStringLiteral("Exec")),
              QStringLiteral("/usr/bin/sitback --in-tray"));
    // The entry is written anew and not patched line by line. A Hidden=true that survived would
    // leave start at login off although the call reported success.
    EXPECT_FALSE(valueOf(readText(entryPath()), QStringLiteral("Hidden")).has_value());
    EXPECT_TRUE(desktop::autostartEnabled());
}

TEST_F(Autostart, OffRemovesTheEntryAndTwiceIsFine) {
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback")).ok);
    const desktop::AutostartResult off =
        desktop::setAutostart(false, QStringLiteral("/usr/bin/sitback"));
    EXPECT_TRUE(off.ok);
    EXPECT_EQ(off.message.toStdString(),
              "start at login off: removed " + entryPath().toStdString());
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(desktop::autostartEnabled());

    // Nothing to remove is a success and not an error, with a message of its own that names the
    // path looked at.
    const desktop::AutostartResult again =
        desktop::setAutostart(false, QStringLiteral("/usr/bin/sitback"));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.message.toStdString(),
              "start at login was already off: there is no " + entryPath().toStdString());
}

TEST_F(Autostart, OnCreatesMissingFolders) {
    // Covers the fixture's value for this test only. Being a local, it is destroyed before the
    // fixture's member, so the two are undone in reverse order. entryPath() still names the
    // fixture's folder, hence the path written out below.
    const ScopedVariable deeper("XDG_CONFIG_HOME",
                                (config.path() + QStringLiteral("/not/yet/there")).toUtf8());
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback")).ok);
    EXPECT_TRUE(QFileInfo::exists(config.path() + QStringLiteral("/not/yet/there/autostart/") +
                                  kEntryName));
}

struct SwitchCase {
    const char* name;
    // Put after the entry as written, so these lines belong to its main group unless they open
    // another group first.
    const char* extraLines;
    bool enabled;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

// Takes the parameter through WithParamInterface because Autostart already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class AutostartSwitch : public Autostart, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AutostartSwitch, EnabledUnlessSwitchedOffInTheEntryGroup) {
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback")).ok);
    writeText(entryPath(), readText(entryPath()) + QString::fromUtf8(GetParam().extraLines));
    EXPECT_EQ(desktop::autostartEnabled(), GetParam().enabled);
}

// Either key can switch the entry off, with or without spaces around the '='. Hidden=false leaves
// it on, and the last row shows that the same key under another group's header has no say.
const SwitchCase kSwitchCases[] = {
    {"AsWritten", "", true},
    {"Hidden", "Hidden=true\n", false},
    {"HiddenFalse", "Hidden=false\n", true},
    {"GnomeDisabled", "X-GNOME-Autostart-enabled=false\n", false},
    {"GnomeDisabledWithSpaces", "X-GNOME-Autostart-enabled = false\n", false},
    {"HiddenInAnotherGroup", "\n[Desktop Action x]\nHidden=true\n", true},
};

INSTANTIATE_TEST_SUITE_P(Table, AutostartSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             return info.param.name;
                         });

TEST_F(Autostart, NotEnabledWithoutAnEntry) { EXPECT_FALSE(desktop::autostartEnabled()); }

TEST_F(Autostart, OnFailsClearlyWhenTheFolderCannotBeMade) {
    // A file where the folder should be makes creating it fail for every user, root included,
    // which taking away write permission would not.
    writeText(config.path() + QStringLiteral("/autostart"), QStringLiteral("a file, not a folder"));
    const desktop::AutostartResult result =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_FALSE(result.ok);
    // rfind with position 0 can match only at the very start, so this reads "starts with". The
    // text after the last colon is left unchecked, since it is the reason for the failure and not
    // fixed wording.
    EXPECT_EQ(result.message.toStdString().rfind(
                  "cannot turn start at login on: cannot create the folder " +
                      config.path().toStdString() + "/autostart: ",
                  0),
              0U)
        << result.message.toStdString();
    EXPECT_FALSE(desktop::autostartEnabled());
}

TEST_F(Autostart, OffFailsClearlyWhenTheEntryCannotBeRemoved) {
    // A folder in the entry's place cannot be removed as a file.
    ASSERT_TRUE(QDir().mkpath(entryPath() + QStringLiteral("/inside")));
    const desktop::AutostartResult result =
        desktop::setAutostart(false, QStringLiteral("/usr/bin/sitback"));
    EXPECT_FALSE(result.ok);
    // Again a "starts with" check: the message has to name the action that failed and the path in
    // the way, and whatever follows is open.
    EXPECT_EQ(result.message.toStdString().rfind(
                  "cannot turn start at login off: cannot remove " + entryPath().toStdString(), 0),
              0U)
        << result.message.toStdString();
}

TEST_F(Autostart, OnRefusesAPathItCannotWrite) {
    // An empty path, a name without a folder, and a path with a control character. The z after
    // \x01 ends the hex escape, as it is no hex digit; a letter from a to f would have become part
    // of it.
    for (const QString& program :
         {QString(), QStringLiteral("sitback"), QStringLiteral("/opt/a\x01z/sitback")}) {
        const desktop::AutostartResult result = desktop::setAutostart(true, program);
        EXPECT_FALSE(result.ok) << program.toStdString();
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("cannot turn start at login on: ")))
            << result.message.toStdString();
        // A refusal leaves nothing behind: the path is turned down before an entry exists.
        EXPECT_FALSE(QFileInfo::exists(entryPath()));
    }
}

TEST_F(Autostart, FailsWithoutAnyConfigurationFolder) {
    // The fixture has set XDG_CONFIG_HOME, so it has to be removed again, and HOME with it, or the
    // fallback to .config would still find a place.
    const ScopedVariable noConfigHome("XDG_CONFIG_HOME", std::nullopt);
    const ScopedVariable noHome("HOME", std::nullopt);
    const desktop::AutostartResult result =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.indexOf(QStringLiteral("XDG_CONFIG_HOME")), -1)
        << result.message.toStdString();
}

TEST_F(Autostart, OnWritesTheOptionsBeforeInTray) {
    // Uses the overload that takes a whole command instead of a bare path. The empty braces leave
    // the remaining members unset, so the command carries neither a note nor a problem.
    const desktop::LoginCommand command{
        QStringLiteral("/usr/bin/sitback"),
        {QStringLiteral("--camera"), QStringLiteral("1"), QStringLiteral("--shared")},
        {},
        {}};
    // Needs no desktop:: in front, because the type of `command` leads the compiler to that
    // namespace. The calls that pass only a QString have to name it.
    ASSERT_TRUE(setAutostart(true, command).ok);
    EXPECT_EQ(valueOf(readText(entryPath()), QStringLiteral("Exec")),
              QStringLiteral("/usr/bin/sitback --camera 1 --shared --in-tray"));
    EXPECT_EQ(validationProblems(entryPath()), "");
}

// A link in the entry's place is never written through: the file it points
// to stays as it was, and turning start at login off removes the link only.
TEST_F(Autostart, ALinkInTheEntrysPlaceIsNotFollowed) {
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/autostart")));
    const QString precious = config.path() + QStringLiteral("/precious.txt");
    writeText(precious, QStringLiteral("a file of the user's own\n"));
    // The first argument is the file pointed to, the second the link that is made. The link's
    // folder must exist already, hence the mkpath above.
    ASSERT_TRUE(QFile::link(precious, entryPath()));

    const desktop::AutostartResult on =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_FALSE(on.ok);
    EXPECT_EQ(on.message.toStdString(),
              "cannot turn start at login on: " + entryPath().toStdString() +
                  " is a symbolic link: sitback writes no entry through "
                  "it; remove it and try again");
    EXPECT_EQ(readText(precious), QStringLiteral("a file of the user's own\n"));
    // The link leads to a readable file, yet it does not count as an entry.
    EXPECT_FALSE(desktop::autostartEnabled());

    EXPECT_TRUE(desktop::setAutostart(false, QStringLiteral("/usr/bin/sitback")).ok);
    // Looks at the name itself. QFileInfo::exists would follow the link and so answer for the file
    // behind it.
    EXPECT_FALSE(QFileInfo(entryPath()).isSymLink());
    EXPECT_EQ(readText(precious), QStringLiteral("a file of the user's own\n"));
}

// A named pipe or a device in the entry's place: a clear error at once,
// never a wait on the pipe or a read without end.
struct OddEntryCase {
    const char* name;
    const char* kind;  // as the message says it
};

void PrintTo(const OddEntryCase& c, std::ostream* out) { *out << c.name; }

class AutostartOddEntry : public Autostart, public ::testing::WithParamInterface<OddEntryCase> {};

TEST_P(AutostartOddEntry, FailsClearlyWithoutWaitingOrReading) {
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/autostart")));
    // The system calls below take bytes, and encodeName gives the same bytes that Qt uses for this
    // path.
    const QByteArray entry = QFile::encodeName(entryPath());
    // The row's name picks what is put in place, and any name other than NamedPipe gets the link.
    // A new kind of entry in the table needs a branch here as well.
    if (std::string(GetParam().name) == "NamedPipe") {
        // Nothing ever opens the other end of this pipe, so a plain blocking open for reading
        // would hang the test for good.
        ASSERT_EQ(::mkfifo(entry.constData(), 0600), 0);
    } else {
        // Reading /dev/zero never reaches an end, so code that followed the link and read the
        // whole file would not return.
        ASSERT_EQ(::symlink("/dev/zero", entry.constData()), 0);
    }
    // Asked first, since this is the call that would read an ordinary entry; on then has to
    // refuse, and off has to remove the thing without opening it.
    EXPECT_FALSE(desktop::autostartEnabled());
    const desktop::AutostartResult on =
        desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback"));
    EXPECT_FALSE(on.ok);
    EXPECT_NE(on.message.indexOf(QStringLiteral(" is ") + QLatin1String(GetParam().kind)), -1)
        << on.message.toStdString();
    EXPECT_TRUE(desktop::setAutostart(false, QStringLiteral("/usr/bin/sitback")).ok);
    struct stat info = {};
    // lstat does not follow links, so a non-zero result means that the name itself is gone,
    // whether it was the pipe or the link.
    EXPECT_NE(::lstat(entry.constData(), &info), 0);
}

const OddEntryCase kOddEntryCases[] = {
    {"NamedPipe", "a named pipe"},
    {"LinkToDevZero", "a symbolic link"},
};

INSTANTIATE_TEST_SUITE_P(Table, AutostartOddEntry, ::testing::ValuesIn(kOddEntryCases),
                         [](const ::testing::TestParamInfo<OddEntryCase>& info) {
                             return info.param.name;
                         });

// A file of ours too long to be an entry is not read as one, and on
// replaces it whole.
TEST_F(Autostart, AnEndlessFileIsNotAnEntry) {
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/autostart")));
    // A proper group header of 16 characters followed by one comment line of 200000: the start
    // looks like an entry, and only the length tells against it.
    writeText(entryPath(), QStringLiteral("[Desktop Entry]\n") + QString(200000, QLatin1Char('#')));
    EXPECT_FALSE(desktop::autostartEnabled());
    ASSERT_TRUE(desktop::setAutostart(true, QStringLiteral("/usr/bin/sitback")).ok);
    // The file must equal the complete text of a fresh entry, so any leftover of the long one
    // would show.
    EXPECT_EQ(readText(entryPath()),
              desktop::autostartEntryText(QStringLiteral("/usr/bin/sitback")));
}

TEST_F(Autostart, AConfigurationFolderThatIsNotUtf8IsRefused) {
    // The byte 0xff occurs in no UTF-8 text, so this folder name cannot be turned into a QString
    // and back unchanged.
    const ScopedVariable odd("XDG_CONFIG_HOME", config.path().toUtf8() + "/cfg-\xff");
    // Turning it off is refused as well: with an unreadable folder name, "there is no entry" could
    // not be said truthfully.
    for (const bool on : {true, false}) {
        const desktop::AutostartResult result =
            desktop::setAutostart(on, QStringLiteral("/usr/bin/sitback"));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.indexOf(QStringLiteral("XDG_CONFIG_HOME")), -1)
            << result.message.toStdString();
        EXPECT_NE(result.message.indexOf(QStringLiteral("not UTF-8")), -1)
            << result.message.toStdString();
    }
    EXPECT_FALSE(desktop::autostartEnabled());
    // Still empty, so no folder was made under the odd name or under a changed spelling of it.
    EXPECT_TRUE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// -- Which program the entry starts --------------------------------------------

class LoginCommandTest : public ::testing::Test {
protected:
    // The CMakeCache.txt in build is what marks a build folder for these tests; it is empty, so
    // its presence alone counts. Programs are placed both in build and in build/src, so the mark
    // must also be found from a folder below it.
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/build/src")));
        writeText(scratch.path() + QStringLiteral("/build/CMakeCache.txt"), QString());
    }

    // An executable file named sitback in `folder` (made when missing).
    QString program(const QString& folder) {
        const QString path =
            scratch.path() + QLatin1Char('/') + folder + QStringLiteral("/sitback");
        QDir().mkpath(QFileInfo(path).path());
        writeText(path, QStringLiteral("#!/bin/sh\n"));
        // The search along PATH is for a program that can be run, and a freshly written file lacks
        // the execute permission.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    KnownCharactersDir scratch;
    const QStringList options{QStringLiteral("--camera"), QStringLiteral("1")};
};

TEST_F(LoginCommandTest, AnInstalledProgramStartsItself) {
    const QString running = program(QStringLiteral("opt/bin"));
    // The third argument is the search path and the last the install location. Both are empty
    // here: a program outside a build folder is its own answer, and there is nothing to note.
    const desktop::LoginCommand command =
        desktop::loginCommandFor(running.toUtf8(), options, QByteArray(), QString());
    EXPECT_EQ(command.program, running);
    EXPECT_EQ(command.options, options);
    EXPECT_FALSE(command.note);
    EXPECT_FALSE(command.problem);
}

TEST_F(LoginCommandTest, ABuildStartsTheInstalledProgramOnPath) {
    const QString running = program(QStringLiteral("build/src"));
    const QString installed = program(QStringLiteral("bin"));
    // The build folder on PATH too, first: it is passed over.
    const QByteArray searchPath = QFile::encodeName(scratch.path() + QStringLiteral("/build/src:") +
                                                    scratch.path() + QStringLiteral("/bin"));
    // The install location does not exist, so the answer can come only from the search path. The
    // running build stands first there and has to be skipped.
    const desktop::LoginCommand command = desktop::loginCommandFor(
        running.toUtf8(), options, searchPath, QStringLiteral("/nonexistent/sitback"));
    EXPECT_EQ(command.program, installed);
    EXPECT_EQ(command.options, options);
    ASSERT_TRUE(command.note);
    EXPECT_EQ(inEnglish(*command.note), QStringLiteral("it starts the installed ") + installed +
                                            QStringLiteral(", not this build's ") + running);
}

TEST_F(LoginCommandTest, ABuildFindsTheInstallLocation) {
    const QString running = program(QStringLiteral("build"));
    const QString installed = program(QStringLiteral("usr/local/bin"));
    // The reverse of the test before: with an empty search path, only the install location is left
    // to supply the program.
    const desktop::LoginCommand command =
        desktop::loginCommandFor(running.toUtf8(), options, QByteArray(), installed);
    EXPECT_EQ(command.program, installed);
}

TEST_F(LoginCommandTest, ABuildWithNothingInstalledNamesTheProgramForPath) {
    const QString running = program(QStringLiteral("build"));
    const desktop::LoginCommand command = desktop::loginCommandFor(
        running.toUtf8(), options, QByteArray(), QStringLiteral("/nonexistent/sitback"));
    // With neither source giving a program, the entry gets the bare name, which is looked up on
    // PATH at login. The note has to say that nothing is installed yet and name the build that was
    // run.
    EXPECT_EQ(command.program, QStringLiteral("sitback"));
    ASSERT_TRUE(command.note);
    const QString note = inEnglish(*command.note);
    EXPECT_NE(note.indexOf(QStringLiteral("not installed yet")), -1) << note.toStdString();
    EXPECT_NE(note.indexOf(running), -1) << note.toStdString();
}

TEST_F(LoginCommandTest, APathThatIsNotUtf8CannotBeWritten) {
    // The literal is split after \xff because b is a hex digit too; joined, the escape would
    // swallow it and be too large for a char.
    const desktop::LoginCommand command =
        desktop::loginCommandFor(QByteArray("/opt/a\xff"
                                            "b/sitback"),
                                 options, QByteArray(), QString());
    ASSERT_TRUE(command.problem);
    const QString problem = inEnglish(true, *command.problem, std::nullopt);
    EXPECT_NE(problem.indexOf(QStringLiteral("not UTF-8")), -1) << problem.toStdString();
    // An empty path, as when the running program cannot be found, is reported as a problem as
    // well.
    const desktop::LoginCommand nothing =
        desktop::loginCommandFor(QByteArray(), options, QByteArray(), QString());
    EXPECT_TRUE(nothing.problem);
}

TEST(RunningExecutable, IsThisTestsOwnPath) {
    // Compared in canonical form with symbolic links resolved, so the test also holds when it is
    // started through a link.
    EXPECT_EQ(desktop::runningExecutable(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// -- The real program ----------------------------------------------------------

class ProgramAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // A copy of the program in a folder whose name needs quoting in Exec.
        const QString folder = scratch.path() + QStringLiteral("/my \"apps\" $HOME");
        ASSERT_TRUE(QDir().mkpath(folder));
        program = folder + QStringLiteral("/sitback");
        ASSERT_TRUE(QFile::copy(QStringLiteral(SITBACK_EXECUTABLE), program));
        // Goes only into the environment handed to the child. This process keeps its own
        // XDG_CONFIG_HOME, so the tests below use entryPath() and not
        // desktop::autostartEntryPath(). The config folder is not made here; the program has to
        // create it.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           scratch.path() + QStringLiteral("/config"));
        // Nothing here may need a display.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }

    QString entryPath() const {
        return scratch.path() + QStringLiteral("/config/autostart/") + kEntryName;
    }

    KnownCharactersDir scratch;
    QString program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(ProgramAutostart, OnAndOffPrintOneLineAndExitZero) {
    const ProcessResult on =
        run(program, {QStringLiteral("--autostart"), QStringLiteral("on")}, environment);
    EXPECT_EQ(on.exitCode, 0) << on.standardError.toStdString();
    // The whole output is compared and not just searched, so any extra line fails the test.
    EXPECT_EQ(on.standardOutput.toStdString(),
              "sitback: start at login on: wrote " + entryPath().toStdString() + "\n");
    EXPECT_EQ(on.standardError.toStdString(), "");

    const QString entry = readText(entryPath());
    // The folder my "apps" $HOME needs a backslash before both quotes and the dollar, each doubled
    // by the file's string rule, so the file holds my \\"apps\\" \\$HOME. The scratch path goes in
    // as it is, which holds only while it has no character that Exec would escape.
    EXPECT_EQ(valueOf(entry, QStringLiteral("Exec")),
              QStringLiteral("\"") + scratch.path() +
                  QStringLiteral("/my \\\\\"apps\\\\\" \\\\$HOME/sitback\" --in-tray"));
    EXPECT_EQ(valueOf(entry, QStringLiteral("TryExec")), program);
    EXPECT_EQ(validationProblems(entryPath()), "");

    // The joined form with '=' is used here and the two-word form above, so both spellings are
    // covered.
    const ProcessResult off = run(program, {QStringLiteral("--autostart=off")}, environment);
    EXPECT_EQ(off.exitCode, 0) << off.standardError.toStdString();
    EXPECT_EQ(off.standardOutput.toStdString(),
              "sitback: start at login off: removed " + entryPath().toStdString() + "\n");
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

// The options given with --autostart on are the ones the entry repeats.
TEST_F(ProgramAutostart, OnWritesTheOptionsGivenWithIt) {
    const ProcessResult on =
        run(program,
            {QStringLiteral("--autostart"), QStringLiteral("on"), QStringLiteral("--all-screens"),
             QStringLiteral("--camera"), QStringLiteral("1"), QStringLiteral("--judge"),
             QStringLiteral("skin")},
            environment);
    EXPECT_EQ(on.exitCode, 0) << on.standardError.toStdString();
    // The entry lists the options in an order of its own: --all-screens was given first and comes
    // last, just before --in-tray. The comparison starts at the path's closing quote, which leaves
    // the folder's escaping to the test above. value_or turns a missing Exec into an empty string,
    // so the check fails instead of reading an empty optional.
    EXPECT_TRUE(valueOf(readText(entryPath()), QStringLiteral("Exec"))
                    .value_or(QString())
                    .endsWith(QStringLiteral("/sitback\" --camera 1 --judge skin --all-screens "
                                             "--in-tray")))
        << readText(entryPath()).toStdString();
    EXPECT_EQ(validationProblems(entryPath()), "");
}

TEST_F(ProgramAutostart, AFailureExitsOneWithOneLineOnStandardError) {
    ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/config")));
    writeText(scratch.path() + QStringLiteral("/config/autostart"), QStringLiteral("in the way"));
    const ProcessResult on =
        run(program, {QStringLiteral("--autostart"), QStringLiteral("on")}, environment);
    EXPECT_EQ(on.exitCode, 1);
    EXPECT_EQ(on.standardOutput.toStdString(), "");
    // One newline in all, so one line on standard error; standard output has to stay empty, as it
    // is where success is reported.
    EXPECT_EQ(on.standardError.count(QLatin1Char('\n')), 1) << on.standardError.toStdString();
    EXPECT_TRUE(on.standardError.startsWith(
        QStringLiteral("sitback: cannot turn start at login on: cannot create the folder ")))
        << on.standardError.toStdString();
}

// Run from a build folder, the program writes an entry for the installed
// one and says so.
TEST_F(ProgramAutostart, FromABuildFolderTheEntryStartsTheInstalledProgram) {
    const QString build = scratch.path() + QStringLiteral("/build");
    ASSERT_TRUE(QDir().mkpath(build));
    writeText(build + QStringLiteral("/CMakeCache.txt"), QString());
    const QString built = build + QStringLiteral("/sitback");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SITBACK_EXECUTABLE), built));
    const QString installed = QFileInfo(program).path();  // the copy stands in for it
    // The copy's folder comes before the system's, so a sitback installed on this machine cannot
    // be found first. Its name holds spaces, quotes and a dollar but no colon, so it remains a
    // single item of PATH.
    environment.insert(QStringLiteral("PATH"), installed + QStringLiteral(":/usr/bin:/bin"));

    const ProcessResult on =
        run(built, {QStringLiteral("--autostart"), QStringLiteral("on")}, environment);
    EXPECT_EQ(on.exitCode, 0) << on.standardError.toStdString();
    EXPECT_EQ(on.standardOutput.toStdString(),
              "sitback: start at login on: wrote " + entryPath().toStdString() +
                  "; it starts the installed " + program.toStdString() + ", not this build's " +
                  built.toStdString() + "\n");
    const QString entry = readText(entryPath());
    // TryExec is compared rather than Exec because it holds the path unescaped.
    EXPECT_EQ(valueOf(entry, QStringLiteral("TryExec")), program);
    EXPECT_EQ(validationProblems(entryPath()), "");
}

// Names that are not UTF-8 cannot go into an entry: said, and exit 1.
struct NotUtf8Case {
    const char* name;
    const char* script;  // run by sh with $1 the scratch folder, $2 the program
    const char* said;
};

void PrintTo(const NotUtf8Case& c, std::ostream* out) { *out << c.name; }

class ProgramAutostartNotUtf8 : public ProgramAutostart,
                                public ::testing::WithParamInterface<NotUtf8Case> {};

TEST_P(ProgramAutostartNotUtf8, ExitsOneWithoutAnEntry) {
    // A shell builds the odd name because a QString cannot carry a lone 0xff byte into an
    // argument. With sh -c the word after the script becomes $0, hence the extra "sh", and the
    // scratch folder and the program follow as $1 and $2.
    const ProcessResult on = run(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), QString::fromUtf8(GetParam().script),
                                  QStringLiteral("sh"), scratch.path(), program},
                                 environment);
    EXPECT_EQ(on.exitCode, 1) << on.standardOutput.toStdString();
    EXPECT_EQ(on.standardOutput.toStdString(), "");
    EXPECT_EQ(on.standardError.count(QLatin1Char('\n')), 1) << on.standardError.toStdString();
    EXPECT_TRUE(
        on.standardError.startsWith(QStringLiteral("sitback: cannot turn start at login on: ")))
        << on.standardError.toStdString();
    EXPECT_NE(on.standardError.indexOf(QLatin1String(GetParam().said)), -1)
        << on.standardError.toStdString();
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
}

// printf turns the octal \377 into the byte 0xff. The first row runs a copy of the program from a
// folder with that byte in its name, the second runs the usual copy with such a configuration
// folder. exec puts the program in the shell's place, so the exit code is the program's own.
const NotUtf8Case kNotUtf8Cases[] = {
    {"ProgramPath",
     "d=\"$1/$(printf 'odd-\\377')\" && mkdir \"$d\" && cp \"$2\" \"$d/sitback\" && "
     "exec \"$d/sitback\" --autostart on",
     "the program's path"},
    {"ConfigurationFolder",
     "XDG_CONFIG_HOME=\"$1/$(printf 'config-\\377')\" exec \"$2\" --autostart on",
     "XDG_CONFIG_HOME"},
};

INSTANTIATE_TEST_SUITE_P(Table, ProgramAutostartNotUtf8, ::testing::ValuesIn(kNotUtf8Cases),
                         [](const ::testing::TestParamInfo<NotUtf8Case>& info) {
                             return info.param.name;
                         });

}  // namespace

int main(int argc, char** argv) {
    // Made before any test runs, since the file path asked for in RunningExecutable comes from
    // this object; it lives until all the tests are done.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Zero only when every test passed, which is how a test runner learns the outcome.
    return RUN_ALL_TESTS();
}
