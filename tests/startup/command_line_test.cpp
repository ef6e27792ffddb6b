/*
 * Checks how the program's arguments become either options to run with or text to print and an
 * exit code. Most of it is a table: each row gives arguments and the expected outcome, and one
 * parameterised test passes them to parseCommandLine() and compares output, exit code and, for a
 * run that goes on, the options. Separate tests follow a parsed run into the options kept for
 * start at login, print camera lists, and check that a pipeline description is handed on unparsed
 * and byte for byte. No window or camera is needed, since the outcome is returned as a value.
 */
#include "startup/command_line.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A row names only what differs from these defaults.
struct Case {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other rows' names.
    const char* name;
    std::vector<const char*> arguments;  // after the program path
    // When true, the test compares the exit code and the two outputs but none of the options, so
    // such a row leaves the option fields at their defaults.
    bool exitNow = false;
    int exitCode = 0;
    // Any part of the output will do: the Help row looks for "--camera <N>" somewhere in the whole
    // help text.
    const char* standardOutputHas = "";  // "" when standard output must be empty
    const char* standardErrorHas = "";   // "" when standard error must be empty
    // Zero is also what parsing has to give when --camera is absent, as in the NoArguments row.
    int camera = 0;
    const char* source = "";
    bool listCameras = false;
    bool inTray = false;
    bool allScreens = false;
    bool shared = false;
    int autostart = -1;      // -1 not asked for, 0 off, 1 on
    const char* judge = "";  // "" not given, else "skin" or "face"
    bool calibrate = false;
    const char* history = "";       // "" not asked for, else "show", "csv" or "forget"
    // Zero cannot mark absence here, because --warn-after=0 is a valid choice; -1 can, as the
    // option refuses negative numbers.
    int warnAfter = -1;             // -1 not given
    const char* warningEnds = "";   // "" not given, else "countdown" or "back"
    const char* warningStyle = "";  // "" not given, else its name
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row in messages;
// without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Both setters are static and work without a QCoreApplication object. The Version row
        // expects this same name and number, "sitback 0.1.0", so change them together.
        QCoreApplication::setApplicationName(QStringLiteral("sitback"));
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    }

    // Puts a program path in front, as in a real argument list, so the rows list only what follows
    // it. Only the decoded text is passed on; the raw bytes have their own test, SourceArgument.
    static startup::CommandLineOutcome parse(const std::vector<const char*>& arguments) {
        QStringList all{QStringLiteral("/usr/local/bin/sitback")};
        for (const char* argument : arguments) {
            all << QString::fromUtf8(argument);
        }
        return startup::parseCommandLine(all);
    }
};

