#pragma once
// A movie made to cost its decoder: many frames, close together, that are all
// the same large picture stored once.
#include <cstdint>
#include <vector>

namespace quilltest::images {

// A QuickTime movie of JPEG frames (the codec "jpeg") of width x height, 1 ns
// apart, in runs of one picture each: a run's frames all point at the same
// bytes in the file, its picture stored once. Only the first frame is listed
// as a key frame.
struct FrameRun {
    std::vector<uint8_t> jpeg;
    int frames;
};
std::vector<uint8_t> jpegFramesMovie(int width, int height, const std::vector<FrameRun>& runs);

// The one-picture movie: 300 frames of one flat picture of 100 million
// pixels (flatJpegBytes), in 1.5 MB. A decoder that reads on to a time past
// the frames (a thumbnail at one second) decodes every one, at full size
// unless it reduces them.
std::vector<uint8_t> onePictureMovie(int frames = 300, int side = 10000);

}  // namespace quilltest::images
