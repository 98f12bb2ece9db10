/*
 * Builds a QuickTime file in memory in which many frames share a few stored JPEG pictures. Runs of
 * frames become one offset and one size per frame, and movieBox writes these into the track's
 * tables through MovieWriter, whose stack of open boxes lets boxes nest. The file holds the type
 * box, the movie box, then the pictures, so every offset depends on the movie box's own length.
 * The box is therefore built twice: once to be measured, once with the final offsets.
 */
#include "OnePictureMovie.h"

#include <string_view>

#include "ImageFixtures.h"

namespace quilltest::images {
namespace {

// Writes boxes of the movie file, each opened, filled and closed: closing
// writes its size in front of it.
class MovieWriter {
public:
    MovieWriter& u16(uint32_t v) { return put(v, 2); }
    MovieWriter& u32(uint64_t v) { return put(v, 4); }
    MovieWriter& code(std::string_view fourcc) {
        out_.insert(out_.end(), fourcc.begin(), fourcc.end());
        return *this;
    }
    MovieWriter& zeros(size_t n) {
        out_.resize(out_.size() + n, 0);
        return *this;
    }
    // Remembers where the box starts and leaves four zero bytes there, which close() overwrites
    // once the content is known.
    MovieWriter& open(std::string_view type) {
        starts_.push_back(out_.size());
        return u32(0).code(type);
    }
    // A box of version 0 without flags.
    MovieWriter& openFull(std::string_view type) { return open(type).u32(0); }
    // Closes the innermost open box, so a child must be closed before its parent and every close
    // needs an open before it. The size counts the box's own 8-byte header: the stss box below has
    // 12 bytes from openFull and two 4-byte values, so 20 is written as 00 00 00 14.
    MovieWriter& close() {
        const size_t at = starts_.back();
        starts_.pop_back();
        const uint64_t size = out_.size() - at;
        for (int i = 0; i < 4; ++i) out_[at + size_t(i)] = uint8_t(size >> (24 - 8 * i));
        return *this;
    }
    // The identity matrix: 0x10000 is 1.0 in 16.16 fixed point, while the last entry is 2.30,
    // where 1.0 is 0x40000000.
    MovieWriter& matrix() { return u32(0x10000).u32(0).u32(0).u32(0).u32(0x10000).u32(0).u32(0).u32(0).u32(0x40000000); }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    // Big-endian, highest byte first: 0x55C4 as two bytes gives 55 C4. Bits above the width asked
    // for are dropped.
    MovieWriter& put(uint64_t v, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out_.push_back(uint8_t(v >> shift));
        return *this;
    }
    std::vector<uint8_t> out_;
    std::vector<size_t> starts_;
};

// The movie box: one video track whose frames lie at the offsets given,
// each picture of the size given.
std::vector<uint8_t> movieBox(int width, int height, const std::vector<uint64_t>& offsets,
                              const std::vector<uint64_t>& sizes) {
    constexpr uint32_t kNanoseconds = 1'000'000'000;
    const auto frames = uint32_t(offsets.size());
    MovieWriter w;
    w.open("moov");
    w.openFull("mvhd").u32(0).u32(0).u32(1000).u32(1).u32(0x10000).u16(0x100).zeros(10).matrix().zeros(24).u32(2).close();
    w.open("trak");
    w.open("tkhd").u32(3).u32(0).u32(0).u32(1).u32(0).u32(1).zeros(8).u16(0).u16(0).u16(0).u16(0).matrix();
    w.u32(uint32_t(width) << 16).u32(uint32_t(height) << 16).close();
    w.open("mdia");
    // The time scale is 1,000,000,000 ticks a second and stts gives each frame one tick, so the
    // duration in ticks equals the number of frames.
    w.openFull("mdhd").u32(0).u32(0).u32(kNanoseconds).u32(frames).u16(0x55C4).u16(0).close();
    w.openFull("hdlr").code("mhlr").code("vide").zeros(12).zeros(1).close();
    w.open("minf");
    w.openFull("vmhd").zeros(8).close();
    w.openFull("hdlr").code("dhlr").code("alis").zeros(12).zeros(1).close();
    w.open("dinf").openFull("dref").u32(1).openFull("alis").close().close().close();
    w.open("stbl");
    w.openFull("stsd").u32(1);
    w.open("jpeg").zeros(6).u16(1).zeros(16).u16(uint32_t(width)).u16(uint32_t(height)).u32(0x480000).u32(0x480000);
    w.u32(0).u16(1).zeros(32).u16(24).u16(0xFFFF).close();
    w.close();
    w.openFull("stts").u32(1).u32(frames).u32(1).close();
    w.openFull("stss").u32(1).u32(1).close();
    // One frame per chunk, which is why stco below can hold one offset per frame, even when
    // offsets repeat.
    w.openFull("stsc").u32(1).u32(1).u32(1).u32(1).close();
    w.openFull("stsz").u32(0).u32(frames);
    for (uint64_t size : sizes) w.u32(size);
    w.close();
    w.openFull("stco").u32(frames);
    for (uint64_t at : offsets) w.u32(at);
    w.close();
    w.close().close().close().close().close();
    return w.take();
}

}  // namespace

std::vector<uint8_t> jpegFramesMovie(int width, int height, const std::vector<FrameRun>& runs) {
    std::vector<uint64_t> offsets, sizes;
    uint64_t stored = 0;
    for (const auto& run : runs) {
        // Offsets count from the first picture for now. Two runs of 2 frames with pictures of 100
        // and 50 bytes give 0, 0, 100, 100 and stored = 150.
        offsets.insert(offsets.end(), size_t(run.frames), stored);
        sizes.insert(sizes.end(), size_t(run.frames), run.jpeg.size());
        stored += run.jpeg.size();
    }
    MovieWriter head;
    head.open("ftyp").code("qt  ").u32(0x200).code("qt  ").close();
    std::vector<uint8_t> out = head.take();
    // The movie box's size does not depend on where the pictures lie.
    const uint64_t dataAt = out.size() + movieBox(width, height, offsets, sizes).size() + 8;
    for (uint64_t& at : offsets) at += dataAt;
    const std::vector<uint8_t> moov = movieBox(width, height, offsets, sizes);
    out.insert(out.end(), moov.begin(), moov.end());
    MovieWriter data;
    // The size is written by hand because the pictures are appended to out directly; they must
    // follow in the order of runs, as the offsets assume.
    data.u32(8 + stored).code("mdat");
    const std::vector<uint8_t> mdat = data.take();
    out.insert(out.end(), mdat.begin(), mdat.end());
    for (const auto& run : runs) out.insert(out.end(), run.jpeg.begin(), run.jpeg.end());
    return out;
}

std::vector<uint8_t> onePictureMovie(int frames, int side) {
    return jpegFramesMovie(side, side, {{flatJpegBytes(side, side, 0x3070B0FF), frames}});
}

}  // namespace quilltest::images