TEST_P(CommandLineTest, ParsesAsDocumented) {
    const Case& c = GetParam();
    // Runs once for each row of kCases. The EXPECT checks do not stop the test, so one run shows
    // all the fields in which a row differs.
    const startup::CommandLineOutcome outcome = parse(c.arguments);
    // However long a description, the command line never parses it.
    EXPECT_EQ(outcome.options.sourceDescription.parseCount().parses, 0);

    EXPECT_EQ(outcome.exitNow, c.exitNow);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    const std::string out = outcome.standardOutput.toStdString();
    const std::string err = outcome.standardError.toStdString();
    // An empty expectation is a check too: a row that names no output fails if anything is
    // printed. The same holds for standard error below.
    if (*c.standardOutputHas == '\0') {
        EXPECT_EQ(out, "");
    } else {
        EXPECT_NE(out.find(c.standardOutputHas), std::string::npos) << out;
    }
    if (*c.standardErrorHas == '\0') {
        EXPECT_EQ(err, "");
    } else {
        // One line of complaint naming the program, then where the help
        // is: two lines, not the whole help.
        EXPECT_EQ(err.rfind("sitback: ", 0), 0U) << err;
        // Without a newline, find() gives npos and firstLine is the whole text. The rest is then
        // empty and the exact comparison below fails, without an exception.
        const std::string firstLine = err.substr(0, err.find('\n'));
        EXPECT_NE(firstLine.find(c.standardErrorHas), std::string::npos) << err;
        // Compares all that follows the first line, so a third line or a missing final newline
        // fails. For "--camera abc" the first line must hold 'abc' and the rest must be just this
        // hint.
        EXPECT_EQ(err.substr(firstLine.size()), "\nTry 'sitback --help' for more.\n") << err;
    }
    if (!c.exitNow) {
        EXPECT_EQ(outcome.options.camera, c.camera);
        EXPECT_EQ(outcome.options.sourceDescription.bytes().toStdString(), c.source);
        EXPECT_EQ(outcome.options.listCameras, c.listCameras);
        EXPECT_EQ(outcome.options.inTray, c.inTray);
        EXPECT_EQ(outcome.options.allScreens, c.allScreens);
        EXPECT_EQ(outcome.options.shared, c.shared);
        // Presence is compared here and the value further down: -1 expects no value, 0 expects a
        // present false and 1 a present true.
        EXPECT_EQ(outcome.options.autostart.has_value(), c.autostart >= 0);
        const auto history = outcome.options.history;
        EXPECT_EQ(history.has_value(), *c.history != '\0');
        if (history) {
            // Indexed by the enum's number, so the order has to match its values: 0 show, 1 csv, 2
            // forget. A new value needs its name added here, or the lookup runs past the array.
            const char* names[] = {"show", "csv", "forget"};
            EXPECT_STREQ(names[static_cast<int>(*history)], c.history);
        }
        // Guards the dereference below; a missing value has already been reported by the presence
        // check.
        if (outcome.options.autostart.has_value()) {
            EXPECT_EQ(*outcome.options.autostart, c.autostart == 1);
        }
        // An option not given becomes an empty string, which matches the row's default "". A given
        // one is compared by its name, so " Face " in the arguments has to come out as "face".
        EXPECT_EQ(outcome.options.judge
                      ? common::judgeKindName(*outcome.options.judge).toStdString()
                      : std::string(),
                  c.judge);
        EXPECT_EQ(outcome.options.calibrate, c.calibrate);
        // An absent delay turns into -1, the row's own mark for not given, so one comparison
        // covers both presence and value.
        EXPECT_EQ(outcome.options.warnAfterSeconds.value_or(-1), c.warnAfter);
        // Compared in the lower-case spelling of warningEndsText(): the row that passes "Back"
        // expects "back".
        EXPECT_EQ(outcome.options.warningEnds
                      ? settings::warningEndsText(*outcome.options.warningEnds).toStdString()
                      : std::string(),
                  c.warningEnds);
        EXPECT_EQ(outcome.options.warningStyle
                      ? settings::warningStyleText(*outcome.options.warningStyle).toStdString()
                      : std::string(),
                  c.warningStyle);
    }
}

// 2,000 chained elements take GStreamer's parser minutes on a slow machine:
// the command line hands the description on unparsed, so the window is not
// held up by it.
TEST(CommandLineSource, ALongDescriptionIsNotParsedBeforeTheWindow) {
    QByteArray description = "videotestsrc";
    // The 12 bytes of the source and 2000 times the 11 bytes of " ! identity" make 22,012 bytes,
    // all of which must come back unchanged.
    for (int i = 0; i < 2000; ++i) description += " ! identity";
    const startup::CommandLineOutcome outcome = startup::parseCommandLine(
        {QStringLiteral("sitback"), QStringLiteral("--source"), QString::fromLatin1(description)});
    // Stops here on a refusal, as the options checked below mean something only when the run goes
    // on.
    ASSERT_FALSE(outcome.exitNow) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.options.sourceDescription.bytes(), description);
    const capture::SourceDescription::ParseCount count =
        outcome.options.sourceDescription.parseCount();
    // Both the count and the flag are read from the description itself: no parse has been made and
    // no pipeline bin is waiting, so the work is still to come.
    EXPECT_EQ(count.parses, 0);
    EXPECT_FALSE(count.binReady);
}

