#pragma once
#include <memory>
#include <string>

#include "platform/imaging/Bitmap.h"

namespace platform {

// Frames of a video file through FFmpeg's libraries (libavformat,
// libavcodec, libswscale), as an image generator of a media asset gives them.
class VideoFrameReader {
public:
    // The frame shown at `seconds` (the first frame at or after that time,
    // decoding on from the key frame before it at most a few frames: past
    // them, the last one decoded; the last frame of a shorter video), turned
    // upright by the track's rotation and shrunk to fit maxWidth x maxHeight
    // (never enlarged; 0 means no limit). The decoder reads the picture
    // reduced where its codec can and still gives that size, each frame is
    // shrunk as it is decoded, and the decoder's pictures count against the
    // DecodeBudget. Null when the file holds no decodable video, when the
    // budget has no room for the decode, or when the decode is cancelled
    // (DecodeBudget::cancelled).
    static std::shared_ptr<Bitmap> copyFrameAtTime(const std::string& path, double seconds, int maxWidth,
                                                   int maxHeight);
};

}  // namespace platform
