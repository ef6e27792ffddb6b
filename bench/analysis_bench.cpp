// BuildSkinMask followed by CountSkinPixels on a synthetic camera frame, at
// the program's 160 x 120 and at 640 x 480, next to two baselines: the
// formulas evaluated the obvious way in double precision, and a plain copy
// of the frame's bytes.
//
// The mask works in place, so every variant starts each iteration by copying
// the untouched frame into its work buffer and the copy is part of every
// measured time; the copy baseline is that copy alone. Ratios to the copy are
// therefore "whole iteration / copy", and the kernel's own share is the
// difference (shown as "net").
// SPDX-License-Identifier: GPL-3.0-or-later

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis/skin_mask.h"
#include "analysis/skin_mask_kernels.h"

namespace {

using analysis::BgrImageView;
using analysis::detail::kAllSkinIsas;
using analysis::detail::SkinIsa;
using analysis::detail::SkinIsaName;
using analysis::detail::SkinIsaSupported;

struct Size {
    int width;
    int height;
};
// Both main and PrintSummary loop over this list, so a size added here is benchmarked and
// summarised with no other change.
constexpr Size kSizes[] = {{160, 120}, {640, 480}};

// Part of the lookup key as well as display text: 160 by 120 becomes "160x120", and Name appends
// it to the variant.
std::string SizeName(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// A face-like frame: a shaded skin-toned ellipse over a textured background
// (gradient, a stripe pattern and sensor-like noise), deterministic.
std::vector<std::uint8_t> MakeFrame(Size size) {
    // Three bytes per pixel in B, G, R order with no padding between rows, so 160 x 120 takes
    // 57,600 bytes.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(3 * size.width * size.height));
    // Fixed and local, so each call for a given size yields the same bytes. PrintSummary relies on
    // that when it rebuilds the frame to count its skin pixels.
    std::uint32_t seed = 12345;
    // Gives an integer from -amplitude to +amplitude: for 14, the remainder runs from 0 to 28
    // before 14 is taken off. Each call advances the seed, so reordering the calls below changes
    // the picture.
    auto noise = [&seed](int amplitude) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude;
    };
    auto clamp = [](double v) {
        // Rounds and limits while still an int; narrowing first would wrap 260 round to 4.
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    };
    // The half-axes are fractions of the size, so the ellipse covers about 30% of the frame (pi x
    // 0.25 x 0.38) at either resolution.
    const double cx = 0.5 * size.width, cy = 0.48 * size.height;
    const double rx = 0.25 * size.width, ry = 0.38 * size.height;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const double fx = static_cast<double>(x) / size.width;
            const double fy = static_cast<double>(y) / size.height;
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            // Squared distance from the centre in units of the half-axes: 0 in the middle, 1 on
            // the rim, where the shade has fallen to 0.75.
            const double d2 = dx * dx + dy * dy;
            double r, g, b;
            if (d2 <= 1.0) {
                const double shade = 1.0 - 0.25 * d2;  // darker towards the edge
                r = 215 * shade + noise(14);
                g = 160 * shade + noise(12);
                b = 132 * shade + noise(12);
            } else {
                const double stripes = 18.0 * std::sin(0.35 * x + 0.2 * y);
                const double wall = 90 + 70 * fy + stripes;
                r = wall - 20 + 25 * fx + noise(22);
                g = wall + 5 + noise(22);
                b = wall + 25 - 20 * fx + noise(22);
            }
            std::uint8_t* p = frame.data() + 3 * (y * size.width + x);
            p[0] = clamp(b);
            p[1] = clamp(g);
            p[2] = clamp(r);
        }
    }
    return frame;
}

// The formulas as written, in doubles, the obvious way.
void MaskWithDoubles(BgrImageView image) {
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            // All three channels are read before the pixel is overwritten, which is what lets the
            // mask replace the frame in place.
            const double r = p[2], g = p[1], b = p[0];
            const double luma = 0.3 * r + 0.59 * g + 0.11 * b;
            const double v = (r - luma) * 0.877;
            // The cast drops the fraction towards zero before 127 is added, and the order matters.
            // For r 215, g 160, b 132 the sum is about -23.28, giving -23 + 127 = 104; adding
            // first would give 103.
            const int cb = static_cast<int>(-0.16874 * r - 0.33126 * g + 0.5 * b) + 127;
            const int cr = static_cast<int>(0.5 * r - 0.41869 * g - 0.08131 * b) + 127;
            // The same pixel has luma 173.4, v 36.5, cb 104 and cr 156, so it passes each test and
            // turns white. The cb and cr limits are exclusive at both ends.
            const bool skin = luma >= 80 && v > 6 && cb > 76 && cb < 128 && cr > 132 && cr < 174;
            p[0] = p[1] = p[2] = skin ? 0xFF : 0x00;
        }
    }
}

// Expects the output of MaskWithDoubles. A pixel counts when all three bytes are 0xFF, the
// comparison adding 0 or 1.
int CountWithDoublesBaseline(BgrImageView image) {
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            count += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
        }
    }
    return count;
}

enum class Variant { Copy, Doubles, Kernel };

