#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Where the bytes of a media file's attached picture (a song's cover) lie in
// the file, stored as they are, and which file that was. A library of songs
// keeps this place rather than the picture and reads the bytes again when the
// picture is shown: a cover can take megabytes, and the library holds every
// song for as long as it lives.
class AttachedPicturePlace {
public:
    // The picture's bytes are looked for in this much of the file's start
    // and of its end, where containers keep their tags and attachments.
    static constexpr uint64_t kSearchedBytes = 32ull * 1024 * 1024;
    // Places where the picture's first bytes appear that are compared in
    // full before the search gives up: a file made to repeat them cannot
    // make the search read it over and over.
    static constexpr int kComparedCandidates = 4;

    // The file as it was when the place was found.
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    uint64_t offset = 0;
    uint64_t length = 0;
    FileIdentity file;

    // The place of the picture's bytes in the regular file at the path (a
    // link is not followed): at `readAt` when the media library tells where
    // it read them (-1 when it does not) and they are there, else where they
    // are found in the searched parts of the file. None when the file does
    // not hold them as they are: a picture kept encoded (as Ogg's comments
    // keep it) or in pieces.
    static std::optional<AttachedPicturePlace> locate(const std::string& path, std::span<const uint8_t> picture,
                                                      int64_t readAt);
    // The same in the regular file open at the descriptor (read with pread
    // only).
    static std::optional<AttachedPicturePlace> locateIn(int fd, std::span<const uint8_t> picture, int64_t readAt);
    // The place of `length` bytes at the offset of the regular file open at
    // the descriptor, as the file is now (the caller has just read them
    // there); none when it is no regular file or they do not fit in it.
    static std::optional<AttachedPicturePlace> at(int fd, uint64_t offset, uint64_t length);

    // The place's bytes, read from the regular file at the path (a link is
    // not followed) while it is still the file the place was found in; none
    // when it is another or changed, or cannot be read.
    std::optional<std::vector<uint8_t>> readFrom(const std::string& path) const;
};

}  // namespace platform
