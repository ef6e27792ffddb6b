// The face worker and the face judge on it, as the program drives them:
// pictures put into the mailbox as the capture branch puts them, the
// verdict and the view pushed back, calibration, a missing module.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "composer.h"
#include "face/default_reference.h"
#include "face/detection_pace.h"
#include "face/face_judge.h"
#include "face/face_worker.h"
#include "settings/settings_store.h"

namespace face {
namespace {

using facetest::Background;
using facetest::Light;

// The source the test pictures are stamped with.
const QString kSource = QStringLiteral("test-camera");

// The event loop that the worker's pushes come through.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "face_worker_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
}

// What a worker has pushed, as its owner sees it.
struct Pushed {
    explicit Pushed(FaceWorker& worker) {
        QObject::connect(&worker, &FaceWorker::detected,
                         [this](const FaceWorker::Report& report) { last = report; });
    }
    FaceWorker::Report last;  // the latest report (before any: a default one)
};

// Puts frames into the mailbox as the capture branch would, only faster,
// and lets the pushes in, until `done` holds; false if it never does within
// a bound far beyond any slow machine's need (a calibration of twenty
// detections under ThreadSanitizer on two busy cores takes minutes).
bool OfferUntil(common::LatestPicture& pictures, const std::function<QImage(int)>& frame,
                const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    for (int i = 0; std::chrono::steady_clock::now() < giveUp; ++i) {
        QCoreApplication::processEvents();
        if (done()) return true;
        const QImage picture = frame(i % 4);
        if (!picture.isNull()) pictures.publish(picture, kSource);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    QCoreApplication::processEvents();
    return done();
}

// How a calibration ended, once it has.
struct Finished {
    explicit Finished(FaceJudge& judge) {
        QObject::connect(&judge, &FaceJudge::calibrationFinished,
                         [this](const face::CalibrationOutcome& outcome) {
                             ended = true;
                             stored = outcome.stored();
                             text = face::inEnglish(outcome).toStdString();
                         });
        QObject::connect(&judge, &FaceJudge::calibrationProgress,
                         [this](int detections, int) { gathered = detections; });
    }
    bool ended = false;
    bool stored = false;
    std::string text;
    int gathered = 0;  // detections the calibration gathered
};

class FaceWorkerTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    QImage at(double s, int seed) const {
        return composer.frame(facetest::Portraits()[2], s, Background::WoodTable, Light::Neutral,
                              seed);
    }
    FaceJudgeOptions judgeOptions() const {
        FaceJudgeOptions options;
        options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
        options.settingsPath = settings.filePath(QStringLiteral("sitback.conf"));
        options.loadMarkFolder = settings.path();
        // Twenty detections however slow the build and the machine: the
        // outcome looked for is the person's, never "the computer is too busy".
        options.calibrationTime = std::chrono::hours(1);
        return options;
    }
    facetest::Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA)};
    QTemporaryDir settings;
    const std::shared_ptr<common::LatestPicture> pictures =
        std::make_shared<common::LatestPicture>();
};

