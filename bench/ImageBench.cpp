// Cost of the picture work of a photo: decoding, the 68-pixel thumbnail
// (JPEG through its scaled decode), and the reduction to 2048 points.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "ImageFixtures.h"
#include "core/TARNImage.h"
#include "core/UIImageExtension.h"
#include "platform/imaging/UIImage.h"

namespace {

namespace img = quilltest::images;

// A 4000 x 3000 photo-sized picture with some structure, written once per
// run as JPEG and PNG and removed at the end.
struct Photos {
    std::string jpeg, png;
    Photos() {
        platform::Bitmap b(4000, 3000);
        for (int y = 0; y < 3000; ++y)
            for (int x = 0; x < 4000; ++x) {
                // Four bytes make a pixel, so x = 3999 starts at byte 15996 of its row.
                uint8_t* p = b.row(y) + size_t(x) * 4;
                // Both ramps stay within a byte without wrapping: 3999 / 16 and 2999 / 12 both
                // give 249.
                p[0] = uint8_t(x / 16);
                p[1] = uint8_t(y / 12);
                // The low eight bits of x ^ y change from pixel to pixel (x = 5, y = 3 gives 6),
                // laying fine detail over the smooth ramps.
                p[2] = uint8_t((x ^ y) & 0xFF);
                p[3] = 255;
            }
        // The process id keeps two runs at the same time from overwriting or removing each other's
        // pictures.
        const std::string stem = "/tmp/quill-bench-photo-" + std::to_string(getpid());
        jpeg = stem + ".jpg";
        png = stem + ".png";
        img::writeFile(jpeg, img::jpegBytes(b));
        img::writeFile(png, img::pngBytes(b));
    }
    ~Photos() {
        std::remove(jpeg.c_str());
        std::remove(png.c_str());
    }
};

// The first call writes both files; later calls reuse them, and the static's destructor removes
// them at normal exit.
const Photos& photos() {
    static Photos shared;
    return shared;
}

void BM_DecodeJpeg4000x3000(benchmark::State& state) {
    // Taken before the loop, so that drawing and encoding the pictures stay out of the measured
    // time.
    const std::string& path = photos().jpeg;
    for (auto _ : state) benchmark::DoNotOptimize(platform::UIImage::imageWithContentsOfFile(path));
}
BENCHMARK(BM_DecodeJpeg4000x3000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailJpeg4000x3000(benchmark::State& state) {
    const std::string& path = photos().jpeg;
    for (auto _ : state) benchmark::DoNotOptimize(UIImageExtension::imageWithThumbnailAtPathMaxSize(path, 68));
}
BENCHMARK(BM_ThumbnailJpeg4000x3000)->Unit(benchmark::kMillisecond);

void BM_ThumbnailPng4000x3000(benchmark::State& state) {
    // Holds the same pixels as the JPEG, so the two thumbnail timings differ by format and not by
    // picture.
    const std::string& path = photos().png;
    for (auto _ : state) benchmark::DoNotOptimize(UIImageExtension::imageWithThumbnailAtPathMaxSize(path, 68));
}
BENCHMARK(BM_ThumbnailPng4000x3000)->Unit(benchmark::kMillisecond);

void BM_ReduceJpeg4000x3000To2048(benchmark::State& state) {
    const std::string& path = photos().jpeg;
    for (auto _ : state) benchmark::DoNotOptimize(TARNImage::reduceImageFilePath(path));
}
BENCHMARK(BM_ReduceJpeg4000x3000To2048)->Unit(benchmark::kMillisecond);

}  // namespace
