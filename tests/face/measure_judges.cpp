// Measures the two judges side by side on frames composed from the test
// portraits: the share judged right per tone group, false warnings in empty
// rooms, and the face judge's cost (detection CPU time, model load, memory,
// the worker's share of a core). Run by scripts/measure-judges.sh.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/distance.h"
#include "analysis/skin_mask.h"
#include "composer.h"
#include "conditions.h"
#include "face/detection_pace.h"
#include "face/detection_picture.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"
#include "face/face_worker.h"
#include "face/frame_judge.h"
#include "program_decode.h"

namespace {

using analysis::DistanceState;
using facetest::Background;
using facetest::Light;
using Clock = std::chrono::steady_clock;

const QStringList kModuleDirs{QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)};
// By Expected, the first three stand for too far, 1.0 for appropriate and the last three for too
// close.
constexpr double kScales[] = {0.5, 0.65, 0.8, 1.0, 1.25, 1.5, 2.0};

// CPU time of the calling thread alone, so waiting and the work of other threads stay out of a
// difference between two calls. 2 s and 500000 ns give 2000.5.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// User and system time of all the process's threads together; over a span it can therefore exceed
// the wall time.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Takes the number after "VmRSS:", which Linux gives in kB: "VmRSS:  204800 kB" gives 200. Returns
// 0 if the file cannot be opened or has no such line.
double ResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ')[0].toDouble() / 1024;
    }
    return 0;
}

// The distance a frame at scale s stands for: 1/s.
DistanceState Expected(double s) {
    // Both limits belong to the appropriate range: 0.9 and 1.1 themselves are neither too far nor
    // too close.
    if (s < 0.9) return DistanceState::TooFar;
    if (s > 1.1) return DistanceState::TooClose;
    return DistanceState::Appropriate;
}

// The skin judge as the program samples: the frame stretched to 162 x 122
// and copied to (2, 2) of a white 160 x 120 work image, clipped.
std::optional<DistanceState> SkinJudge(const QImage& frame) {
    QImage work(160, 120, QImage::Format_BGR888);
    work.fill(Qt::white);
    const QImage preview = frame.scaled(162, 122, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_BGR888);
    // Rows 0 to 117 of the preview land on rows 2 to 119, and 158 of its 162 pixels fit beside the
    // two-pixel margin. The last four rows and columns are cut off, and the top two rows and left
    // two columns stay white.
    for (int y = 0; y + 2 < work.height(); ++y) {
        std::copy_n(preview.constScanLine(y), 158 * 3, work.scanLine(y + 2) + 2 * 3);
    }
    // The view borrows work's pixels, so work has to live until the count is done. The mask is
    // built first because the count reads the same view.
    const analysis::BgrImageView view{work.bits(), work.width(), work.height(),
                                      work.bytesPerLine()};
    analysis::BuildSkinMask(view);
    return analysis::JudgeDistance(analysis::CountSkinPixels(view)).state;
}

// One detection as the worker makes it: at 320 wide (inside a border when
// nothing is found there), at 640 when the face is small there or not found.
// The face's size in frame pixels.
std::optional<face::FaceSize> FaceSizeOf(face::FaceDetector& detector, const QImage& frame) {
    const QImage small = face::scaledForDetection(frame, face::kSmallDetectionWidth);
    const auto first = detector.detect(small, face::FaceDetector::Look::OrBorder);
    // Takes sizes measured in the small picture back to frame pixels: 640 / 320 = 2. Without it,
    // sizes from the two looks could not be compared with one reference.
    const double scale = static_cast<double>(frame.width()) / small.width();
    // The size is divided by the small picture's width, as the threshold is a share of the width
    // and not a pixel count. A face below it is looked for again in the full frame, and that
    // second look alone then decides: if it finds nothing, the result is empty.
    if (first.face &&
        face::largerSize(face::measureFace(*first.face)) / small.width() >= face::kSmallFaceShare) {
        return face::measureFace(first.face->scaled(scale));
    }
    const auto second = detector.detect(frame);
    if (second.face) return face::measureFace(*second.face);
    return std::nullopt;
}

// The state of one frame's face against a reference.
std::optional<DistanceState> FaceState(const face::FaceSize& reference,
                                       const std::optional<face::FaceSize>& size) {
    // An empty result means no judgement, either because no face was found or because ratioOf gave
    // no ratio. Tally counts both as "none found".
    if (!size) return std::nullopt;
    const std::optional<double> ratio = face::ratioOf(reference, *size);
    if (!ratio) return std::nullopt;
    return face::stateOfRatio(*ratio);
}