// Body of each registered benchmark. Frame and buffer are set up before the timed loop; isa
// matters to the Kernel variant alone.
void RunFrame(benchmark::State& state, Size size, Variant variant, SkinIsa isa) {
    const std::vector<std::uint8_t> frame = MakeFrame(size);
    std::vector<std::uint8_t> work(frame.size());
    const BgrImageView view{work.data(), size.width, size.height, 3 * size.width};
    int count = 0;
    for (auto _ : state) {
        // Restores the picture the previous iteration turned into a mask. Without it
        // MaskWithDoubles would see only black and white pixels, neither of which passes as skin,
        // and the count would drop to 0.
        std::memcpy(work.data(), frame.data(), frame.size());
        switch (variant) {
            case Variant::Copy:
                // Exposes the buffer's address so that, together with ClobberMemory below, the
                // copy cannot be optimised away as unused.
                benchmark::DoNotOptimize(work.data());
                break;
            case Variant::Doubles:
                MaskWithDoubles(view);
                count = CountWithDoublesBaseline(view);
                break;
            case Variant::Kernel:
                analysis::detail::BuildSkinMaskWith(isa, view);
                count = analysis::detail::CountSkinPixelsWith(isa, view);
                break;
        }
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    // Count from the last iteration, shown beside the times so variants can be compared; the copy
    // variant leaves it at 0.
    state.counters["skin"] = count;
}

// Whether a run ended in an error or was skipped: Benchmark 1.8 replaced the
// flag error_occurred by the field skipped.
template <typename Run>
auto runSkipped(const Run& run, int) -> decltype(static_cast<bool>(run.skipped)) {
    return static_cast<bool>(run.skipped);
}
template <typename Run>
bool runSkipped(const Run& run, long) {
    return run.error_occurred;
}

// Console output as usual, plus each benchmark's time per frame kept for the
// summary: the median over the repetitions (the machine may be shared), or
// the single run's time when run without repetitions.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (runSkipped(run, 0)) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            microseconds_[run.run_name.function_name] =
                run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& microseconds() const { return microseconds_; }

private:
    std::map<std::string, double> microseconds_;
};

// Builds keys such as "copy/160x120". Registration and summary must both go through it, or the
// lookups find nothing.
std::string Name(const std::string& variant, Size size) { return variant + "/" + SizeName(size); }

std::string KernelName(SkinIsa isa) { return std::string("sitback-") + SkinIsaName(isa); }

void PrintSummary(const std::map<std::string, double>& us) {
    const SkinIsa selected = analysis::detail::SelectedSkinIsa();
    std::printf(
        "\nBuildSkinMask + CountSkinPixels per frame (median of the repetitions); every\n"
        "time includes the copy of the frame into the work buffer (the copy baseline\n"
        "is that copy alone; \"net\" subtracts it).\n"
        "Selected kernel on this CPU: %s\n",
        SkinIsaName(selected));
    for (const Size size : kSizes) {
        const auto frame = MakeFrame(size);
        long skin = 0;
        for (std::size_t i = 0; i < frame.size(); i += 3) {
            // The frame is stored blue first while IsSkinPixel is passed red first, hence the
            // descending indices.
            skin += analysis::IsSkinPixel(frame[i + 2], frame[i + 1], frame[i]);
        }
        const auto copy = us.find(Name("copy", size));
        const auto doubles = us.find(Name("doubles", size));
        // Either baseline can be absent, for instance when a command-line filter excluded it; the
        // ratios need both, so the size is skipped.
        if (copy == us.end() || doubles == us.end()) continue;
        std::printf("\n%s: skin fraction %.1f%% (%ld of %d pixels)\n", SizeName(size).c_str(),
                    100.0 * static_cast<double>(skin) / (size.width * size.height), skin,
                    size.width * size.height);
        std::printf("  %-20s %10s %10s %14s %12s\n", "variant", "us/frame", "net us",
                    "doubles/this", "this/copy");
        // Ratios use whole times, copy included. With copy 2, doubles 202 and a kernel at 12 us,
        // the kernel's row shows net 10, 16.8x and 6.0x.
        auto row = [&](const std::string& label, double t) {
            std::printf("  %-20s %10.2f %10.2f %13.1fx %11.1fx\n", label.c_str(), t,
                        t - copy->second, doubles->second / t, t / copy->second);
        };
        row("copy", copy->second);
        row("doubles", doubles->second);
        for (const SkinIsa isa : kAllSkinIsas) {
            const auto it = us.find(Name(KernelName(isa), size));
            if (it == us.end()) continue;
            row(KernelName(isa) + (isa == selected ? " *" : ""), it->second);
        }
    }
    std::printf("\n  * = the kernel BuildSkinMask and CountSkinPixels use on this CPU\n");
}

// Five repetitions of at least 0.1 s each, reported as aggregates only; the median among them is
// what SummaryReporter keeps.
void Register(const std::string& name, Size size, Variant variant, SkinIsa isa) {
    benchmark::RegisterBenchmark(name.c_str(), RunFrame, size, variant, isa)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size size : kSizes) {
        Register(Name("copy", size), size, Variant::Copy, SkinIsa::Scalar);
        Register(Name("doubles", size), size, Variant::Doubles, SkinIsa::Scalar);
        for (const SkinIsa isa : kAllSkinIsas) {
            // An instruction set this CPU lacks gets no benchmark, so the summary finds no time
            // for it and omits its row.
            if (SkinIsaSupported(isa))
                Register(Name(KernelName(isa), size), size, Variant::Kernel, isa);
        }
    }
    // Removes the library's own flags from argv, so whatever remains is unknown and ends the
    // program with 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter.microseconds());
    benchmark::Shutdown();
    return 0;
}
