#pragma once
#include <string>

#include "platform/imaging/MediaProbeAnswer.h"

namespace platform {

// The one way a song or video file is admitted. Files come from the user's
// folders, so they are outside input: the file is opened once, its
// descriptor handed to the media probe (MediaProbeClient), a confined
// process that opens it with the media library within bounds of memory and
// time. The application never parses the container itself: what it needs
// of an admitted file beyond the probe's answer (its tracks and packets) a
// probe process reads through the same descriptor (MediaDemuxSession),
// never the name again.
class MediaFileOpener {
public:
    // The probe's answer for the file, without opening it here; `fd` (when
    // given) receives the descriptor the probe read, open for reading, so
    // that the caller reads the same file (the cover at its place); it is -1
    // when the file did not open.
    static MediaProbeAnswer probe(const std::string& path, int* fd = nullptr);
};

}  // namespace platform
