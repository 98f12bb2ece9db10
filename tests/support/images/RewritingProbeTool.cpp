// quill_rewriting_probe: stands between the application and its media probe
// (QUILLMERE_MEDIA_PROBE names it) to play the attacker who wins the race
// between the probe's reading of a file and the application's: it starts the
// real probe (QUILL_REAL_MEDIA_PROBE), passes every message and answer on as
// they are, and once the probe has answered for a file as big as the one
// QUILL_REWRITE_WITH names, writes that one's bytes over it in place (same
// inode, same size) before the answer goes on.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/helper/HelperMessage.h"
#include "platform/helper/HelperProcess.h"

using platform::HelperMessage;

namespace {

constexpr int kApplication = 3;
constexpr uint32_t kProbe = 1;  // the probe's answer for a file

// A frame read whole: its kind, payload and the descriptor beside it.
bool readFrame(int socket, uint32_t& kind, std::string& payload, int* passed) {
    char head[HelperMessage::kHeaderBytes];
    if (!HelperMessage::readAll(socket, head, sizeof head, passed)) return false;
    const auto header = HelperMessage::header(head, 0, UINT32_MAX, UINT32_MAX);
    kind = header->first;
    payload.resize(header->second);
    return HelperMessage::readAll(socket, payload.data(), payload.size());
}

void rewrite(int fd, const std::vector<char>& with) {
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size != off_t(with.size())) return;
    const int writable = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
    if (writable < 0) return;
    if (::pwrite(writable, with.data(), with.size(), 0) != ssize_t(with.size())) std::perror("rewrite");
    ::close(writable);
}

}  // namespace

int main() {
    const char* real = std::getenv("QUILL_REAL_MEDIA_PROBE");
    const char* withPath = std::getenv("QUILL_REWRITE_WITH");
    if (!real || !withPath) return 2;
    std::ifstream in(withPath, std::ios::binary);
    const std::vector<char> with((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto probe = platform::HelperProcess::start(real, "quillmere-media");
    if (probe.pid < 0) return 2;
    uint32_t kind = 0;
    std::string payload;
    for (;;) {
        int file = -1;
        if (!readFrame(kApplication, kind, payload, &file)) break;
        const bool sent = HelperMessage::sendFrame(probe.socket, kind, payload, file);
        if (!sent || !readFrame(probe.socket, kind, payload, nullptr)) {
            if (file >= 0) ::close(file);
            break;
        }
        if (kind == kProbe && file >= 0) rewrite(file, with);
        if (file >= 0) ::close(file);
        if (!HelperMessage::sendFrame(kApplication, kind, payload)) break;
    }
    platform::HelperProcess::end(probe.pid, probe.socket);
    return 0;
}
