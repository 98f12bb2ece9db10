#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The sample tables of a QuickTime or MPEG-4 file, counted before the media
// library reads them. The library keeps an index entry per sample (and per
// fragment), built from counts the file states: a table of a few bytes can
// claim tens of millions of samples and so gigabytes of memory. This walks
// the boxes the library would parse (movie, tracks, fragments) without
// allocating per sample, and answers why a file must not be opened: a table
// whose entries do not fit in its box, a compressed movie header (its tables
// cannot be counted), a table in a place the walk does not count, or more
// index entries than kMaxIndexEntries. Files that are no such movie pass.
class MovieSampleTables {
public:
    // Hours of audio and video: over eight hours of AAC at 48 kHz, five of
    // 30-frame video with its sound, about 60 MB of the library's index.
    static constexpr uint64_t kMaxIndexEntries = 1'500'000;

    // The reason the file at the descriptor must not be opened, or none. The
    // descriptor is read with pread only.
    static std::optional<std::string> refusal(int fd);
};

}  // namespace platform
