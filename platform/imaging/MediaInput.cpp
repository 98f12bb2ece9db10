/*
 * Lets the media library read a song or video through a descriptor that is already open.
 * MediaInput::open wraps it in an AVIOContext whose callbacks, readPacket and seekTo, turn the
 * library's reads and seeks into system calls, then opens the container and looks for its streams.
 * The descriptor's number itself travels as the callbacks' opaque pointer, so no state is
 * allocated for it. Until the format handle takes over, a failing step must release by hand what
 * was made before it.
 */
#include "platform/imaging/MediaInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

// The library's reading buffer, as its own file reading uses.
constexpr int kBufferBytes = 32 * 1024;

int descriptorOf(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

// A read interrupted by a signal is repeated. The end is told as AVERROR_EOF, the library's own
// mark for it, rather than as read's 0.
int readPacket(void* opaque, uint8_t* into, int size) {
    for (;;) {
        const ssize_t got = ::read(descriptorOf(opaque), into, static_cast<size_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = descriptorOf(opaque);
    // A question for the size, answered without moving the reading position. AVSEEK_FORCE, masked
    // out below, is a flag of the library that lseek does not know.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

std::atomic<uint64_t> gOpenings{0};  // process-wide: a count of the process's openings

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// QuickTime and MPEG-4 (mov, mp4, m4a, 3gp), MP3, raw AAC, WAVE, AIFF, CAF,
// FLAC, Ogg, Matroska and WebM, AVI, MPEG program and transport streams.
const char* const MediaInput::kContainerWhitelist = "mov,mp3,aac,wav,aiff,caf,flac,ogg,matroska,avi,mpeg,mpegts";

std::string MediaInput::extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot is in a folder's name: "/a.b/song" gives nothing,
    // "/a/Song.MP3" gives "mp3".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string extension = path.substr(dot + 1);
    if (extension.empty() || extension.size() > 8) return {};
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
    }
    return extension;
}

uint64_t MediaInput::openings() { return gOpenings.load(); }

libav::FormatHandle MediaInput::open(int fd, std::string* error, const std::string& extension) {
    // Counted before anything can fail, so refused files count too.
    gOpenings.fetch_add(1);
    const LibavLibrary* library = LibavLibrary::get();
    if (!library) {
        ::close(fd);
        fail(error, "The media libraries are not available.");
        return nullptr;
    }
    const LibavLibrary& av = *library;
    // From the start, whoever read the descriptor before.
    ::lseek(fd, 0, SEEK_SET);
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kBufferBytes));
    AVIOContext* io = buffer ? av.avio_alloc_context(buffer, kBufferBytes, 0, reinterpret_cast<void*>(intptr_t{fd}),
                                                     readPacket, nullptr, seekTo)
                             : nullptr;
    AVFormatContext* opened = io ? av.avformat_alloc_context() : nullptr;
    if (!opened) {
        // Freeing the AVIOContext leaves its buffer allocated, so the buffer is freed on its own;
        // av_free accepts null.
        if (io) av.avio_context_free(&io);
        av.av_free(buffer);
        ::close(fd);
        fail(error, "The file cannot be read.");
        return nullptr;
    }
    opened->pb = io;
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    av.av_dict_set(&options, "format_whitelist", kContainerWhitelist, 0);
    // Checked again here, as the caller may pass any text: "mp3" gives the name "media.mp3", "a/b"
    // gives an empty one. With pb set, the library takes the name only as a hint.
    const std::string hint = extensionOf("media." + extension);
    const std::string name = hint.empty() ? std::string() : "media." + hint;
    const int result = av.avformat_open_input(&opened, name.c_str(), nullptr, &options);
    av.av_dict_free(&options);
    // The buffer is freed through io, since the library may have replaced the one allocated above.
    if (result < 0) {
        // The context is freed by the failed opening; the reading is ours.
        av.av_free(io->buffer);
        av.avio_context_free(&io);
        ::close(fd);
        fail(error, "The file is not a song or video that can be opened.");
        return nullptr;
    }
    // From here the handle owns the context, so the failure below frees nothing by hand.
    libav::FormatHandle format(opened);
    if (av.avformat_find_stream_info(format.get(), nullptr) < 0) {
        fail(error, "The file's streams cannot be read.");
        return nullptr;
    }
    return format;
}

}  // namespace platform
