// The media probe's start as quillmere-media makes it (the library loaded,
// the process confined), then the test's checks from inside:
//   quill-probe-confinement SONG PATH...
// The song is opened before the confinement, as the application hands its
// files over; each PATH must not open once confined. Exit status: 0 when all
// holds, else bits: 1 not confined, 2 a PATH opened, 4 the song not
// answered as one.
#include <fcntl.h>
#include <unistd.h>

#include "platform/imaging/MediaProbeService.h"

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const int song = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (song < 0) return 65;
    int faults = platform::MediaProbeService::loadAndConfine() ? 0 : 1;
    for (int i = 2; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            faults |= 2;
            ::close(fd);
        }
    }
    const platform::MediaProbeAnswer answer = platform::MediaProbeService::probe(song, "m4a");
    if (!answer.opened || !answer.audio || answer.title != "Confined") faults |= 4;
    return faults;
}
