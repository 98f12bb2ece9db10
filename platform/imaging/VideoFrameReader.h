#pragma once
#include <memory>
#include <string>

#include "platform/imaging/Bitmap.h"

namespace platform {

// Frames of a video file through FFmpeg's libraries (libavformat,
// libavcodec, libswscale), as an image generator of a media asset gives them.
class VideoFrameReader {
public:
    // The frame shown at `seconds` (the first frame at or after that time;
    // the last frame of a shorter video), turned upright by the track's
    // rotation and shrunk to fit maxWidth x maxHeight (never enlarged; 0
    // means no limit). Null when the file holds no decodable video.
    static std::shared_ptr<Bitmap> copyFrameAtTime(const std::string& path, double seconds, int maxWidth,
                                                   int maxHeight);
};

}  // namespace platform