// Counts for one group of frames. Misses are set against near and false warnings against notNear,
// so that the two error rates have denominators of their own; near and notNear add up to frames.
struct Tally {
    int frames = 0;
    int skinRight = 0, faceRight = 0;
    int near = 0, skinNearMissed = 0, faceNearMissed = 0;
    int notNear = 0, skinFalseNear = 0, faceFalseNear = 0;
    int faceNone = 0;

    void add(DistanceState expected, std::optional<DistanceState> skin,
             std::optional<DistanceState> face) {
        ++frames;
        // An empty optional equals no state, so a frame without a judgement is not right. It also
        // differs from TooClose: with TooClose expected and no face, faceNone and faceNearMissed
        // both rise by one. With another state expected it is no false warning.
        skinRight += skin == expected;
        faceRight += face == expected;
        faceNone += !face;
        if (expected == DistanceState::TooClose) {
            ++near;
            skinNearMissed += skin != DistanceState::TooClose;
            faceNearMissed += face != DistanceState::TooClose;
        } else {
            ++notNear;
            skinFalseNear += skin == DistanceState::TooClose;
            faceFalseNear += face == DistanceState::TooClose;
        }
    }
};

// An empty group gives 0 instead of a division by zero. This happens in the table per scale: the
// row for 2.0 has no frames in notNear, the row for 1.0 none in near.
double Percent(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

// The order of the values has to match the column headings that MeasureJudges prints before
// calling this.
void PrintRow(const char* name, const Tally& t) {
    std::printf(
        "| %-8s | %5d | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% | %5.1f %% "
        "|\n",
        name, t.frames, Percent(t.skinRight, t.frames), Percent(t.faceRight, t.frames),
        Percent(t.skinNearMissed, t.near), Percent(t.faceNearMissed, t.near),
        Percent(t.skinFalseNear, t.notNear), Percent(t.faceFalseNear, t.notNear),
        Percent(t.faceNone, t.frames));
}

// Calibrates on each portrait, then gives both judges the same composed frames and adds every pair
// of answers to three tallies: by tone, by scale and overall. With the 5 rooms and 5 lights of the
// heading, a portrait gives 7 x 5 x 5 = 175 frames per seed.
void MeasureJudges(const facetest::Composer& composer, face::FaceDetector& detector, int seeds) {
    std::map<facetest::Tone, Tally> byTone;
    std::map<double, Tally> byScale;
    Tally all;
    unsigned seed = 1;
    for (const facetest::Portrait& portrait : facetest::Portraits()) {
        // Calibrated once, at the good distance in neutral light: the median
        // of three detections.
        std::vector<double> across, down;
        for (int i = 0; i < 3; ++i) {
            const auto d = FaceSizeOf(detector, composer.frame(portrait, 1.0, Background::WoodTable,
                                                               Light::Neutral, 900 + i));
            // Both lists grow together, so they have the same length, which may be below three
            // when a detection finds no face.
            if (d) across.push_back(d->across), down.push_back(d->down);
        }
        // Sorted apart from each other, so the two medians may come from different frames. Index
        // size / 2 is the middle of three values, the larger of two, or the single one.
        std::sort(across.begin(), across.end());
        std::sort(down.begin(), down.end());
        const face::FaceSize reference =
            across.empty() ? face::FaceSize(0)
                           : face::FaceSize(across[across.size() / 2], down[down.size() / 2]);

        for (double s : kScales) {
            for (Background background : facetest::Backgrounds()) {
                for (Light light : facetest::Lights()) {
                    for (int k = 0; k < seeds; ++k) {
                        // Raising the seed for each frame keeps repeats of the same room and light
                        // from being the same picture.
                        const QImage frame = composer.frame(portrait, s, background, light, ++seed);
                        const auto skin = SkinJudge(frame);
                        const std::optional<DistanceState> faceState =
                            FaceState(reference, FaceSizeOf(detector, frame));
                        byTone[portrait.tone].add(Expected(s), skin, faceState);
                        // A double is workable as a key here because s comes straight from kScales
                        // and is not computed: equal scales are the same bits.
                        byScale[s].add(Expected(s), skin, faceState);
                        all.add(Expected(s), skin, faceState);
                    }
                }
            }
        }
    }
    std::printf(
        "\nJudged right, per tone group (s in 0.5..2, 5 rooms, 5 lights; skin: the fixed\n"
        "colour rule on the 160 x 120 sample; face: one detection, calibrated at s = 1):\n\n");
    std::printf(
        "| group    | frames | right: skin | right: face | too close missed: skin | "
        "face | false too close: skin | face | face: none found |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [tone, tally] : byTone) PrintRow(facetest::ToneName(tone), tally);
    PrintRow("all", all);
    std::printf("\nPer scale s (distance 1/s), all groups:\n\n");
    std::printf(
        "| s        | frames | right: skin | right: face | too close missed: skin | "
        "face | false too close: skin | face | face: none found |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& [s, tally] : byScale) {
        char name[16];
        std::snprintf(name, sizeof name, "%.2f", s);
        PrintRow(name, tally);
    }
}

// Nobody is in these pictures, so a TooClose from either judge is a false warning, and there is no
// expected state to tally against.
void MeasureEmptyRooms(const facetest::Composer& composer, face::FaceDetector& detector,
                       int seeds) {
    int frames = 0, skinWarnings = 0, faces = 0, faceWarnings = 0;
    unsigned seed = 5000;
    for (Background background : facetest::Backgrounds()) {
        for (Light light : facetest::Lights()) {
            for (int k = 0; k < seeds; ++k) {
                const QImage frame = composer.emptyRoom(background, light, ++seed);
                ++frames;
                skinWarnings += SkinJudge(frame) == DistanceState::TooClose;
                if (const auto d = FaceSizeOf(detector, frame)) {
                    ++faces;
                    // With no portrait there is nothing to calibrate on, so a fixed reference is
                    // used. The number converts to a FaceSize.
                    faceWarnings += FaceState(83.0, d) == DistanceState::TooClose;
                }
            }
        }
    }
    std::printf("\nEmpty rooms (5 rooms x 5 lights x %d): %d frames\n", seeds, frames);
    std::printf("| judge | false too close | faces found |\n|---|---|---|\n");
    std::printf("| skin | %d (%.0f %%) | - |\n", skinWarnings, Percent(skinWarnings, frames));
    std::printf("| face | %d (%.0f %%) | %d |\n", faceWarnings, Percent(faceWarnings, frames),
                faces);
}

// Times the bare detect call at both detection widths, on frames with a face and on empty rooms
// apart, since the two may cost differently.
void MeasureDetectionCost(const facetest::Composer& composer, face::FaceDetector& detector) {
    std::vector<QImage> faces, empty;
    for (int i = 0; i < 16; ++i) {
        // The first eight portraits are used twice, with different seeds; the empty rooms below go
        // round five backgrounds.
        faces.push_back(composer.frame(facetest::Portraits()[i % 8], 1.0, Background::Shelf,
                                       Light::Neutral, 7000 + i));
        empty.push_back(
            composer.emptyRoom(facetest::Backgrounds()[i % 5], Light::Neutral, 7100 + i));
    }
    std::printf("\nDetection CPU time per frame (the module's call, 16 frames each):\n");
    for (int width : {320, 640}) {
        for (const auto* frames : {&faces, &empty}) {
            // Scaled and converted ahead of the timing, so that the figures hold the detection
            // alone.
            std::vector<QImage> pictures;
            for (const QImage& frame : *frames) {
                pictures.push_back(frame.scaledToWidth(width, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB888));
            }
            // Its time is not kept, so that costs of a first call at this size do not show up in
            // the maximum.
            detector.detect(pictures[0]);  // warm
            std::vector<double> ms;
            for (const QImage& picture : pictures) {
                const double start = ThreadCpuMs();
                detector.detect(picture);
                ms.push_back(ThreadCpuMs() - start);
            }
            std::sort(ms.begin(), ms.end());
            // With 16 values, index 8 is the upper of the two middle ones. The height in the label
            // is worked out for 4:3 frames, 320 giving 240; it is not read from the pictures.
            std::printf("  %d x %d, %s: median %.1f ms, max %.1f ms\n", width, width * 3 / 4,
                        frames == &faces ? "a face at s = 1" : "empty room", ms[ms.size() / 2],
                        ms.back());
        }
    }
}

// The detection cost of several builds of the module side by side: each
// file loaded from a folder of its own, the detections alternating between
// them frame by frame so that the machine's load falls on all alike; and
// how far their eye distances lie apart (the same model, so hardly at all).
int CompareModules(const facetest::Composer& composer, const QStringList& files) {
    // The order of the members matters: they are destroyed in reverse, so the detector goes before
    // the module that made it, and the folder holding the module's file goes last. The folder sits
    // behind a pointer so that a Loaded can be moved into the vector.
    struct Loaded {
        QString file;
        std::unique_ptr<QTemporaryDir> dir;
        face::FaceModule::Loaded module;
        std::unique_ptr<face::FaceDetector> detector;
    };
    std::vector<Loaded> modules;
    for (const QString& file : files) {
        Loaded loaded{file, std::make_unique<QTemporaryDir>(), {}, {}};
        // Under the plain build's name, which the loader takes on any
        // processor.
        const QString copy = loaded.dir->filePath(QLatin1String(face::kModuleFileName));
        // QFile::copy does not overwrite; the fresh folder per file keeps the equal names from
        // clashing.
        if (!QFile::copy(file, copy)) {
            std::fprintf(stderr, "measure_judges: %s cannot be copied\n", qPrintable(file));
            return 1;
        }
        // Given this folder alone, so that the module loaded is the copy just made and not another
        // build.
        loaded.module = face::FaceModule::load({loaded.dir->path()});
        if (!loaded.module.module) {
            std::fprintf(stderr, "measure_judges: %s\n",
                         qPrintable(face::inEnglish(*loaded.module.error)));
            return 1;
        }
        face::FaceModule::Made made = loaded.module.module->makeDetector();
        if (!made.detector) {
            std::fprintf(stderr, "measure_judges: %s\n", qPrintable(face::inEnglish(*made.error)));
            return 1;
        }
        loaded.detector = std::move(made.detector);
        modules.push_back(std::move(loaded));
    }
    std::vector<QImage> faces, empty;
    for (int i = 0; i < 16; ++i) {
        faces.push_back(composer.frame(facetest::Portraits()[i % 8], 1.0, Background::Shelf,
                                       Light::Neutral, 7000 + i));
        empty.push_back(
            composer.emptyRoom(facetest::Backgrounds()[i % 5], Light::Neutral, 7100 + i));
    }
    constexpr int kRounds = 3;
    std::printf("\nDetection CPU time per frame, the modules alternating (16 frames x %d):\n",
                kRounds);
    for (int width : {320, 640}) {
        for (const auto* frames : {&faces, &empty}) {
            std::vector<QImage> pictures;
            for (const QImage& frame : *frames) {
                pictures.push_back(frame.scaledToWidth(width, Qt::SmoothTransformation)
                                       .convertToFormat(QImage::Format_RGB888));
            }
            // Indexed like modules: ms[i] collects the times of modules[i], 3 rounds x 16 pictures
            // = 48 values.
            std::vector<std::vector<double>> ms(modules.size());
            // The look that follows a detection that found the person's
            // face: its size's levels alone (frame_judge.h).
            std::vector<std::vector<double>> following(modules.size());
            double largestDifference = 0;
            for (Loaded& m : modules) m.detector->detect(pictures[0]);  // warm
            for (int round = 0; round < kRounds; ++round) {
                for (const QImage& picture : pictures) {
                    // The eye distance of the first module that finds a face in this picture, set
                    // anew per picture and round. The later modules are compared with it; against
                    // itself the difference is 0.
                    std::optional<double> first;
                    for (std::size_t i = 0; i < modules.size(); ++i) {
                        const double start = ThreadCpuMs();
                        const auto found = modules[i].detector->detect(picture);
                        ms[i].push_back(ThreadCpuMs() - start);
                        // The time of the miss is already in ms, so it counts towards the cost;
                        // there is merely no size from which to make a following look.
                        if (!found.face) continue;
                        const double next = ThreadCpuMs();
                        // The box widths come from the face this same module has just found, so
                        // each build is timed on its own follow-up.
                        modules[i].detector->detect(picture, face::FaceDetector::Look::Picture,
                                                    face::boxWidthsAfter(found.face->box, 1.0));
                        following[i].push_back(ThreadCpuMs() - next);
                        if (!first) first = found.face->eyeDistance;
                        // Relative to the first module's distance: 60.0 and 60.6 pixels differ by
                        // 0.01, printed as 1.00 %.
                        largestDifference = std::max(
                            largestDifference, std::abs(found.face->eyeDistance - *first) / *first);
                    }
                }
            }
            std::printf("  %d x %d, %s (eye distances apart by %.2f %% at most):\n", width,
                        width * 3 / 4, frames == &faces ? "a face at s = 1" : "empty room",
                        100 * largestDifference);
            for (std::size_t i = 0; i < modules.size(); ++i) {
                std::sort(ms[i].begin(), ms[i].end());
                std::printf("    median %5.1f ms, max %5.1f ms   %s\n", ms[i][ms[i].size() / 2],
                            ms[i].back(), qPrintable(modules[i].file));
                // If a module found no face in any round, its list is empty, and taking a median
                // or back() from it would be undefined.
                if (following[i].empty()) continue;
                std::sort(following[i].begin(), following[i].end());
                std::printf("      then at its size alone: median %5.1f ms, max %5.1f ms\n",
                            following[i][following[i].size() / 2], following[i].back());
            }
        }
    }
    return 0;
}

// Runs a real FaceWorker on three kinds of frames and reads its cost from the difference of two
// reports. A new worker is made per case, so the counts of one do not carry into the next.
void MeasureWorker(const facetest::Composer& composer, int seconds) {
    struct Case {
        const char* what;
        std::vector<QImage> frames;
    };
    std::vector<Case> cases;
    // One portrait in four frames that differ by seed, so the worker is not handed the identical
    // picture at every tick.
    const auto make = [&](double s) {
        std::vector<QImage> frames;
        for (int i = 0; i < 4; ++i) {
            frames.push_back(composer.frame(facetest::Portraits()[6], s, Background::GreyWall,
                                            Light::Neutral, 8000 + i));
        }
        return frames;
    };
    cases.push_back({"face at s = 1 (found at 320 x 240)", make(1.0)});
    cases.push_back({"face at s = 0.65 (looked for at 640 x 480)", make(0.65)});
    std::vector<QImage> empty;
    for (int i = 0; i < 4; ++i)
        empty.push_back(composer.emptyRoom(Background::Shelf, Light::Neutral, 8100 + i));
    cases.push_back({"empty room (320 and 640 by turns)", empty});

    std::printf(
        "\nThe worker fed a 640 x 480 frame every 100 ms for %d s (after its model has "
        "loaded):\n",
        seconds);
    std::printf(
        "| frames | detections a second | worker busy (its thread's CPU) | whole process "
        "(share of one core) |\n|---|---|---|---|\n");
    for (const Case& c : cases) {
        face::FaceWorker::Options options;
        options.moduleDirs = kModuleDirs;
        const auto pictures = std::make_shared<common::LatestPicture>();
        face::FaceWorker worker(pictures, options);
        face::FaceWorker::Report last;
        QObject::connect(&worker, &face::FaceWorker::detected,
                         [&last](const face::FaceWorker::Report& report) { last = report; });
        // Waits until the phase is no longer Loading. The starting values are read after this
        // loop, which keeps the cost of loading the model out of the shares. The event loop is run
        // by hand here, as main never calls exec().
        while (worker.phase() == face::FaceWorker::Phase::Loading) {
            pictures->publish(c.frames[0], QString());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QCoreApplication::processEvents();
        }
        // A copy of the latest report. Its counters run on from the worker's start, so the result
        // is the difference to a second copy taken at the end.
        const auto before = last;
        const double cpuStart = ProcessCpuMs();
        const auto start = Clock::now();
        for (int tick = 0; Clock::now() - start < std::chrono::seconds(seconds); ++tick) {
            pictures->publish(c.frames[tick % c.frames.size()], QString());
            QCoreApplication::processEvents();
            // Sleeps until a fixed point counted from start, not for 100 ms: tick 0 ends at 100
            // ms, tick 1 at 200 ms. The time spent publishing and handling events thus does not
            // add up to a slower rate; 10 s give about 100 pictures.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100) * (tick + 1));
        }
        // Lets reports still waiting in the event queue arrive before the last one is copied.
        QCoreApplication::processEvents();
        const double wallMs =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double cpuMs = ProcessCpuMs() - cpuStart;
        const auto after = last;
        // From microseconds to milliseconds, to match wallMs: a busy time of 500000 over 10000 ms
        // of wall time is 500 ms, or 5 %.
        const double busyMs = (after.busy - before.busy).count() / 1000.0;
        std::printf("| %s | %.2f | %.1f %% | %.1f %% |\n", c.what,
                    (after.detections - before.detections) / (wallMs / 1000.0),
                    100.0 * busyMs / wallMs, 100.0 * cpuMs / wallMs);
    }
}

// The hard conditions of a desk (conditions.cpp): per condition, the frames
// judged right, with no face, and wrong, over every portrait in two rooms;
// and the people judged right in most of their frames.
void MeasureConditions(const facetest::Composer& composer, face::FaceDetector& detector) {
    // One judge serves all conditions, so the rows of the table rest on the same composer and
    // detector.
    facetest::ConditionJudge judge(composer, detector);
    const Background rooms[] = {Background::GreyWall, Background::Shelf};
    std::printf(
        "\nHard conditions (%zu people x 2 rooms x %d frames each; calibrated at the good\n"
        "distance, frontal):\n\n",
        facetest::Portraits().size(), facetest::ConditionJudge::kJudgedFrames);
    std::printf("| condition | expected | right | no face | wrong | people right |\n");
    std::printf("|---|---|---|---|---|---|\n");
    unsigned seed = 20000;
    for (const facetest::Condition& condition : facetest::Conditions()) {
        facetest::Tally all;
        int people = 0;
        for (std::size_t p = 0; p < facetest::Portraits().size(); ++p) {
            facetest::Tally person;
            // The seed moves on by 100 before each call, so the calls start at 20100, 20200 and so
            // on, and the two rooms do not start from the same one.
            for (Background room : rooms) person += judge.judge(condition, p, room, seed += 100);
            // More than half is needed: 6 right of 12 does not count the person, 7 does. Doubling
            // avoids the rounding of an integer division.
            people += person.right * 2 > person.frames();
            all += person;
        }
        const char* expected = condition.expected == DistanceState::TooClose ? "too close"
                               : condition.expected == DistanceState::TooFar ? "too far"
                                                                             : "appropriate";
        std::printf("| %s | %s | %d of %d | %d | %d | %d of %zu |\n", condition.name, expected,
                    all.right, all.frames(), all.noFace, all.wrong, people,
                    facetest::Portraits().size());
        // Output to a pipe or file is buffered in blocks; flushing shows each row as soon as its
        // condition is done.
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The worker's measurement needs the application object for its calls to processEvents().
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const int seeds = quick ? 1 : 2;
    const int workerSeconds = quick ? 10 : 60;
    // Every frame read as the program reads a camera's JPEG.
    const facetest::Composer composer(QStringLiteral(SITBACK_FACE_TEST_DATA),
                                      facetest::DecodedAsTheProgramDoes);
    // Recognised in first place only, and with at least one argument after it. Everything that
    // follows is taken as a module file, other options included.
    if (args.size() > 2 && args[1] == QLatin1String("--compare")) {
        return CompareModules(composer, args.mid(2));
    }
    // Returns before the load below: MeasureWorker's workers get the module folders through their
    // options and need no detector from here.
    if (args.contains(QStringLiteral("--worker"))) {
        MeasureWorker(composer, workerSeconds);
        return 0;
    }

    // Starting values for the load figures; they have to be read before FaceModule::load. The span
    // ends after makeDetector, so making the detector is part of what is printed.
    const double rssBefore = ResidentMb();
    const double cpuBefore = ThreadCpuMs();
    const auto loadStart = Clock::now();
    face::FaceModule::Loaded loaded = face::FaceModule::load(kModuleDirs);
    if (!loaded.module) {
        std::fprintf(stderr, "measure_judges: %s\n", qPrintable(face::inEnglish(*loaded.error)));
        return 1;
    }
    // Declared after loaded and so destroyed before it: the detector is gone before the module
    // that made it.
    face::FaceModule::Made made = loaded.module->makeDetector();
    if (!made.detector) {
        std::fprintf(stderr, "measure_judges: %s\n", qPrintable(face::inEnglish(*made.error)));
        return 1;
    }
    std::printf("Module and model load: %.0f ms wall, %.0f ms CPU, +%.0f MB resident\n",
                std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count(),
                ThreadCpuMs() - cpuBefore, ResidentMb() - rssBefore);

    if (args.contains(QStringLiteral("--conditions"))) {
        MeasureConditions(composer, *made.detector);
        return 0;
    }
    // Without a selecting option all the measurements run in turn; --cost stops after this first
    // one.
    MeasureDetectionCost(composer, *made.detector);
    if (args.contains(QStringLiteral("--cost"))) return 0;
    MeasureJudges(composer, *made.detector, seeds);
    // Twice the seeds, since an empty room has no portraits or scales to multiply the frames: 5 x
    // 5 x 4 = 100 in a full run, 50 with --quick.
    MeasureEmptyRooms(composer, *made.detector, seeds * 2);
    MeasureConditions(composer, *made.detector);
    MeasureWorker(composer, workerSeconds);
    return 0;
}
