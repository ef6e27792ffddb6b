#include "command_line.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<const char*> arguments;  // after the program path
    bool exitNow;
    int exitCode;
    const char* standardOutputHas;  // "" when standard output must be empty
    const char* standardErrorHas;   // "" when standard error must be empty
    int camera;
    const char* source;
    bool listCameras;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        QCoreApplication::setApplicationName(QStringLiteral("sitback"));
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    }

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
        const std::string firstLine = err.substr(0, err.find('\n'));
        EXPECT_NE(firstLine.find(c.standardErrorHas), std::string::npos) << err;
        EXPECT_NE(err.find("\nUsage: sitback [options]"), std::string::npos) << err;
    }
    if (!c.exitNow) {
        EXPECT_EQ(outcome.options.camera, c.camera);
        EXPECT_EQ(outcome.options.sourceDescription.toStdString(), c.source);
        EXPECT_EQ(outcome.options.listCameras, c.listCameras);
    }
}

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
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

TEST(FormatCameraList, OneLinePerCameraWithIndexNameAndPath) {
    const std::vector<capture::CameraInfo> cameras = {
        {0, QStringLiteral("HD Webcam: HD Webcam"), QStringLiteral("/dev/video0")},
        {1, QStringLiteral("USB Camera"), QStringLiteral("/dev/video2")},
    };
    EXPECT_EQ(formatCameraList(cameras).toStdString(),
              "0\tHD Webcam: HD Webcam\t/dev/video0\n1\tUSB Camera\t/dev/video2\n");
}

TEST(FormatCameraList, NothingWhenThereAreNoCameras) {
    EXPECT_TRUE(formatCameraList({}).isEmpty());
}

}  // namespace
