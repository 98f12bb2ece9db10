/*
 * Finds the offset at which a file holds a picture's exact bytes, and reads them back later only
 * if the file is unchanged. locateIn() tries the offset it was given, then searches the start of
 * the file and then its end; Search looks for the picture's first bytes and compares the whole
 * picture at each hit. The file's identity is taken from the open descriptor and stored with the
 * place, and readFrom() compares it before it reads. Failures of any kind answer none.
 */
#include "platform/imaging/AttachedPicturePlace.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

constexpr size_t kChunkBytes = 1024 * 1024;
// The picture's first bytes, looked for before a place is compared in full.
constexpr size_t kPrefixBytes = 64;

// The regular file at the path with its identity; a link is not followed,
// and the open does not wait on a pipe put in the file's place.
bool identityOf(int fd, AttachedPicturePlace::FileIdentity& identity) {
    // Asked of the descriptor rather than the path, so the identity belongs to the file whose
    // bytes are read, even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = uint64_t(st.st_size);
    identity.modifiedNanoseconds = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return true;
}

UniqueFd openRegular(const std::string& path, AttachedPicturePlace::FileIdentity& identity) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd || !identityOf(fd.get(), identity)) return UniqueFd();
    return fd;
}

// pread may give fewer bytes than asked, so it is repeated until all n are there. The end of the
// file before that counts as failure, and `into` may then be partly written.
bool preadAll(int fd, uint64_t at, uint8_t* into, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t got = ::pread(fd, into + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

class Search {
public:
    Search(int fd, uint64_t size, std::span<const uint8_t> picture) : fd_(fd), size_(size), picture_(picture) {}

    // Whether the file holds the picture at the offset.
    bool holdsAt(uint64_t at) {
        // Written as a subtraction because at + picture size could wrap around. With a file of 100
        // bytes and a picture of 30, offset 70 passes and 71 does not.
        if (at > size_ || picture_.size() > size_ - at) return false;
        buffer_.resize(std::min(kChunkBytes, picture_.size()));
        for (size_t done = 0; done < picture_.size();) {
            const size_t n = std::min(buffer_.size(), picture_.size() - done);
            if (!preadAll(fd_, at + done, buffer_.data(), n) || std::memcmp(buffer_.data(), picture_.data() + done, n) != 0)
                return false;
            done += n;
        }
        return true;
    }

    // The first offset in [from, to) where the file holds the picture,
    // within the candidates left to compare.
    std::optional<uint64_t> findIn(uint64_t from, uint64_t to) {
        // A picture shorter than kPrefixBytes is searched for whole. It must not be empty, or
        // prefix - 1 below would wrap; locateIn() sees to that.
        const size_t prefix = std::min(kPrefixBytes, picture_.size());
        std::vector<uint8_t> chunk;
        for (uint64_t at = from; at < to && candidatesLeft_ > 0; at += kChunkBytes) {
            // Each chunk reaches into the next by the prefix less a byte, so
            // a prefix across the seam is seen.
            const uint64_t end = std::min(size_, std::min(to, at + kChunkBytes) + prefix - 1);
            chunk.resize(size_t(end - at));
            if (!preadAll(fd_, at, chunk.data(), chunk.size())) return std::nullopt;
            for (size_t i = 0; i + prefix <= chunk.size();) {
                const void* found = ::memmem(chunk.data() + i, chunk.size() - i, picture_.data(), prefix);
                if (!found) break;
                const size_t hit = size_t(static_cast<const uint8_t*>(found) - chunk.data());
                const uint64_t offset = at + hit;
                if (offset >= to || hit >= kChunkBytes) break;
                // The count belongs to the Search, so the start and the end of the file share it:
                // four hits are compared in full, and a fifth ends the search.
                if (candidatesLeft_-- <= 0) return std::nullopt;
                if (holdsAt(offset)) return offset;
                // Moves on by one byte, not by the prefix, since the true place may overlap a
                // false hit.
                i = hit + 1;
            }
        }
        return std::nullopt;
    }

private:
    int fd_;
    uint64_t size_;
    std::span<const uint8_t> picture_;
    std::vector<uint8_t> buffer_;
    int candidatesLeft_ = AttachedPicturePlace::kComparedCandidates;
};

}  // namespace

std::optional<AttachedPicturePlace> AttachedPicturePlace::locate(const std::string& path,
                                                                 std::span<const uint8_t> picture, int64_t readAt) {
    if (picture.empty()) return std::nullopt;
    AttachedPicturePlace::FileIdentity identity;
    const UniqueFd fd = openRegular(path, identity);
    if (!fd) return std::nullopt;
    return locateIn(fd.get(), picture, readAt);
}

std::optional<AttachedPicturePlace> AttachedPicturePlace::locateIn(int fd, std::span<const uint8_t> picture,
                                                                   int64_t readAt) {
    AttachedPicturePlace place;
    if (picture.empty() || !identityOf(fd, place.file)) return std::nullopt;
    const uint64_t size = place.file.size;
    place.length = picture.size();
    Search search(fd, size, picture);
    // The given offset is only a hint, and its bytes are compared like any other place. This check
    // does not use up a candidate.
    if (readAt >= 0 && search.holdsAt(uint64_t(readAt))) {
        place.offset = uint64_t(readAt);
        return place;
    }
    const uint64_t headEnd = std::min(size, kSearchedBytes);
    std::optional<uint64_t> found = search.findIn(0, headEnd);
    // The end part never reaches back into the start already searched. A 40 MiB file is searched
    // from 0 to 32 and from 32 to 40; in one of 100 MiB the end part starts at 68, and pictures
    // starting between 32 and 68 are not found.
    if (!found && size > headEnd) found = search.findIn(std::max(headEnd, size - kSearchedBytes), size);
    if (!found) return std::nullopt;
    place.offset = *found;
    return place;
}

std::optional<AttachedPicturePlace> AttachedPicturePlace::at(int fd, uint64_t offset, uint64_t length) {
    AttachedPicturePlace place;
    // The offset is checked first, so that the subtraction after it cannot wrap around.
    if (length == 0 || !identityOf(fd, place.file) || offset > place.file.size || length > place.file.size - offset)
        return std::nullopt;
    place.offset = offset;
    place.length = length;
    return place;
}

std::optional<std::vector<uint8_t>> AttachedPicturePlace::readFrom(const std::string& path) const {
    FileIdentity now;
    const UniqueFd fd = openRegular(path, now);
    // offset and length are public fields, so they are checked against the file again, and before
    // a buffer of that length is allocated.
    if (!fd || now != file || offset > now.size || length > now.size - offset) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!preadAll(fd.get(), offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

}  // namespace platform
