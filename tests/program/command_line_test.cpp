/*
 * Runs argument lists through parseCommandLine and compares the whole outcome: whether to exit,
 * the exit code, both output texts and the parsed options. Most cases are rows of one table that
 * drives a single parameterised test, so a new rule usually needs just a new row. The camera
 * listing and the handling of raw argument bytes have tests of their own, because the table passes
 * text alone. Nothing is started here: a source counts as accepted once it parses.
 */
#include "startup/command_line.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Rows fill this by position, so a field added in the middle shifts the values of the rows below
// it. New fields belong at the end with a default, which lets existing rows stay as they are.
struct Case {
    const char* name;
    std::vector<const char*> arguments;  // after the program path
    // When true, the option fields further down are not compared, and rows put 0, "" and false
    // there as fillers.
    bool exitNow;
    int exitCode;
    // A part of the text to look for, not the whole of it.
    const char* standardOutputHas;  // "" when standard output must be empty
    const char* standardErrorHas;   // "" when standard error must be empty
    int camera;
    const char* source;
    bool listCameras;
    // Only the rows about these options spell them out.
    bool inTray = false;
    bool allScreens = false;
    bool shared = false;
    int autostart = -1;  // -1 not asked for, 0 off, 1 on
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Case. Without it a failure would print the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    // The table relies on these two values: the Version row wants "sitback 0.1.0", and complaints
    // must begin with "sitback: ".
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("sitback"));
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    }

    // Puts a program path in front, as in argv, so that a row's first argument is not taken for
    // the program's name.
    static CommandLineOutcome parse(const std::vector<const char*>& arguments) {
        QStringList all{QStringLiteral("/usr/local/bin/sitback")};
        for (const char* argument : arguments) {
            all << QString::fromUtf8(argument);
        }
        return parseCommandLine(all);
    }
};

TEST_P(CommandLineTest, ParsesAsDocumented) {
    const Case& c = GetParam();
    const CommandLineOutcome outcome = parse(c.arguments);

    EXPECT_EQ(outcome.exitNow, c.exitNow);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    const std::string out = outcome.standardOutput.toStdString();
    const std::string err = outcome.standardError.toStdString();
    // An empty expectation needs its own branch: find("") succeeds at position 0 in any string, so
    // unexpected output would pass unnoticed.
    if (*c.standardOutputHas == '\0') {
        EXPECT_EQ(out, "");
    } else {
        EXPECT_NE(out.find(c.standardOutputHas), std::string::npos) << out;
    }
    if (*c.standardErrorHas == '\0') {
        EXPECT_EQ(err, "");
    } else {
        // One line of complaint naming the program, then the usage text.
        EXPECT_EQ(err.rfind("sitback: ", 0), 0U) << err;
        // The search stops at the first newline because the usage text after it can name the same
        // option. A row wanting "--camera" could otherwise pass on the usage alone.
        const std::string firstLine = err.substr(0, err.find('\n'));
        EXPECT_NE(firstLine.find(c.standardErrorHas), std::string::npos) << err;
        // The newline in front makes the usage start on a line of its own, after the complaint.
        EXPECT_NE(err.find("\nUsage: sitback [options]"), std::string::npos) << err;
    }
    if (!c.exitNow) {
        EXPECT_EQ(outcome.options.camera, c.camera);
        EXPECT_EQ(outcome.options.sourceDescription.bytes().toStdString(), c.source);
        EXPECT_EQ(outcome.options.listCameras, c.listCameras);
        EXPECT_EQ(outcome.options.inTray, c.inTray);
        EXPECT_EQ(outcome.options.allScreens, c.allScreens);
        EXPECT_EQ(outcome.options.shared, c.shared);
        // Folds the three expected values into an optional: -1 wants no value, while 0 and 1 want
        // one. For AutostartOff, 0 >= 0 asks for a value and 0 == 1 then asks for it to be false.
        EXPECT_EQ(outcome.options.autostart.has_value(), c.autostart >= 0);
        // The check above reports a mismatch but lets the test go on, so an empty optional must
        // not be dereferenced here.
        if (outcome.options.autostart.has_value()) {
            EXPECT_EQ(*outcome.options.autostart, c.autostart == 1);
        }
    }
}