TEST_F(FaceWorkerTest, JudgesCalibratesAndShowsTheFace) {
    FaceJudge judge(judgeOptions(), pictures);
    FaceWorker& worker = judge.worker();
    const Pushed pushed(worker);
    Finished finished(judge);
    EXPECT_EQ(pushed.last.judgement.title, "- // 상태 : 얼굴 없음");

    // Frames made once: the mailbox shares them, nobody writes them.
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
    ASSERT_TRUE(OfferUntil(*pictures, from(good), [&] {
        return pushed.last.judgement.ratio.has_value();
    })) << worker.error().toStdString();
    EXPECT_EQ(worker.phase(), FaceWorker::Phase::Ready);
    EXPECT_FALSE(pushed.last.calibrated);
    EXPECT_NEAR(pushed.last.reference.across, defaultReferenceEyeDistance(640), 1e-9);
    EXPECT_EQ(pushed.last.reference.down, 0) << "the default is of the eye distance alone";
    EXPECT_EQ(pushed.last.pictureSize, QSize(640, 480));
    EXPECT_EQ(pushed.last.source, kSource);
    EXPECT_EQ(pushed.last.view.width(), kViewWidth);

    judge.calibrate();
    EXPECT_TRUE(judge.isCalibrating());
    ASSERT_TRUE(OfferUntil(*pictures, from(good), [&] { return finished.ended; }));
    ASSERT_TRUE(finished.stored) << finished.text;
    // Stored for the pictures' source and size. The landmarks' eye centres
    // lie within a few percent of the ones the frame was composed by.
    const settings::SettingsStore::Calibration stored =
        settings::SettingsStore(judgeOptions().settingsPath).calibration(kSource, QSize(640, 480));
    ASSERT_TRUE(stored.eyeDistance)
        << (stored.problem ? settings::inEnglish(*stored.problem).toStdString() : "");
    EXPECT_NEAR(*stored.eyeDistance / 83.0, 1.0, 0.1);
    ASSERT_TRUE(stored.eyeToMouth) << "down the face too";
    EXPECT_NEAR(*stored.eyeToMouth / *stored.eyeDistance, kEyeToMouthPerEyeDistance, 0.2);
    ASSERT_TRUE(stored.headSize) << "the head's size too";
    EXPECT_NEAR(*stored.headSize / *stored.eyeDistance, 1.0, 0.15);
    EXPECT_GE(finished.gathered, kCalibrationMinimumFaces);

    const auto titleEnds = [&](const char* text) {
        return pushed.last.judgement.title.ends_with(text);
    };
    ASSERT_TRUE(OfferUntil(*pictures, from(good), [&] { return titleEnds("적당합니다."); }))
        << pushed.last.judgement.title;
    EXPECT_TRUE(pushed.last.calibrated);
    ASSERT_TRUE(OfferUntil(*pictures, from(near), [&] { return pushed.last.judgement.tooClose(); }))
        << pushed.last.judgement.title;
    EXPECT_TRUE(titleEnds("가깝습니다."));
    ASSERT_TRUE(OfferUntil(*pictures, from(far), [&] { return titleEnds("너무멉니다."); }))
        << pushed.last.judgement.title;
    ASSERT_TRUE(OfferUntil(*pictures, from(empty),
                           [&] { return !pushed.last.judgement.ratio.has_value(); }));
    EXPECT_EQ(pushed.last.judgement.title, "- // 상태 : 얼굴 없음");

    // A calibration handed in: the verdict follows it.
    worker.setCalibratedSize(FaceSize(83.0 * 1.5));
    ASSERT_TRUE(OfferUntil(*pictures, from(near), [&] { return titleEnds("적당합니다."); }))
        << pushed.last.judgement.title;
    EXPECT_GT(pushed.last.detections, 0u);
}

TEST_F(FaceWorkerTest, CalibrationWithNobodyThereSaysWhy) {
    const FaceJudgeOptions options = judgeOptions();
    ASSERT_FALSE(settings::SettingsStore(options.settingsPath)
                     .storeCalibration(kSource, QSize(640, 480), 80.0));
    FaceJudge judge(options, pictures);
    const Pushed pushed(judge.worker());
    Finished finished(judge);
    const QImage empty = composer.emptyRoom(Background::GreyWall, Light::Neutral, 1);
    const auto emptyRoom = [&](int) { return empty; };
    // The stored calibration is in use.
    ASSERT_TRUE(OfferUntil(*pictures, emptyRoom, [&] { return pushed.last.calibrated; }));
    judge.calibrate();
    ASSERT_TRUE(OfferUntil(*pictures, emptyRoom, [&] { return finished.ended; }));
    EXPECT_FALSE(finished.stored);
    EXPECT_NE(finished.text.find("no face was seen"), std::string::npos) << finished.text;
    const std::uint64_t before = pushed.last.detections;
    ASSERT_TRUE(OfferUntil(*pictures, emptyRoom, [&] { return pushed.last.detections > before; }));
    EXPECT_NEAR(pushed.last.reference.across, 80.0, 1e-9) << "the reference is kept";
}

