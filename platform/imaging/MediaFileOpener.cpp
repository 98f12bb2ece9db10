#include "platform/imaging/MediaFileOpener.h"

#include <fcntl.h>

#include <filesystem>

#include "platform/imaging/MovieSampleTables.h"
#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// QuickTime and MPEG-4 (mov, mp4, m4a, 3gp), MP3, raw AAC, WAVE, AIFF, CAF,
// FLAC, Ogg, Matroska and WebM, AVI, MPEG program and transport streams.
const char* const MediaFileOpener::kContainerWhitelist = "mov,mp3,aac,wav,aiff,caf,flac,ogg,matroska,avi,mpeg,mpegts";

libav::FormatHandle MediaFileOpener::open(const std::string& path, std::string* error) {
    // Regular files only: opening a pipe or a device would wait for data
    // that may never come.
    std::error_code status;
    if (!std::filesystem::is_regular_file(path, status)) {
        fail(error, "The file is not a regular file.");
        return nullptr;
    }
    const LibavLibrary* library = LibavLibrary::get();
    if (!library) {
        fail(error, "The media libraries are not available.");
        return nullptr;
    }
    // The sample tables of a movie are counted before the library builds
    // its index of them, which a few bytes can make gigabytes large.
    {
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file) {
            fail(error, "The file cannot be read.");
            return nullptr;
        }
        if (auto why = MovieSampleTables::refusal(file.get())) {
            if (error) *error = *why;
            return nullptr;
        }
    }
    const LibavLibrary& av = *library;
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    av.av_dict_set(&options, "format_whitelist", kContainerWhitelist, 0);
    AVFormatContext* opened = nullptr;
    const int result = av.avformat_open_input(&opened, path.c_str(), nullptr, &options);
    av.av_dict_free(&options);
    if (result < 0) {
        fail(error, "The file is not a song or video that can be opened.");
        return nullptr;
    }
    libav::FormatHandle format(opened);
    if (av.avformat_find_stream_info(format.get(), nullptr) < 0) {
        fail(error, "The file's streams cannot be read.");
        return nullptr;
    }
    return format;
}

}  // namespace platform
