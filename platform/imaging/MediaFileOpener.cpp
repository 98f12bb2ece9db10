#include "platform/imaging/MediaFileOpener.h"

#include <fcntl.h>

#include <cerrno>
#include <sys/stat.h>

#include "platform/imaging/MediaInput.h"
#include "platform/imaging/MediaProbeClient.h"
#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

MediaProbeAnswer openerRefused(const char* why) {
    MediaProbeAnswer answer;
    answer.reason = why;
    return answer;
}

// The file opened for reading, a regular file only: opening a pipe or a
// device would wait for data that may never come (the opening itself does
// not wait for a writer, nor for another program's write lease: such a file
// is busy, and read again next time).
UniqueFd openRegular(const std::string& path, const char** why, bool* again) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file && errno == EWOULDBLOCK) {
        *why = MediaProbeAnswer::kBusy;
        *again = true;
        return UniqueFd();
    }
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = "The file is not a regular file.";
        return UniqueFd();
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace

MediaProbeAnswer MediaFileOpener::probe(const std::string& path, int* fd) {
    if (fd) *fd = -1;
    const char* why = nullptr;
    bool again = false;
    UniqueFd file = openRegular(path, &why, &again);
    if (!file) {
        MediaProbeAnswer refused = openerRefused(why);
        refused.again = again;
        return refused;
    }
    if (!LibavLibrary::get()) return openerRefused("The media libraries are not available.");
    MediaProbeAnswer answer = MediaProbeClient::probe(file.get(), MediaInput::extensionOf(path));
    if (answer.opened && fd) *fd = file.release();
    return answer;
}

}  // namespace platform
