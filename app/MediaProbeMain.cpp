// quillmere-media: the application's media probe. The application starts it
// beside its own executable with the conversation's socket as descriptor 3;
// each message hands it a song or video file as a descriptor. It loads the
// media library, confines itself before it reads a byte of any file, and
// answers until the socket closes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "MediaProbeAllocations.h"
#include "platform/imaging/MediaProbeService.h"

int main() {
    constexpr int kSocket = 3;
    // Nothing else of the application's is kept open here.
    ::close_range(kSocket + 1, UINT_MAX, 0);
    struct stat info {};
    if (::fstat(kSocket, &info) != 0 || !S_ISSOCK(info.st_mode)) return 2;
    return platform::MediaProbeService::serve(kSocket, &MediaProbeAllocations::failures);
}
