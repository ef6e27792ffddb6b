// The hard conditions of a desk, one table row each: every test portrait
// calibrated at the good distance, then judged frame after frame with its
// head turned or rolled, glare on its glasses, leaning in until the frame
// cuts its face, or a colleague nearer beside it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "conditions.h"
#include "face/face_module_loader.h"
#include "program_decode.h"

namespace facetest {
namespace {

const QStringList kBuildDirs{QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};

// The least share of frames judged right, the most frames judged wrong
// (a wrong state) and the most judged "no face", over all portraits.
struct Row {
    const char* condition;
    double leastRight;
    int mostWrong;
    int mostNoFace = 1000;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.condition; }

class ConditionTest : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        std::string error;
        detector = MakeDetector(kBuildDirs, error).release();
        ASSERT_TRUE(detector) << error;
        composer = new Composer(QStringLiteral(SITBACK_FACE_TEST_DATA), DecodedAsTheProgramDoes);
    }
    static void TearDownTestSuite() {
        delete detector;
        delete composer;
    }
    static face::FaceDetector* detector;
    static Composer* composer;
};
face::FaceDetector* ConditionTest::detector = nullptr;
Composer* ConditionTest::composer = nullptr;

TEST_P(ConditionTest, JudgedRight) {
    ASSERT_TRUE(detector);
    const Row row = GetParam();
    const Condition& condition = ConditionNamed(row.condition);
    ConditionJudge judge(*composer, *detector);
    Tally all;
    std::string people;
    for (std::size_t p = 0; p < Portraits().size(); ++p) {
        const Tally person = judge.judge(condition, p, Background::GreyWall, 1000 + 50 * p);
        people += std::string(" ") + Portraits()[p].file + " " + std::to_string(person.right) +
                  "/" + std::to_string(person.noFace) + "/" + std::to_string(person.wrong);
        all += person;
    }
    EXPECT_GE(all.right, row.leastRight * all.frames())
        << row.condition << ": right/no face/wrong per portrait:" << people;
    EXPECT_LE(all.wrong, row.mostWrong)
        << row.condition << ": right/no face/wrong per portrait:" << people;
    EXPECT_LE(all.noFace, row.mostNoFace)
        << row.condition << ": right/no face/wrong per portrait:" << people;
}

// "turned 0.71" squeezes the whole face, its outline too, as no real turn
// does (a real head turned 30 degrees keeps its outline's width: see the
// real poses' test, and "turned 45 degrees", a turn on a cylinder); the
// module sizes its fit by the face's width, so a squeeze that far reads
// farther on some portraits. "turned 45 degrees" is on the far bound for
// one portrait (020305.jpg reads r = 1.10-1.12 against 1.118): decoded as
// the program decodes, with its fast inverse DCT, three of its frames read
// too far, where Qt's decoder gave at most two.
INSTANTIATE_TEST_SUITE_P(
    Desk, ConditionTest,
    ::testing::Values(Row{"good distance", 1.0, 0}, Row{"turned 0.87", 0.95, 1},
                      Row{"turned 0.71", 0.7, 8}, Row{"turned 0.87, 1.25x nearer", 0.9, 3},
                      Row{"roll +20", 0.95, 1}, Row{"roll -20", 0.95, 1}, Row{"roll +30", 0.9, 2},
                      Row{"roll -30", 0.9, 2}, Row{"glare", 0.9, 2}, Row{"2.5x nearer", 0.95, 0},
                      Row{"3x nearer", 0.95, 0}, Row{"3.5x nearer", 0.75, 0},
                      Row{"4x nearer", 0.6, 0}, Row{"colleague 1.3x nearer", 0.95, 1},
                      Row{"colleague 1.3x nearer from the start", 0.95, 1},
                      Row{"colleague 1.6x nearer from the start", 0.95, 1},
                      Row{"shifted 2 eye distances, colleague beside", 0.95, 1},
                      // The verdict's median takes the jump's second
                      // detection: the first of each portrait reads the
                      // good distance still, never "no face".
                      Row{"jump 3x nearer", 0.7, 8, 0}, Row{"turned 30 degrees", 1.0, 0},
                      Row{"turned -30 degrees", 1.0, 0}, Row{"turned 45 degrees", 0.9, 3},
                      Row{"turned 30 degrees, 1.25x nearer", 0.9, 3}),
    [](const ::testing::TestParamInfo<Row>& info) {
        std::string name;
        for (const char* c = info.param.condition; *c != 0; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            } else if (*c == '+' || *c == '-') {
                name += *c == '+' ? "Clockwise" : "Anticlockwise";
            } else if (*c == ' ') {
                name += '_';
            }
        }
        return name;
    });

}  // namespace
}  // namespace facetest
