#pragma once
#include <string>

#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaProbeAnswer.h"

namespace platform {

// The one way a song or video file is opened with libavformat. Files come
// from the user's folders, so they are outside input: the file is opened
// once, its descriptor handed to the media probe (MediaProbeClient), a
// confined process that opens it with the same library and options within
// bounds of memory and time, and only a file the probe opened is then opened
// here, through the same descriptor (MediaInput), never again by its name.
class MediaFileOpener {
public:
    // The opened file with its streams found, or null with `error` (when
    // given) set to a sentence saying why: not a regular file, the video
    // libraries missing, a container not on the list, a file the probe could
    // not open within its bounds, or a damaged file.
    static libav::FormatHandle open(const std::string& path, std::string* error = nullptr);

    // The probe's answer for the file, without opening it here; `fd` (when
    // given) receives the descriptor the probe read, open for reading, so
    // that the caller reads the same file (the cover at its place); it is -1
    // when the file did not open.
    static MediaProbeAnswer probe(const std::string& path, int* fd = nullptr);
};

}  // namespace platform
