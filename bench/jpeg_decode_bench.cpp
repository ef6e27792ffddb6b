// What a camera's JPEG picture costs to decode, at full size and reduced, against the floor.
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Run by hand: build/bench/jpeg_decode_bench. For 640 x 480, 1920 x 1080
// and 3840 x 2160 pictures like a camera's (a smooth scene with sensor
// noise, 4:2:2, quality 85):
//   Floor     the entropy decoding of every byte alone (libjpeg's
//             coefficients read, no inverse DCT), which no reduction skips;
//   Full      the whole picture decoded to 32-bit RGB;
//   Reduced/N decoded at 1/N, as our decoder does (N = 8: the preview
//             alone; 2 or 4: with the face judge's 640 x 480).
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// A scene of soft gradients and a lighter oval, with noise of about 4
// levels on every pixel, encoded as a camera would.
std::vector<unsigned char> cameraLikeJpeg(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0F, 4.0F);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(width);
            const float v = static_cast<float>(y) / static_cast<float>(height);
            const float du = (u - 0.5F) / 0.18F;
            const float dv = (v - 0.45F) / 0.3F;
            const bool face = du * du + dv * dv < 1.0F;
            const float base[3] = {face ? 200.0F : 90.0F + 60.0F * u, face ? 150.0F : 100.0F,
                                   face ? 120.0F : 80.0F + 70.0F * v};
            for (int c = 0; c < 3; ++c) {
                const float value = base[c] + noise(random);
                rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
            }
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_422, 85,
                TJFLAG_FASTDCT);
    std::vector<unsigned char> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

const std::vector<unsigned char>& picture(int width) {
    static const std::vector<unsigned char> small = cameraLikeJpeg(640, 480);
    static const std::vector<unsigned char> hd = cameraLikeJpeg(1920, 1080);
    static const std::vector<unsigned char> uhd = cameraLikeJpeg(3840, 2160);
    return width == 640 ? small : (width == 1920 ? hd : uhd);
}

void Floor(benchmark::State& state) {
    const std::vector<unsigned char>& jpeg = picture(static_cast<int>(state.range(0)));
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    for (auto _ : state) {
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        jpeg_read_header(&info, TRUE);
        benchmark::DoNotOptimize(jpeg_read_coefficients(&info));
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    state.counters["KiB"] = static_cast<double>(jpeg.size()) / 1024.0;
}

void Decode(benchmark::State& state, int reduction) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 640 ? 480 : width * 9 / 16;
    const std::vector<unsigned char>& jpeg = picture(width);
    const int outWidth = (width + reduction - 1) / reduction;
    const int outHeight = (height + reduction - 1) / reduction;
    std::vector<unsigned char> bgrx(static_cast<std::size_t>(outWidth) * outHeight * 4);
    tjhandle decoder = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(decoder, jpeg.data(), jpeg.size(), bgrx.data(), outWidth, outWidth * 4,
                          outHeight, TJPF_BGRX, TJFLAG_FASTDCT) != 0) {
            state.SkipWithError(tjGetErrorStr2(decoder));
            break;
        }
    }
    tjDestroy(decoder);
    state.counters["KiB"] = static_cast<double>(jpeg.size()) / 1024.0;
}

void Full(benchmark::State& state) { Decode(state, 1); }
void Reduced2(benchmark::State& state) { Decode(state, 2); }
void Reduced4(benchmark::State& state) { Decode(state, 4); }
void Reduced8(benchmark::State& state) { Decode(state, 8); }

BENCHMARK(Floor)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(Full)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduced2)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduced4)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduced8)->Arg(640)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