const Case kCases[] = {
    {.name = "NoArguments", .arguments = {}},
    {.name = "CameraSeparateValue", .arguments = {"--camera", "2"}, .camera = 2},
    {.name = "CameraEqualsValue", .arguments = {"--camera=3"}, .camera = 3},
    {.name = "LastCameraWins", .arguments = {"--camera", "1", "--camera", "4"}, .camera = 4},
    {.name = "ListCameras", .arguments = {"--list-cameras"}, .listCameras = true},
    {.name = "Source",
     .arguments = {"--source", "videotestsrc pattern=smpte"},
     .source = "videotestsrc pattern=smpte"},
    {.name = "SourceWithCaps",
     .arguments = {"--source", "videotestsrc ! video/x-raw,width=320,height=240"},
     .source = "videotestsrc ! video/x-raw,width=320,height=240"},
    {.name = "SourceThatParsesButCannotStart",
     .arguments = {"--source", "filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze"},
     .source = "filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze"},
    {.name = "Help", .arguments = {"--help"}, .exitNow = true, .standardOutputHas = "--camera <N>"},
    {.name = "ShortHelp",
     .arguments = {"-h"},
     .exitNow = true,
     .standardOutputHas = "--list-cameras"},
    {.name = "NoHelpAll",
     .arguments = {"--help-all"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "help-all"},
    {.name = "Version",
     .arguments = {"--version"},
     .exitNow = true,
     .standardOutputHas = "sitback 0.1.0\n"},
    {.name = "CameraNotANumber",
     .arguments = {"--camera", "abc"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'abc'"},
    {.name = "CameraNegative",
     .arguments = {"--camera", "-1"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'-1'"},
    {.name = "CameraNegativeEquals",
     .arguments = {"--camera=-1"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'-1'"},
    {.name = "CameraTooLarge",
     .arguments = {"--camera", "99999999999"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'99999999999'"},
    {.name = "CameraFraction",
     .arguments = {"--camera", "1.5"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'1.5'"},
    {.name = "CameraWithoutValue",
     .arguments = {"--camera"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--camera"},
    {.name = "UnknownOption",
     .arguments = {"--bogus"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "bogus"},
    {.name = "StrayArgument",
     .arguments = {"extra"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'extra'"},
    {.name = "StrayArgumentAfterOption",
     .arguments = {"--camera", "1", "extra"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'extra'"},
    // Not parsed here (the window comes first): a description that does
    // not parse is told by the program once its first connect has parsed
    // it (tst_program_start).
    {.name = "SourceUnknownElement",
     .arguments = {"--source", "nosuchelementxyz"},
     .source = "nosuchelementxyz"},
    {.name = "SourceDanglingLink",
     .arguments = {"--source", "videotestsrc !"},
     .source = "videotestsrc !"},
    {.name = "SourceEmpty",
     .arguments = {"--source", ""},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "empty"},
    {.name = "SourceWithoutValue",
     .arguments = {"--source"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--source"},
    {.name = "InTray", .arguments = {"--in-tray"}, .inTray = true},
    {.name = "AllScreens", .arguments = {"--all-screens"}, .allScreens = true},
    {.name = "Shared", .arguments = {"--shared"}, .shared = true},
    {.name = "SharedCameraInTrayAllScreens",
     .arguments = {"--shared", "--camera", "1", "--in-tray", "--all-screens"},
     .camera = 1,
     .inTray = true,
     .allScreens = true,
     .shared = true},
    {.name = "SharedListCameras",
     .arguments = {"--list-cameras", "--shared"},
     .listCameras = true,
     .shared = true},
    // A shared camera and a description of one's own cannot both be watched.
    {.name = "SharedWithSource",
     .arguments = {"--shared", "--source", "videotestsrc"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--shared takes a camera through PipeWire; it does not go with --source."},
    {.name = "InTrayTakesNoValue",
     .arguments = {"--in-tray=yes"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "in-tray"},
    {.name = "HelpNamesTheDesktopOptions",
     .arguments = {"--help"},
     .exitNow = true,
     .standardOutputHas = "--autostart <on|off>"},
    {.name = "AutostartOn", .arguments = {"--autostart", "on"}, .autostart = 1},
    {.name = "AutostartOff", .arguments = {"--autostart=off"}, .autostart = 0},
    {.name = "AutostartAnyCase", .arguments = {"--autostart", "ON"}, .autostart = 1},
    {.name = "AutostartLastWins",
     .arguments = {"--autostart", "on", "--autostart", "off"},
     .autostart = 0},
    {.name = "AutostartBadValue",
     .arguments = {"--autostart", "yes"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'yes'"},
    {.name = "AutostartEmptyValue",
     .arguments = {"--autostart="},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--autostart wants"},
    {.name = "AutostartWithoutValue",
     .arguments = {"--autostart"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--autostart"},
    // On takes what the login entry repeats; anything else would be lost.
    {.name = "AutostartWithWhatTheEntryRepeats",
     .arguments = {"--autostart", "on", "--camera", "1", "--all-screens", "--shared", "--judge",
                   "face"},
     .camera = 1,
     .allScreens = true,
     .shared = true,
     .autostart = 1,
     .judge = "face"},
    {.name = "AutostartOffWithCamera",
     .arguments = {"--autostart", "off", "--camera", "1"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--autostart off takes no other option (got --camera)."},
    {.name = "AutostartWithInTray",
     .arguments = {"--in-tray", "--autostart", "on"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not --in-tray"},
    {.name = "AutostartWithSource",
     .arguments = {"--autostart", "on", "--source", "videotestsrc"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not --source"},
    {.name = "AutostartWithCalibrate",
     .arguments = {"--autostart", "on", "--calibrate"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not --calibrate"},
    {.name = "AutostartWithStrayArgument",
     .arguments = {"--autostart", "on", "now"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "'now'"},
    // The judge: for this run; and calibrating the face judge.
    {.name = "JudgeFace", .arguments = {"--judge", "face"}, .judge = "face"},
    {.name = "JudgeSkinEquals", .arguments = {"--judge=skin"}, .judge = "skin"},
    {.name = "JudgeAnyCase", .arguments = {"--judge", " Face "}, .judge = "face"},
    {.name = "JudgeLastWins", .arguments = {"--judge", "face", "--judge", "skin"}, .judge = "skin"},
    {.name = "JudgeBadValue",
     .arguments = {"--judge", "eyes"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--judge wants 'skin' or 'face', not 'eyes'."},
    {.name = "JudgeWithoutValue",
     .arguments = {"--judge"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--judge"},
    {.name = "JudgeInHelp",
     .arguments = {"--help"},
     .exitNow = true,
     .standardOutputHas = "--judge <skin|face>"},
    {.name = "Calibrate", .arguments = {"--calibrate"}, .calibrate = true},
    {.name = "CalibrateFaceOnASource",
     .arguments = {"--calibrate", "--judge", "face", "--source", "videotestsrc"},
     .source = "videotestsrc",
     .judge = "face",
     .calibrate = true},
    {.name = "CalibrateSharedCamera",
     .arguments = {"--shared", "--camera", "1", "--calibrate"},
     .camera = 1,
     .shared = true,
     .calibrate = true},
    {.name = "CalibrateSkin",
     .arguments = {"--calibrate", "--judge", "skin"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--calibrate calibrates the face judge"},
    {.name = "CalibrateListCameras",
     .arguments = {"--calibrate", "--list-cameras"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--calibrate does not go with --list-cameras."},
    {.name = "CalibrateInTray",
     .arguments = {"--in-tray", "--calibrate"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--calibrate does not go with --in-tray."},
    {.name = "CalibrateTakesNoValue",
     .arguments = {"--calibrate=now"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "calibrate"},
    // The warning's delay and ending: for this run.
    {.name = "WarnAfter", .arguments = {"--warn-after", "5"}, .warnAfter = 5},
    {.name = "WarnAfterNone", .arguments = {"--warn-after=0"}, .warnAfter = 0},
    {.name = "WarnAfterLongest", .arguments = {"--warn-after", "3600"}, .warnAfter = 3600},
    {.name = "WarnAfterTooLong",
     .arguments = {"--warn-after", "3601"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--warn-after wants whole seconds from 0 to 3600, not '3601'."},
    {.name = "WarnAfterNotANumber",
     .arguments = {"--warn-after", "2.5"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not '2.5'"},
    {.name = "WarnAfterNegative",
     .arguments = {"--warn-after=-1"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not '-1'"},
    {.name = "WarningEndsBack",
     .arguments = {"--warning-ends", "Back", "--warn-after", "2"},
     .warnAfter = 2,
     .warningEnds = "back"},
    {.name = "WarningEndsCountdown",
     .arguments = {"--warning-ends=countdown"},
     .warningEnds = "countdown"},
    {.name = "WarningEndsBad",
     .arguments = {"--warning-ends", "never"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--warning-ends wants 'countdown' or 'back', not 'never'."},
    {.name = "WarningStyleDim", .arguments = {"--warning-style", "dim"}, .warningStyle = "dim"},
    {.name = "WarningStyleNotice",
     .arguments = {"--warning-style=NOTICE"},
     .warningStyle = "notice"},
    {.name = "WarningStyleBad",
     .arguments = {"--warning-style", "blur"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--warning-style wants 'full', 'dim', 'border' or 'notice', not 'blur'."},
    {.name = "WarningOptionsInHelp",
     .arguments = {"--help"},
     .exitNow = true,
     .standardOutputHas = "--warning-ends <countdown|back>"},
    {.name = "AutostartWithWarnAfter",
     .arguments = {"--autostart", "on", "--warn-after", "2"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "not --warn-after"},
    {.name = "History", .arguments = {"--history"}, .history = "show"},
    {.name = "HistoryCsv", .arguments = {"--csv", "--history"}, .history = "csv"},
    {.name = "ForgetHistory", .arguments = {"--forget-history"}, .history = "forget"},
    {.name = "CsvAlone",
     .arguments = {"--csv"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--csv goes with --history"},
    {.name = "HistoryAndForget",
     .arguments = {"--history", "--forget-history"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "do not go together"},
    {.name = "HistoryWithCamera",
     .arguments = {"--history", "--camera", "1"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--history takes no other option (got --camera)"},
    {.name = "ForgetWithCsv",
     .arguments = {"--forget-history", "--csv"},
     .exitNow = true,
     .exitCode = 2,
     .standardErrorHas = "--forget-history takes no other option (got --csv)"},
    {.name = "AutostartHelpWins",
     .arguments = {"--autostart", "on", "--help"},
     .exitNow = true,
     .standardOutputHas = "--autostart"},
};

// The names come out as Table/CommandLineTest.ParsesAsDocumented/ plus the row's name, which is
// also what a --gtest_filter has to match.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Used as it stands, without replacing characters, so a space or a
                             // hyphen in a row's name would make GoogleTest reject it.
                             return info.param.name;
                         });

// What start at login repeats of a run: how it takes its camera, the judge
// given for it and the screens warned on, never its launch description or
// how it was started.
TEST(LoginEntryOptions, WhatChangesWhatThePersonSees) {
    // Takes arguments through both steps, parsing and then choosing what the login entry repeats.
    // It does not look at exitNow, so pass only argument lists that parse; a refused one would not
    // be noticed here.
    const auto optionsOf = [](const std::vector<const char*>& arguments) {
        QStringList all{QStringLiteral("/usr/local/bin/sitback")};
        for (const char* argument : arguments) all << QString::fromUtf8(argument);
        return startup::loginEntryOptions(startup::parseCommandLine(all).options);
    };
    // Options left at their defaults are not written out: camera 0 adds no "--camera 0".
    EXPECT_EQ(optionsOf({}), QStringList());
    // --in-tray says how this run was started, so it is dropped while the camera and the screens
    // stay.
    EXPECT_EQ(optionsOf({"--camera", "2", "--in-tray", "--all-screens"}),
              (QStringList{QStringLiteral("--camera"), QStringLiteral("2"),
                           QStringLiteral("--all-screens")}));
    // The result has an order of its own: --shared was given first but comes after the camera. The
    // lists are compared in order, so a change of order in loginEntryOptions() shows up here.
    EXPECT_EQ(
        optionsOf({"--shared", "--camera", "1"}),
        (QStringList{QStringLiteral("--camera"), QStringLiteral("1"), QStringLiteral("--shared")}));
    // The description is left out, yet the camera given beside it is still kept.
    EXPECT_EQ(optionsOf({"--source", "videotestsrc", "--camera", "3"}),
              (QStringList{QStringLiteral("--camera"), QStringLiteral("3")}));
    EXPECT_EQ(optionsOf({"--judge", "face", "--in-tray"}),
              (QStringList{QStringLiteral("--judge"), QStringLiteral("face")}));
    // Options come out as separate name and value, however they were typed: "--judge=skin" becomes
    // two entries. A judge is repeated whenever one was given, here "skin".
    EXPECT_EQ(optionsOf({"--camera", "1", "--judge=skin"}),
              (QStringList{QStringLiteral("--camera"), QStringLiteral("1"),
                           QStringLiteral("--judge"), QStringLiteral("skin")}));
}

TEST(FormatCameraList, OneLinePerCameraWithIndexNameAndPath) {
    // The second camera has index 1 but the path /dev/video2, so a number taken from the path
    // would be caught.
    const std::vector<capture::CameraInfo> cameras = {
        {0, QStringLiteral("HD Webcam: HD Webcam"), QStringLiteral("/dev/video0")},
        {1, QStringLiteral("USB Camera"), QStringLiteral("/dev/video2")},
    };
    // The fields are parted by tabs, because a name may hold spaces and colons, and each line ends
    // with a newline, the last one too.
    EXPECT_EQ(startup::formatCameraList(cameras).toStdString(),
              "0\tHD Webcam: HD Webcam\t/dev/video0\n1\tUSB Camera\t/dev/video2\n");
}

TEST(FormatCameraList, NothingWhenThereAreNoCameras) {
    // No heading and no lone newline: the caller can tell from the empty text that there is
    // nothing to list.
    EXPECT_TRUE(startup::formatCameraList({}).isEmpty());
}

// The --source value is the argument's bytes as given, also where they are
// not UTF-8 (a file name), however the option is written.
TEST(SourceArgument, KeepsTheBytesAsGiven) {
    // The byte 0xff occurs in no valid UTF-8 text, so decoding it as UTF-8 loses it and only the
    // raw arguments can give it back. The escape ends at the dot, which is not a hexadecimal
    // digit.
    const QByteArray source = "filesrc location=/nonexistent/x-\xff.png";
    const QByteArray other = "videotestsrc";
    // The value is given as a separate argument and after an equals sign, alone and after an
    // earlier --source. In the last two lists the later value has to win in the raw bytes just as
    // it does in the text.
    const std::vector<QByteArrayList> commandLines = {
        {"sitback", "--source", source},
        {"sitback", "--source=" + source},
        {"sitback", "--camera", "1", "--source", other, "--source", source},
        {"sitback", "--source", other, "--in-tray", "--source=" + source},
    };
    for (const QByteArrayList& raw : commandLines) {
        QStringList text;
        // Keeps text and raw in step: entry i of both is the same argument, once decoded and once
        // as bytes.
        for (const QByteArray& argument : raw) text << QString::fromLocal8Bit(argument);
        const startup::CommandLineOutcome outcome = startup::parseCommandLine(text, raw);
        ASSERT_FALSE(outcome.exitNow) << outcome.standardError.toStdString();
        // Compared as bytes; a value rebuilt from the decoded text would differ wherever 0xff did
        // not survive decoding.
        EXPECT_EQ(outcome.options.sourceDescription.bytes(), source) << raw.join(' ').toStdString();
    }
}

}  // namespace
