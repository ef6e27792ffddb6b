// Real heads at one seat (tests/data/faces-poses): each person calibrated
// on their frontal picture, then every pose (turned 15 and 30 degrees each
// way, looking down and chin up 15 and 30) judged at the good distance, the
// photographs decoded as the capture layer's judge branch decodes a JPEG
// still (our TurboJPEG decoder, converted to RGB by GStreamer), not by Qt.
// Each pose is also judged 1.3x nearer (the picture enlarged about the eyes'
// midpoint): nearer reads nearer in any pose. Both with room to spare: no
// pose within 5 % of a bound.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "conditions.h"
#include "face/calibration.h"
#include "face/face_judgement.h"
#include "face/frame_judge.h"
#include "program_decode.h"

namespace facetest {
namespace {

const QStringList kBuildDirs{QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
const QString kPoses = QStringLiteral(SITBACK_FACE_POSES_DATA);
// The room kept from each bound.
constexpr double kRoom = 1.05;

// The still at `path` as the judge branch hands it over; null on failure.
QImage decodedAsTheProgramDoes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return DecodedAsTheProgramDoes(file.readAll());
}

// `picture` enlarged by `s` about `centre`, cut to its own size.
QImage nearer(const QImage& picture, double s, QPointF centre) {
    QImage out(picture.size(), QImage::Format_RGB888);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(centre);
    painter.scale(s, s);
    painter.translate(-centre);
    painter.drawImage(0, 0, picture);
    return out;
}

struct Pose {
    std::string file;
    std::string person;
    std::string pose;
};

std::vector<Pose> ListedPoses() {
    std::vector<Pose> poses;
    QFile list(kPoses + QStringLiteral("/LIST.txt"));
    if (!list.open(QIODevice::ReadOnly)) return poses;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QStringList words = in.readLine().split(QLatin1Char('\t'));
        if (words.size() < 3) continue;
        poses.push_back({words[0].toStdString(), words[1].toStdString(), words[2].toStdString()});
    }
    return poses;
}

class RealPosesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        detector = MakeDetector(kBuildDirs, error).release();
        ASSERT_TRUE(detector) << error;
    }
    static void TearDownTestSuite() { delete detector; }

    // The verdict after six detections of the still, as the program makes
    // them on a still picture.
    static face::FaceJudgement judged(const face::CalibratedFace& calibrated, const QImage& frame) {
        face::FrameJudge frames(*detector, calibrated.size, calibrated.person);
        face::FaceJudgement judgement;
        for (int i = 0; i < 6; ++i) judgement = frames.judgeFrame(frame).judgement;
        return judgement;
    }
    static std::optional<face::CalibratedFace> calibrate(const QImage& front, QPointF& eyes) {
        face::FrameJudge frames(*detector);
        const auto start = face::CalibrationCollector::Clock::now();
        face::CalibrationCollector collector(start);
        for (int i = 0; i < face::kCalibrationDetections; ++i) {
            const face::FrameJudge::Outcome outcome = frames.judgeFrame(front);
            collector.add(outcome.size, outcome.print);
            if (outcome.face) eyes = (outcome.face->leftEye + outcome.face->rightEye) / 2;
        }
        const face::CalibrationResult result = collector.result(start);
        if (!result.eyeDistance) return std::nullopt;
        return face::CalibratedFace(
            face::FaceSize(*result.eyeDistance, result.eyeToMouth.value_or(0),
                           result.headSize.value_or(0)),
            result.person);
    }

    static face::FaceDetector* detector;
};
face::FaceDetector* RealPosesTest::detector = nullptr;

TEST_F(RealPosesTest, EveryPoseAtTheSeatIsTheGoodDistanceAndNearerIsTooClose) {
    ASSERT_TRUE(detector);
    const std::vector<Pose> poses = ListedPoses();
    ASSERT_EQ(poses.size(), 36u) << "tests/data/faces-poses/LIST.txt";
    std::map<std::string, std::optional<face::CalibratedFace>> calibrations;
    std::map<std::string, QPointF> eyes;
    std::string table;
    int right = 0;
    for (const Pose& pose : poses) {
        if (calibrations.count(pose.person) == 0) {
            const QImage front = decodedAsTheProgramDoes(
                kPoses + QStringLiteral("/%1_front.jpg").arg(QString::fromStdString(pose.person)));
            ASSERT_EQ(front.size(), QSize(640, 480)) << pose.person;
            calibrations[pose.person] = calibrate(front, eyes[pose.person]);
            ASSERT_TRUE(calibrations[pose.person]) << pose.person << ": no calibration";
        }
        const face::CalibratedFace& calibrated = *calibrations[pose.person];
        const QImage picture =
            decodedAsTheProgramDoes(kPoses + QLatin1Char('/') + QString::fromStdString(pose.file));
        ASSERT_FALSE(picture.isNull()) << pose.file;
        const face::FaceJudgement atSeat = judged(calibrated, picture);
        const face::FaceJudgement close =
            judged(calibrated, nearer(picture, 1.3, eyes[pose.person]));
        char line[160];
        std::snprintf(line, sizeof line, "\n  %-18s %.3f %s | 1.3x nearer: %.3f %s",
                      pose.file.c_str(), atSeat.ratio.value_or(0), atSeat.title.c_str(),
                      close.ratio.value_or(0), close.title.c_str());
        table += line;
        EXPECT_EQ(atSeat.state, analysis::DistanceState::Appropriate)
            << pose.file << ": " << atSeat.title;
        EXPECT_TRUE(close.tooClose()) << pose.file << " 1.3x nearer: " << close.title;
        EXPECT_GE(atSeat.ratio.value_or(0), face::kTooCloseBelow * kRoom) << pose.file;
        EXPECT_LE(atSeat.ratio.value_or(99), face::kTooFarAbove / kRoom) << pose.file;
        EXPECT_LE(close.ratio.value_or(99), face::kTooCloseBelow / kRoom) << pose.file;
        if (atSeat.state == analysis::DistanceState::Appropriate && close.tooClose()) ++right;
    }
    std::printf("real poses right at the seat and nearer: %d of %zu%s\n", right, poses.size(),
                table.c_str());
}

}  // namespace
}  // namespace facetest
