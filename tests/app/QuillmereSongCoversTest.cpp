// Console sessions of the real executable over a music library whose songs
// carry large covers: the library keeps where each cover lies in its file,
// not its bytes, and the rows' decoded pictures are kept within a bound.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "SanitizerBuild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

// Copies of a file that leave each block of zeros as a hole: hundreds of
// songs of mostly zeros take little of the disk and little time to write.
class SparseCopies {
public:
    explicit SparseCopies(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        for (size_t at = 0; at < bytes_.size(); at += kBlock) {
            const auto first = bytes_.begin() + std::ptrdiff_t(at);
            const auto last = bytes_.begin() + std::ptrdiff_t(std::min(at + kBlock, bytes_.size()));
            if (!std::all_of(first, last, [](uint8_t b) { return b == 0; })) blocks_.push_back(at);
        }
    }
    void write(const std::string& path) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        for (const size_t at : blocks_) {
            const size_t n = std::min(kBlock, bytes_.size() - at);
            ASSERT_EQ(::pwrite(fd, bytes_.data() + at, n, off_t(at)), ssize_t(n));
        }
        ASSERT_EQ(::ftruncate(fd, off_t(bytes_.size())), 0);
        ::close(fd);
    }

private:
    static constexpr size_t kBlock = 4096;
    std::vector<uint8_t> bytes_;
    std::vector<size_t> blocks_;
};

class QuillmereSongCovers : public quilltest::TestContainer {
protected:
    std::string library() const { return containerRoot() + "/MusicLibrary"; }
};

// Three hundred MP3 songs whose cover is a small picture followed by zeros
// to 8,000,000 bytes, as a camera's picture takes megabytes: Songs opened and
// scrolled to its end stays within a bound on the application's peak memory
// that the covers' bytes, 2.4 GB, pass many times over. Under the address
// checker, where each copy of a cover costs many times as much and freed
// memory is held back a while (up to a quarter of a gigabyte), fifty such
// songs and a bound twice as wide, which their 400 MB of covers still pass.
TEST_F(QuillmereSongCovers, ThreeHundredSongsWithEightMegabyteCoversScrolledToTheEndStayWithinTheMemoryBound) {
    const bool checked = quilltest::sanitizerBuild(quilltest::quillmereBinary());
    const int songs = checked ? 50 : 300;
    const uint64_t peakLimit = (checked ? 600ull : 300ull) * 1024 * 1024;
    const std::string count = std::to_string(songs);
    std::vector<uint8_t> cover = images::pngBytes(images::filled(64, 64, images::kGreen));
    cover.resize(8'000'000, 0);
    std::filesystem::create_directories(library());
    const std::string first = library() + "/Song 001.mp3";
    images::writeSong(first, 1, {.codec = images::SongCodec::mp3, .silent = true}, {{}, cover});
    const SparseCopies copies(images::readFile(first));
    for (int i = 2; i <= songs; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/Song %03d.mp3", i);
        copies.write(library() + name);
    }

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "row 0: Songs | " + count, 240000)) << session.output();
    ASSERT_TRUE(session.step("tap Songs | " + count, "row 0: Song 001", 120000)) << session.output();
    // A page of rows at a time, each screen printed whole before the next.
    bool atTheEnd = false;
    const std::string end = "\u2013" + std::to_string(songs - 1) + " of " + count + "\n";
    for (int page = 0; page < songs && !atTheEnd; ++page) {
        ASSERT_TRUE(session.step("scroll down", " of " + count + "\n")) << session.output();
        atTheEnd = session.sinceLastCommand().find(end) != std::string::npos;
    }
    ASSERT_TRUE(atTheEnd) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, peakLimit) << peak / (1024 * 1024) << " MB";
}

}  // namespace
