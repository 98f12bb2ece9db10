#pragma once
#include <string>

#include "platform/imaging/LibavHandles.h"

namespace platform {

// The one way a song or video file is opened with libavformat. Files come
// from the user's folders, so they are outside input: only the "file"
// protocol is allowed, and only the containers of songs and videos. Without
// those limits a playlist named .mp4 would read (or fetch) whatever it names.
// A movie's sample tables are counted first (MovieSampleTables): one that
// claims more samples than can be indexed is not opened.
class MediaFileOpener {
public:
    // Containers that may be opened, as demuxer names.
    static const char* const kContainerWhitelist;

    // The opened file with its streams found, or null with `error` (when
    // given) set to a sentence saying why: not a regular file, the video
    // libraries missing, a container not on the list, sample tables past the
    // bound, or a damaged file.
    static libav::FormatHandle open(const std::string& path, std::string* error = nullptr);
};

}  // namespace platform
