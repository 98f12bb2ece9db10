/*
 * Measures how fast parseListLine reads a UNIX folder listing. A million made-up lines are built
 * before the timing starts, then each pass hands them to the parser one by one, by offset and
 * length in a single buffer. The parser's return values are summed, and a sum other than the line
 * count ends the run with an error instead of a speed.
 */
#include "transfer/ParseListLine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A large folder's UNIX listing: a mix of files and folders, times of day and
// years, names of varying length, laid out one after another in one buffer as
// a listing arrives from the server.
struct Listing {
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> lines;  // offset, length
};

Listing makeUnixListing(size_t count) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Listing listing;
    listing.bytes.reserve(count * 72);
    listing.lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string line = (i % 7 == 0) ? "drwxr-xr-x   2 " : "-rw-r--r--   1 ";
        line += "user     group    ";
        line += std::to_string((i * 7919) % 100000000);
        line += ' ';
        line += kMonths[i % 12];
        // Keeps the day column one width: i = 8 gives day 9 after two spaces, i = 9 gives day 10
        // after one.
        line += (i % 28 + 1 < 10) ? "  " : " ";
        line += std::to_string(i % 28 + 1);
        line += (i % 3 == 0) ? "  2019 " : " 09:41 ";
        line += "file name " + std::to_string(i) + ".dat";
        // Taken before the append, so the offset is that of the line's first byte; unlike a
        // pointer it stays valid when the buffer grows.
        listing.lines.emplace_back(static_cast<uint32_t>(listing.bytes.size()), static_cast<uint32_t>(line.size()));
        listing.bytes += line;
    }
    return listing;
}

void BM_ParseMillionUnixLines(benchmark::State& state) {
    const Listing listing = makeUnixListing(1000000);
    parse_handle handle;
    for (auto _ : state) {
        int64_t understood = 0;
        for (const auto& [offset, length] : listing.lines) {
            understood += parseListLine(handle, listing.bytes.data() + offset, static_cast<int32_t>(length));
            benchmark::DoNotOptimize(handle);
        }
        if (understood != static_cast<int64_t>(listing.lines.size())) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("a line was refused");
            break;
        }
        benchmark::DoNotOptimize(understood);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(listing.lines.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(listing.bytes.size()));
}
BENCHMARK(BM_ParseMillionUnixLines)->Unit(benchmark::kMillisecond);

}  // namespace