TEST(FaceWorkerFailure, MissingModuleIsToldAndNeverWarns) {
    ensureApplication();
    QTemporaryDir empty;
    FaceJudgeOptions options;
    options.moduleDirs = {empty.path()};
    options.settingsPath = empty.filePath(QStringLiteral("sitback.conf"));
    options.loadMarkFolder = empty.path();
    const auto pictures = std::make_shared<common::LatestPicture>();
    FaceJudge judge(options, pictures);
    const Pushed pushed(judge.worker());
    Finished finished(judge);
    QImage frame(640, 480, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    ASSERT_TRUE(OfferUntil(
        *pictures, [&](int) { return frame; },
        [&] { return judge.worker().phase() == FaceWorker::Phase::Failed; }));
    EXPECT_TRUE(judge.worker().error().contains(QStringLiteral("sitback-face")));
    EXPECT_FALSE(pushed.last.judgement.tooClose());
    EXPECT_TRUE(pushed.last.view.isNull());
    judge.calibrate();
    const auto sameFrame = [&](int) { return frame; };
    ASSERT_TRUE(OfferUntil(*pictures, sameFrame, [&] { return finished.ended; }));
    EXPECT_FALSE(judge.isCalibrating());
    EXPECT_FALSE(finished.stored);
    EXPECT_NE(finished.text.find("sitback-face"), std::string::npos);
}

TEST(FaceWorkerFailure, DamagedModelIsTold) {
    ensureApplication();
    QTemporaryDir dir;
    FaceWorker::Options options;
    options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
    options.modelPath = dir.filePath(QStringLiteral("missing.dat"));
    const auto pictures = std::make_shared<common::LatestPicture>();
    FaceWorker worker(pictures, options);
    ASSERT_TRUE(OfferUntil(
        *pictures, [](int) { return QImage(); },
        [&] { return worker.phase() == FaceWorker::Phase::Failed; }));
    EXPECT_TRUE(worker.error().contains(QStringLiteral("libdlib-data")))
        << worker.error().toStdString();
}

// A calibration asked for while the worker rests after a slow detection
// begins at once: after a detection of a second, the steady rest is longer
// than the calibration waits for a picture, and waiting it out would end
// the calibration blaming a camera that works.
TEST(FaceWorkerSlow, CalibrationDoesNotWaitOutTheRest) {
    ASSERT_GT(restAfter(std::chrono::seconds(1), kSteadyPace),
              std::chrono::milliseconds(kCalibrationGiveUpMs));
    ensureApplication();
    QTemporaryDir dir;
    FaceJudgeOptions options;
    options.moduleDirs = {QStringLiteral(SLOW_DETECT_MODULE_DIR)};
    options.settingsPath = dir.filePath(QStringLiteral("sitback.conf"));
    options.loadMarkFolder = dir.path();
    const auto pictures = std::make_shared<common::LatestPicture>();
    FaceJudge judge(options, pictures);
    const Pushed pushed(judge.worker());
    Finished finished(judge);
    QImage frame(640, 480, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    const auto sameFrame = [&](int) { return frame; };
    // After the first detection (nobody there, as before it), the steady rest.
    ASSERT_TRUE(OfferUntil(*pictures, sameFrame, [&] { return pushed.last.detections >= 1; }))
        << judge.worker().error().toStdString();
    judge.calibrate();
    ASSERT_TRUE(
        OfferUntil(*pictures, sameFrame, [&] { return finished.gathered > 0 || finished.ended; }));
    EXPECT_GT(finished.gathered, 0) << finished.text;
}

// The face worker's threads in this process, by the name each gives itself.
qsizetype faceThreads() {
    qsizetype count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sitback-face") ++count;
    }
    return count;
}

// A model load that does not return (the model file is a pipe that nobody
// writes to) does not hold up the worker's end, and so not the program's.
TEST(FaceWorkerFailure, EndsWithoutWaitingForAModelLoad) {
    QTemporaryDir dir;
    const QByteArray model = QFile::encodeName(dir.filePath(QStringLiteral("model.dat")));
    ASSERT_EQ(mkfifo(model.constData(), 0600), 0);
    int writer = -1;
    {
        FaceWorker::Options options;
        options.moduleDirs = {QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
        options.modelPath = QFile::decodeName(model);
        FaceWorker worker(std::make_shared<common::LatestPicture>(), options);
        // Once the worker has opened the pipe to read the model, a writer
        // can open it too; the worker then waits for bytes that never come.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (writer < 0 && std::chrono::steady_clock::now() < giveUp) {
            writer = open(model.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(writer, 0) << "the worker never opened the model";
        EXPECT_GE(faceThreads(), 1) << "the worker's thread is told by its name";
        EXPECT_EQ(worker.phase(), FaceWorker::Phase::Loading);
    }  // returns while the load waits
    // The load ends (a damaged model) and its thread with it, untold.
    close(writer);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (faceThreads() > 0 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(faceThreads(), 0) << "the worker's thread did not end";
}

}  // namespace
}  // namespace face