// Usage errors end with code 2 and a complaint, help and version with 0. Repeating --camera or
// --autostart keeps the last value. --autostart goes with neither another option nor a stray
// argument, except that --help wins over it. CameraTooLarge passes 99999999999, which is beyond a
// 32-bit int's 2147483647.
const Case kCases[] = {
    {"NoArguments", {}, false, 0, "", "", 0, "", false},
    {"CameraSeparateValue", {"--camera", "2"}, false, 0, "", "", 2, "", false},
    {"CameraEqualsValue", {"--camera=3"}, false, 0, "", "", 3, "", false},
    {"LastCameraWins", {"--camera", "1", "--camera", "4"}, false, 0, "", "", 4, "", false},
    {"ListCameras", {"--list-cameras"}, false, 0, "", "", 0, "", true},
    {"Source",
     {"--source", "videotestsrc pattern=smpte"},
     false,
     0,
     "",
     "",
     0,
     "videotestsrc pattern=smpte",
     false},
    {"SourceWithCaps",
     {"--source", "videotestsrc ! video/x-raw,width=320,height=240"},
     false,
     0,
     "",
     "",
     0,
     "videotestsrc ! video/x-raw,width=320,height=240",
     false},
    {"SourceThatParsesButCannotStart",
     {"--source", "filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze"},
     false,
     0,
     "",
     "",
     0,
     "filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze",
     false},
    {"Help", {"--help"}, true, 0, "--camera <N>", "", 0, "", false},
    {"ShortHelp", {"-h"}, true, 0, "--list-cameras", "", 0, "", false},
    {"NoHelpAll", {"--help-all"}, true, 2, "", "help-all", 0, "", false},
    {"Version", {"--version"}, true, 0, "sitback 0.1.0\n", "", 0, "", false},
    {"CameraNotANumber", {"--camera", "abc"}, true, 2, "", "'abc'", 0, "", false},
    {"CameraNegative", {"--camera", "-1"}, true, 2, "", "'-1'", 0, "", false},
    {"CameraNegativeEquals", {"--camera=-1"}, true, 2, "", "'-1'", 0, "", false},
    {"CameraTooLarge", {"--camera", "99999999999"}, true, 2, "", "'99999999999'", 0, "", false},
    {"CameraFraction", {"--camera", "1.5"}, true, 2, "", "'1.5'", 0, "", false},
    {"CameraWithoutValue", {"--camera"}, true, 2, "", "--camera", 0, "", false},
    {"UnknownOption", {"--bogus"}, true, 2, "", "bogus", 0, "", false},
    {"StrayArgument", {"extra"}, true, 2, "", "'extra'", 0, "", false},
    {"StrayArgumentAfterOption", {"--camera", "1", "extra"}, true, 2, "", "'extra'", 0, "", false},
    {"SourceUnknownElement",
     {"--source", "nosuchelementxyz"},
     true,
     2,
     "",
     "nosuchelementxyz",
     0,
     "",
     false},
    {"SourceDanglingLink", {"--source", "videotestsrc !"}, true, 2, "", "--source", 0, "", false},
    {"SourceUnknownProperty",
     {"--source", "videotestsrc nosuchproperty=1"},
     true,
     2,
     "",
     "nosuchproperty",
     0,
     "",
     false},
    {"SourceEmpty", {"--source", ""}, true, 2, "", "empty", 0, "", false},
    {"SourceWithoutValue", {"--source"}, true, 2, "", "--source", 0, "", false},
    {"InTray", {"--in-tray"}, false, 0, "", "", 0, "", false, true, false, false},
    {"AllScreens", {"--all-screens"}, false, 0, "", "", 0, "", false, false, true, false},
    {"Shared", {"--shared"}, false, 0, "", "", 0, "", false, false, false, true},
    {"SharedCameraInTrayAllScreens",
     {"--shared", "--camera", "1", "--in-tray", "--all-screens"},
     false,
     0,
     "",
     "",
     1,
     "",
     false,
     true,
     true,
     true},
    {"SharedListCameras",
     {"--list-cameras", "--shared"},
     false,
     0,
     "",
     "",
     0,
     "",
     true,
     false,
     false,
     true},
    // A shared camera and a description of one's own cannot both be watched.
    {"SharedWithSource",
     {"--shared", "--source", "videotestsrc"},
     true,
     2,
     "",
     "--shared takes a camera through PipeWire; it does not go with --source.",
     0,
     "",
     false},
    {"InTrayTakesNoValue", {"--in-tray=yes"}, true, 2, "", "in-tray", 0, "", false},
    {"HelpNamesTheDesktopOptions", {"--help"}, true, 0, "--autostart <on|off>", "", 0, "", false},
    {"AutostartOn", {"--autostart", "on"}, false, 0, "", "", 0, "", false, false, false, false, 1},
    {"AutostartOff", {"--autostart=off"}, false, 0, "", "", 0, "", false, false, false, false, 0},
    {"AutostartAnyCase",
     {"--autostart", "ON"},
     false,
     0,
     "",
     "",
     0,
     "",
     false,
     false,
     false,
     false,
     1},
    {"AutostartLastWins",
     {"--autostart", "on", "--autostart", "off"},
     false,
     0,
     "",
     "",
     0,
     "",
     false,
     false,
     false,
     false,
     0},
    {"AutostartBadValue", {"--autostart", "yes"}, true, 2, "", "'yes'", 0, "", false},
    {"AutostartEmptyValue", {"--autostart="}, true, 2, "", "--autostart wants", 0, "", false},
    {"AutostartWithoutValue", {"--autostart"}, true, 2, "", "--autostart", 0, "", false},
    {"AutostartWithCamera",
     {"--autostart", "on", "--camera", "1"},
     true,
     2,
     "",
     "--camera",
     0,
     "",
     false},
    {"AutostartWithInTray",
     {"--in-tray", "--autostart", "on"},
     true,
     2,
     "",
     "--in-tray",
     0,
     "",
     false},
    {"AutostartWithStrayArgument",
     {"--autostart", "on", "now"},
     true,
     2,
     "",
     "'now'",
     0,
     "",
     false},
    {"AutostartHelpWins",
     {"--autostart", "on", "--help"},
     true,
     0,
     "--autostart",
     "",
     0,
     "",
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST(FormatCameraList, OneLinePerCameraWithIndexNameAndPath) {
    // The second camera has index 1 but path /dev/video2, so printing the device number in place
    // of the index would fail.
    const std::vector<capture::CameraInfo> cameras = {
        {0, QStringLiteral("HD Webcam: HD Webcam"), QStringLiteral("/dev/video0")},
        {1, QStringLiteral("USB Camera"), QStringLiteral("/dev/video2")},
    };
    // Fields are separated by tabs, since names may hold spaces and colons, and the last line ends
    // with a newline too.
    EXPECT_EQ(formatCameraList(cameras).toStdString(),
              "0\tHD Webcam: HD Webcam\t/dev/video0\n1\tUSB Camera\t/dev/video2\n");
}

TEST(FormatCameraList, NothingWhenThereAreNoCameras) {
    // No heading or message stands in for an empty list; the caller gets an empty string.
    EXPECT_TRUE(formatCameraList({}).isEmpty());
}

// The --source value is the argument's bytes as given, also where they are
// not UTF-8 (a file name), however the option is written.
TEST(SourceArgument, KeepsTheBytesAsGiven) {
    // The byte 0xff never occurs in valid UTF-8, so a trip through QString may not give it back.
    const QByteArray source = "filesrc location=/nonexistent/x-\xff.png";
    const QByteArray other = "videotestsrc";
    // Covers both spellings, and a later --source replacing an earlier one in either. The value
    // holds an "=" of its own, so "--source=" must be split at the first one.
    const std::vector<QByteArrayList> commandLines = {
        {"sitback", "--source", source},
        {"sitback", "--source=" + source},
        {"sitback", "--camera", "1", "--source", other, "--source", source},
        {"sitback", "--source", other, "--in-tray", "--source=" + source},
    };
    for (const QByteArrayList& raw : commandLines) {
        QStringList text;
        for (const QByteArray& argument : raw) text << QString::fromLocal8Bit(argument);
        // Both lists describe the same command line entry by entry: the text is what gets decoded,
        // the raw list still has the original bytes.
        const CommandLineOutcome outcome = parseCommandLine(text, raw);
        // Stops the test here, because the options are not worth comparing once the parser has
        // asked to exit.
        ASSERT_FALSE(outcome.exitNow) << outcome.standardError.toStdString();
        EXPECT_EQ(outcome.options.sourceDescription.bytes(), source) << raw.join(' ').toStdString();
    }
}

}  // namespace
