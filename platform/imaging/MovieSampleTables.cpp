#include "platform/imaging/MovieSampleTables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t tag(const char (&name)[5]) {
    return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) | (uint32_t(uint8_t(name[2])) << 8) |
           uint32_t(uint8_t(name[3]));
}

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

// The library gives up on boxes nested deeper than this.
constexpr int kMaxDepth = 10;
// Sample descriptions are searched for the names of tables; past this size
// one is refused instead.
constexpr uint64_t kMaxSearchedBytes = 64ull * 1024 * 1024;
// The library splits a chunk of uncompressed sound into entries of this many
// samples.
constexpr uint64_t kSamplesPerSoundEntry = 1024;

// Boxes whose children the library parses as boxes.
constexpr std::array kContainers = {tag("moov"), tag("trak"), tag("mdia"), tag("minf"), tag("stbl"),
                                    tag("edts"), tag("mvex"), tag("dinf"), tag("moof"), tag("traf"),
                                    tag("mfra"), tag("udta"), tag("ilst"), tag("meta")};
// Names that must not appear in a track's sample descriptions, whose
// entries end in boxes the library parses too.
constexpr std::array kCountedNames = {tag("stsz"), tag("stz2"), tag("stsc"), tag("stco"), tag("co64"), tag("stts"),
                                      tag("ctts"), tag("trun"), tag("trak"), tag("moov"), tag("moof"), tag("traf"),
                                      tag("stbl"), tag("minf"), tag("mdia"), tag("cmov"), tag("sidx"), tag("tfra")};

template <size_t N>
bool among(const std::array<uint32_t, N>& names, uint32_t type) {
    return std::find(names.begin(), names.end(), type) != names.end();
}

// What the walk learns of one track.
struct Track {
    uint32_t handler = 0;
    uint64_t sizedSamples = 0;  // largest sample count of a size table
    uint64_t timedSamples = 0;  // samples of the time table
    uint64_t timeEntries = 0;
    uint32_t firstDelta = 0;
    uint64_t chunks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> chunkRuns;  // first chunk, samples per chunk

    // The index entries the library makes for the track: one per sample, or,
    // for uncompressed sound whose every sample lasts one tick, one per
    // piece of a chunk.
    uint64_t indexEntries() const {
        if (handler != tag("soun") || timeEntries != 1 || firstDelta != 1) return std::max(sizedSamples, timedSamples);
        uint64_t entries = 0;
        for (size_t i = 0; i < chunkRuns.size(); ++i) {
            const int64_t first = chunkRuns[i].first;
            const int64_t next = i + 1 < chunkRuns.size() ? int64_t(chunkRuns[i + 1].first) : int64_t(chunks) + 1;
            const uint64_t inRun = uint64_t(std::clamp<int64_t>(next - first, 1, int64_t(std::max<uint64_t>(chunks, 1))));
            const uint64_t perChunk = (std::max<uint64_t>(chunkRuns[i].second, 1) + kSamplesPerSoundEntry - 1) /
                                      kSamplesPerSoundEntry;
            entries += inRun * perChunk;
            if (entries > MovieSampleTables::kMaxIndexEntries) break;
        }
        return entries;
    }
};

class BoxWalk {
public:
    BoxWalk(int fd, uint64_t size) : fd_(fd), size_(size) {}

