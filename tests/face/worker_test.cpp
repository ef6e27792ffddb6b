// The face worker as the sampling tick drives it: frames offered, the
// verdict and the view read back, calibration, a missing module.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "composer.h"
#include "face/default_reference.h"
#include "face/face_worker.h"

namespace face {
namespace {

using facetest::Background;
using facetest::Light;

// Offers frames as the 100 ms tick would, only faster, until `done` holds;
// false if it never does within a bound far beyond any slow machine's need.
bool OfferUntil(FaceWorker& worker, const std::function<QImage(int)>& frame,
                const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; std::chrono::steady_clock::now() < giveUp; ++i) {
        if (done()) return true;
        worker.offerFrame(frame(i % 4));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class FaceWorkerTest : public ::testing::Test {
protected:
    QImage at(double s, int seed) const {
        return composer.frame(facetest::Portraits()[2], s, Background::WoodTable, Light::Neutral,
                              seed);
    }
    facetest::Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA)};
};

TEST_F(FaceWorkerTest, JudgesCalibratesAndShowsTheFace) {
    FaceWorker::Options options;
    options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
    FaceWorker worker(options);
    EXPECT_EQ(worker.latestJudgement().title, "- // 상태 : 얼굴 없음");

    // Frames made once: the worker copies what it takes.
    std::vector<QImage> good, near, far, empty;
    for (int i = 0; i < 4; ++i) {
        good.push_back(at(1.0, i));
        near.push_back(at(1.5, i));
        far.push_back(at(0.65, i));
        empty.push_back(composer.emptyRoom(Background::Shelf, Light::Warm, i));
    }
    const auto from = [](const std::vector<QImage>& frames) {
        return [&frames](int i) { return frames[i]; };
    };

    // Before calibration: the default reference, and a face at 83 px is near.
    ASSERT_TRUE(OfferUntil(worker, from(good), [&] {
        return worker.latestJudgement().ratio.has_value();
    })) << worker.status().error.toStdString();
    FaceWorker::Status status = worker.status();
    EXPECT_EQ(status.phase, FaceWorker::Phase::Ready);
    EXPECT_FALSE(status.calibrated);
    EXPECT_NEAR(status.reference, defaultReferenceEyeDistance(640), 1e-9);
    EXPECT_EQ(status.pictureSize, QSize(640, 480));
    EXPECT_EQ(worker.latestView().width(), kViewWidth);

    worker.startCalibration();
    EXPECT_TRUE(worker.calibration().running);
    ASSERT_TRUE(OfferUntil(worker, from(good), [&] { return !worker.calibration().running; }));
    const FaceWorker::Calibration calibration = worker.calibration();
    ASSERT_TRUE(calibration.result);
    ASSERT_TRUE(calibration.result->eyeDistance) << calibration.result->failure;
    // The landmarks' eye centres lie within a few percent of the ones the
    // frame was composed by.
    EXPECT_NEAR(*calibration.result->eyeDistance / 83.0, 1.0, 0.1);
    EXPECT_GE(calibration.result->detections, kCalibrationMinimumFaces);
    EXPECT_EQ(calibration.pictureSize, QSize(640, 480));

    const auto titleEnds = [&](const char* text) {
        return worker.latestJudgement().title.ends_with(text);
    };
    ASSERT_TRUE(OfferUntil(worker, from(good), [&] { return titleEnds("적당합니다."); }))
        << worker.latestJudgement().title;
    EXPECT_TRUE(worker.status().calibrated);
    ASSERT_TRUE(OfferUntil(worker, from(near), [&] { return worker.latestJudgement().tooClose(); }))
        << worker.latestJudgement().title;
    EXPECT_TRUE(titleEnds("가깝습니다."));
    ASSERT_TRUE(OfferUntil(worker, from(far), [&] { return titleEnds("너무멉니다."); }))
        << worker.latestJudgement().title;
    ASSERT_TRUE(OfferUntil(worker, from(empty),
                           [&] { return !worker.latestJudgement().ratio.has_value(); }));
    EXPECT_EQ(worker.latestJudgement().title, "- // 상태 : 얼굴 없음");

    // A stored calibration handed in: the verdict follows it.
    worker.setCalibratedEyeDistance(83.0 * 1.5);
    ASSERT_TRUE(OfferUntil(worker, from(near), [&] { return titleEnds("적당합니다."); }))
        << worker.latestJudgement().title;
    EXPECT_GT(worker.status().detections, 0u);
}

TEST_F(FaceWorkerTest, CalibrationWithNobodyThereSaysWhy) {
    FaceWorker::Options options;
    options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
    options.calibratedEyeDistance = 80.0;
    FaceWorker worker(options);
    const QImage empty = composer.emptyRoom(Background::GreyWall, Light::Neutral, 1);
    worker.startCalibration();
    ASSERT_TRUE(OfferUntil(
        worker, [&](int) { return empty; }, [&] { return !worker.calibration().running; }));
    const FaceWorker::Calibration calibration = worker.calibration();
    ASSERT_TRUE(calibration.result);
    EXPECT_FALSE(calibration.result->eyeDistance);
    EXPECT_NE(calibration.result->failure.find("no face was seen"), std::string::npos);
    EXPECT_NEAR(worker.status().reference, 80.0, 1e-9) << "the reference is kept";
}

TEST(FaceWorkerFailure, MissingModuleIsToldAndNeverWarns) {
    QTemporaryDir empty;
    FaceWorker::Options options;
    options.moduleDirs = {empty.path()};
    FaceWorker worker(options);
    QImage frame(640, 480, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    ASSERT_TRUE(OfferUntil(
        worker, [&](int) { return frame; },
        [&] { return worker.status().phase == FaceWorker::Phase::Failed; }));
    EXPECT_TRUE(worker.status().error.contains(QStringLiteral("sitback-face")));
    EXPECT_FALSE(worker.latestJudgement().tooClose());
    EXPECT_TRUE(worker.latestView().isNull());
    worker.startCalibration();
    const FaceWorker::Calibration calibration = worker.calibration();
    EXPECT_FALSE(calibration.running);
    ASSERT_TRUE(calibration.result);
    EXPECT_NE(calibration.result->failure.find("sitback-face"), std::string::npos);
}

TEST(FaceWorkerFailure, DamagedModelIsTold) {
    QTemporaryDir dir;
    FaceWorker::Options options;
    options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
    options.modelPath = dir.filePath(QStringLiteral("missing.dat"));
    FaceWorker worker(options);
    ASSERT_TRUE(OfferUntil(
        worker, [](int) { return QImage(); },
        [&] { return worker.status().phase == FaceWorker::Phase::Failed; }));
    EXPECT_TRUE(worker.status().error.contains(QStringLiteral("libdlib-data")))
        << worker.status().error.toStdString();
}

// The threads this process runs.
qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// A model load that does not return (the model file is a pipe that nobody
// writes to) does not hold up the worker's end, and so not the program's.
TEST(FaceWorkerFailure, EndsWithoutWaitingForAModelLoad) {
    const qsizetype threadsBefore = threadCount();
    QTemporaryDir dir;
    const QByteArray model = QFile::encodeName(dir.filePath(QStringLiteral("model.dat")));
    ASSERT_EQ(mkfifo(model.constData(), 0600), 0);
    int writer = -1;
    {
        FaceWorker::Options options;
        options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
        options.modelPath = QFile::decodeName(model);
        FaceWorker worker(options);
        // Once the worker has opened the pipe to read the model, a writer
        // can open it too; the worker then waits for bytes that never come.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (writer < 0 && std::chrono::steady_clock::now() < giveUp) {
            writer = open(model.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0) << "the worker never opened the model";
        EXPECT_EQ(worker.status().phase, FaceWorker::Phase::Loading);
    }  // returns while the load waits
    // The load ends (a damaged model) and its thread with it, untold.
    close(writer);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(threadCount(), threadsBefore) << "the worker's thread did not end";
}

}  // namespace
}  // namespace face
