#pragma once
#include <cstdint>
#include <string>

#include "platform/imaging/LibavHandles.h"

namespace platform {

// The one way the media library reads a song or video file: through an open
// descriptor, never by a name (so what was checked is what is read), with
// only the containers of songs and videos allowed. Files come from the
// user's folders, so they are outside input: without the list a playlist
// named .mp4 would read (or fetch) whatever it names. Only the media probe
// opens files this way (MediaProbeService, and MediaDemuxService for their
// packets), within its bounds: the application parses no container.
class MediaInput {
public:
    // Containers that may be opened, as demuxer names.
    static const char* const kContainerWhitelist;

    // The file behind the descriptor opened with its streams found, or null
    // with `error` (when given) set to a sentence saying why. The descriptor
    // is taken over: the handle closes it (at once on failure). The file
    // name's extension (when it is one, see extensionOf) helps the library
    // tell the container sooner; nothing is opened by it.
    static libav::FormatHandle open(int fd, std::string* error = nullptr, const std::string& extension = {});
    // The extension of the file name in lower case when it is a short run of
    // letters and digits, else empty.
    static std::string extensionOf(const std::string& path);
    // How many openings this process has made (the application makes none:
    // only the probe parses a container).
    static uint64_t openings();
};

}  // namespace platform