    std::optional<std::string> run() {
        uint64_t start = afterId3Tags();
        walk(start, size_, 0);
        if (refused_) return refused_;
        uint64_t total = otherEntries_;
        for (const auto& track : tracks_) total += track.indexEntries();
        if (total > MovieSampleTables::kMaxIndexEntries) return std::string("The file claims more samples than can be read.");
        return std::nullopt;
    }

private:
    bool read(uint64_t at, void* out, size_t n) const {
        if (at > size_ || n > size_ - at) return false;
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(fd_, bytes + done, n - done, off_t(at + done));
            if (got <= 0) return false;
            done += size_t(got);
        }
        return true;
    }

    void refuse(const char* why) {
        if (!refused_) refused_ = why;
    }

    // The library reads the tags of an ID3v2 block before the file's boxes.
    uint64_t afterId3Tags() const {
        uint64_t at = 0;
        uint8_t head[10];
        while (read(at, head, sizeof head) && std::memcmp(head, "ID3", 3) == 0) {
            const uint64_t length = (uint64_t(head[6] & 0x7F) << 21) | (uint64_t(head[7] & 0x7F) << 14) |
                                    (uint64_t(head[8] & 0x7F) << 7) | uint64_t(head[9] & 0x7F);
            at += 10 + length + ((head[5] & 0x10) ? 10 : 0);
        }
        return at;
    }

    // The boxes from `from` to `to`, as the library reads them: a size past
    // the end is cut there, a size that cannot be ends the list.
    void walk(uint64_t from, uint64_t to, int depth) {
        uint64_t at = from;
        while (!refused_ && to - at >= 8) {
            uint8_t head[16];
            if (!read(at, head, 8)) return;
            uint64_t size = be32(head);
            const uint32_t type = be32(head + 4);
            uint64_t header = 8;
            if (size == 1) {
                if (to - at < 16 || !read(at + 8, head + 8, 8)) return;
                size = be64(head + 8);
                header = 16;
            } else if (size == 0) {
                size = to - at;
            }
            if (size < header) return;
            size = std::min(size, to - at);
            box(type, at + header, at + size, depth);
            at += size;
        }
    }

    // The first child's name of a box, or 0.
    uint32_t firstChild(uint64_t from, uint64_t to) const {
        uint8_t head[8];
        return to - from >= 8 && read(from, head, 8) ? be32(head + 4) : 0;
    }

    void box(uint32_t type, uint64_t from, uint64_t to, int depth) {
        // Padding or a hidden movie header that the library reads as one
        // when its first child is the movie's.
        if (type == tag("free") || type == tag("skip") || type == tag("hoov")) {
            const uint32_t child = firstChild(from, to);
            if (child == tag("mvhd") || child == tag("cmov")) type = tag("moov");
        }
        if (type == tag("cmov")) return refuse("The file's movie header is compressed.");
        if (among(kContainers, type)) {
            if (depth >= kMaxDepth) return;
            if (type == tag("trak")) tracks_.emplace_back();
            // A metadata box has a version and flags before its children
            // in one form of the format and none in the other.
            if (type == tag("meta") && to - from >= 4) {
                uint8_t head[4];
                if (read(from, head, 4) && be32(head) == 0) from += 4;
            }
            walk(from, to, depth + 1);
            return;
        }
        const uint64_t length = to - from;
        switch (type) {
            case tag("stsz"): return sizeTable(from, length, false);
            case tag("stz2"): return sizeTable(from, length, true);
            case tag("stts"): return timeTable(from, length);
            case tag("stsc"): return chunkRunTable(from, length);
            case tag("stco"): return chunkTable(from, length, 4);
            case tag("co64"): return chunkTable(from, length, 8);
            case tag("ctts"): return fittedTable(from, length, 8);
            case tag("stss"):
            case tag("stps"): return fittedTable(from, length, 4);
            case tag("trun"): return fragmentRun(from, length);
            case tag("sidx"): return segmentIndex(from, length);
            case tag("tfra"): return fragmentAccess(from, length);
            case tag("hdlr"): {
                uint8_t body[12];
                if (!tracks_.empty() && length >= 12 && read(from, body, 12)) tracks_.back().handler = be32(body + 8);
                return;
            }
            case tag("stsd"): return search(from, to);
        }
    }

    // The entry count of a table (at `countAt`), when its entries of the
    // given size fit in the box after its head; else refused.
    std::optional<uint64_t> entryCount(uint64_t from, uint64_t length, uint64_t countAt, uint64_t headBytes,
                                       uint64_t entryBytes) {
        uint8_t body[4];
        if (length < headBytes || !read(from + countAt, body, 4)) {
            refuse("The file's sample tables are damaged.");
            return std::nullopt;
        }
        const uint64_t count = be32(body);
        if (entryBytes > 0 && count > (length - headBytes) / entryBytes) {
            refuse("The file's sample tables claim more entries than they hold.");
            return std::nullopt;
        }
        return count;
    }

    // A full box: its version and flags, then an entry count.
    std::optional<uint64_t> entryCount(uint64_t from, uint64_t length, uint64_t entryBytes) {
        return entryCount(from, length, 4, 8, entryBytes);
    }

    void fittedTable(uint64_t from, uint64_t length, uint64_t entryBytes) { entryCount(from, length, entryBytes); }

    void sizeTable(uint64_t from, uint64_t length, bool compact) {
        uint8_t body[12];
        if (length < 12 || !read(from, body, 12)) return refuse("The file's sample tables are damaged.");
        const uint64_t count = be32(body + 8);
        uint64_t bits = compact ? body[7] : (be32(body + 4) == 0 ? 32 : 0);
        if (bits * count > (length - 12) * 8) return refuse("The file's sample tables claim more entries than they hold.");
        if (!tracks_.empty()) tracks_.back().sizedSamples = std::max(tracks_.back().sizedSamples, count);
    }

    void timeTable(uint64_t from, uint64_t length) {
        const auto count = entryCount(from, length, 8);
        if (!count || tracks_.empty()) return;
        Track& track = tracks_.back();
        track.timeEntries = *count;
        track.timedSamples = 0;
        eachEntry(from + 8, *count, 8, [&](const uint8_t* entry, uint64_t index) {
            track.timedSamples += be32(entry);
            if (index == 0) track.firstDelta = be32(entry + 4);
        });
    }

    void chunkRunTable(uint64_t from, uint64_t length) {
        const auto count = entryCount(from, length, 12);
        if (!count || tracks_.empty()) return;
        // Each run lasts a chunk at least.
        if (*count > MovieSampleTables::kMaxIndexEntries)
            return refuse("The file claims more samples than can be read.");
        Track& track = tracks_.back();
        track.chunkRuns.clear();
        track.chunkRuns.reserve(size_t(*count));
        eachEntry(from + 8, *count, 12,
                  [&](const uint8_t* entry, uint64_t) { track.chunkRuns.emplace_back(be32(entry), be32(entry + 4)); });
    }

    void chunkTable(uint64_t from, uint64_t length, uint64_t entryBytes) {
        const auto count = entryCount(from, length, entryBytes);
        if (count && !tracks_.empty()) tracks_.back().chunks = std::max(tracks_.back().chunks, *count);
    }

    void fragmentRun(uint64_t from, uint64_t length) {
        uint8_t body[4];
        if (length < 8 || !read(from, body, 4)) return refuse("The file's sample tables are damaged.");
        const uint32_t flags = be32(body) & 0xFFFFFF;
        const uint64_t head = 8 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
        uint64_t perSample = 0;
        for (uint32_t field : {0x100u, 0x200u, 0x400u, 0x800u})
            if (flags & field) perSample += 4;
        if (const auto count = entryCount(from, length, 4, head, perSample)) otherEntries_ += *count;
    }

    void segmentIndex(uint64_t from, uint64_t length) {
        uint8_t version = 0;
        if (length < 4 || !read(from, &version, 1)) return refuse("The file's sample tables are damaged.");
        const uint64_t head = version == 0 ? 24 : 32;  // the count is the last two bytes
        uint8_t body[2];
        if (length < head || !read(from + head - 2, body, 2)) return refuse("The file's sample tables are damaged.");
        const uint64_t count = (uint64_t(body[0]) << 8) | body[1];
        if (count > (length - head) / 12) return refuse("The file's sample tables claim more entries than they hold.");
        otherEntries_ += count;
    }

    void fragmentAccess(uint64_t from, uint64_t length) {
        uint8_t body[16];
        if (length < 16 || !read(from, body, 16)) return refuse("The file's sample tables are damaged.");
        const uint32_t sizes = be32(body + 8);
        const uint64_t entryBytes = (body[0] == 1 ? 16 : 8) + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
        if (const auto count = entryCount(from, length, 12, 16, entryBytes)) otherEntries_ += *count;
    }

    // Calls `each` with every entry of a table, read in blocks.
    template <class Each>
    void eachEntry(uint64_t from, uint64_t count, size_t entryBytes, Each each) {
        std::vector<uint8_t> block;
        const uint64_t perBlock = 4096;
        for (uint64_t index = 0; index < count && !refused_;) {
            const uint64_t n = std::min(perBlock, count - index);
            block.resize(size_t(n) * entryBytes);
            if (!read(from + index * entryBytes, block.data(), block.size())) return refuse("The file's sample tables are damaged.");
            for (uint64_t i = 0; i < n; ++i) each(block.data() + i * entryBytes, index + i);
            index += n;
        }
    }

    // Refuses a box that holds the name of a table or a container the walk
    // counts: the library would read it there, beyond the walk.
    void search(uint64_t from, uint64_t to) {
        if (to - from > kMaxSearchedBytes) return refuse("The file's sample descriptions are too large.");
        std::vector<uint8_t> block(64 * 1024);
        for (uint64_t at = from; at + 4 <= to;) {
            const size_t n = size_t(std::min<uint64_t>(block.size(), to - at));
            if (!read(at, block.data(), n)) return;
            for (size_t i = 0; i + 4 <= n; ++i) {
                if (among(kCountedNames, be32(block.data() + i)))
                    return refuse("The file holds sample tables in a place they cannot be counted.");
            }
            if (at + n >= to) return;
            at += n - 3;  // a name across two blocks
        }
    }

    int fd_;
    uint64_t size_;
    std::vector<Track> tracks_;
    uint64_t otherEntries_ = 0;  // fragments' samples, segment and access indexes
    std::optional<std::string> refused_;
};

}  // namespace

std::optional<std::string> MovieSampleTables::refusal(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::string("The file is not a regular file.");
    return BoxWalk(fd, uint64_t(status.st_size)).run();
}

}  // namespace platform
