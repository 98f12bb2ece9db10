#include "platform/services/BinaryPlistCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;

uint64_t readBigEndian(const uint8_t* p, unsigned size) {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// Object kinds of the texts (strings and dictionary keys alike).
constexpr uint8_t kAsciiString = 0x5;
constexpr uint8_t kUtf16String = 0x6;
constexpr uint8_t kUid = 0x8;
constexpr uint64_t kMaxUid = 0xFFFFFFFF;

struct Graph {
    const uint8_t* bytes = nullptr;
    size_t tableStart = 0;  // objects live in [kHeaderSize, tableStart)
    unsigned offsetSize = 0;
    unsigned refSize = 0;
    uint64_t count = 0;
    const uint8_t* offsets = nullptr;

    // A text of `count` characters at `pos` must lie inside the object area,
    // hold no NUL character (the parser keeps texts as C strings and stops the
    // process on one holding U+0000) and, in UTF-16, pair its surrogates (the
    // parser drops a lone one, which would change the text unseen).
    bool textIsSound(uint8_t kind, uint64_t pos, uint64_t count) const {
        const uint64_t unit = kind == kUtf16String ? 2 : 1;
        if (count > (tableStart - pos) / unit) return false;
        const uint8_t* p = bytes + pos;
        if (unit == 1) return std::memchr(p, 0, count) == nullptr;
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned u = (unsigned{p[2 * i]} << 8) | p[2 * i + 1];
            if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                const unsigned next = i + 1 < count ? (unsigned{p[2 * i + 2]} << 8) | p[2 * i + 3] : 0;
                if (next < 0xDC00 || next > 0xDFFF) return false;
                ++i;
            }
        }
        return true;
    }

    // An archive reference (UID), read at its full width (one to eight
    // bytes), must fit the 32 bits the parser keeps of it: it would cut a
    // wider one to its low bits, which name another object of the archive.
    bool uidIsSound(uint8_t marker, uint64_t pos) const {
        const unsigned width = (marker & 0x0F) + 1u;
        if (width > 8 || width > tableStart - pos) return false;
        return readBigEndian(bytes + pos, width) <= kMaxUid;
    }

    // The references of a container object; false when the object is damaged
    // (a text is checked here too: it has no references).
    bool children(uint64_t index, const uint8_t*& refs, uint64_t& refCount) const {
        refs = nullptr;
        refCount = 0;
        uint64_t offset = readBigEndian(offsets + index * offsetSize, offsetSize);
        if (offset < kHeaderSize || offset >= tableStart) return false;
        uint8_t marker = bytes[offset];
        uint8_t kind = marker >> 4;
        const bool text = kind == kAsciiString || kind == kUtf16String;
        if (kind == kUid) return uidIsSound(marker, offset + 1);
        if (!text && kind != 0xA && kind != 0xC && kind != 0xD) return true;  // no children
        uint64_t pos = offset + 1;
        uint64_t n = marker & 0x0F;
        if (n == 0x0F) {
            if (pos >= tableStart) return false;
            uint8_t intMarker = bytes[pos++];
            if ((intMarker >> 4) != 0x1) return false;
            unsigned size = 1u << (intMarker & 0x0F);
            if (size > 8 || pos + size > tableStart) return false;
            n = readBigEndian(bytes + pos, size);
            pos += size;
        }
        if (text) return textIsSound(kind, pos, n);
        uint64_t perEntry = (kind == 0xD) ? 2 : 1;
        uint64_t room = (tableStart - pos) / refSize;
        if (n > room / perEntry) return false;  // more entries than the file can hold
        refs = bytes + pos;
        refCount = n * perEntry;
        return true;
    }
};

}  // namespace

bool BinaryPlistCheck::isSafe(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes) {
    if (!bytes || length < kHeaderSize + kTrailerSize) return false;
    if (std::memcmp(bytes, "bplist00", kHeaderSize) != 0) return false;
    const uint8_t* trailer = bytes + length - kTrailerSize;
    Graph g;
    g.bytes = bytes;
    g.offsetSize = trailer[6];
    g.refSize = trailer[7];
    g.count = readBigEndian(trailer + 8, 8);
    uint64_t top = readBigEndian(trailer + 16, 8);
    uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    if (g.offsetSize < 1 || g.offsetSize > 8 || g.refSize < 1 || g.refSize > 8) return false;
    if (g.count == 0 || top >= g.count) return false;
    size_t end = length - kTrailerSize;
    if (tableOffset < kHeaderSize || tableOffset > end) return false;
    if (g.count > (end - tableOffset) / g.offsetSize) return false;
    g.tableStart = tableOffset;
    g.offsets = bytes + tableOffset;

    // Iterative depth-first walk with colours: a grey node met again is a cycle.
    enum : uint8_t { White, Grey, Black };
    std::vector<uint8_t> colour(g.count, White);
    std::vector<uint32_t> height(g.count, 0);
    std::vector<uint64_t> nodes(g.count, 0);
    struct Frame {
        uint64_t index;
        const uint8_t* refs;
        uint64_t refCount;
        uint64_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](uint64_t index) -> bool {
        Frame f{index, nullptr, 0, 0};
        if (!g.children(index, f.refs, f.refCount)) return false;
        colour[index] = Grey;
        nodes[index] = 1;
        stack.push_back(f);
        // The root lies at depth 0: a value at most maxDepth below it.
        return static_cast<int>(stack.size()) - 1 <= maxDepth;
    };
    if (!enter(top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.refCount) {
            uint64_t child = readBigEndian(f.refs + f.next * g.refSize, g.refSize);
            ++f.next;
            if (child >= g.count) return false;
            if (colour[child] == Grey) return false;  // cycle
            if (colour[child] == White) {
                if (!enter(child)) return false;
                continue;
            }
            // Already finished: take its measures.
            height[f.index] = std::max(height[f.index], height[child] + 1);
            nodes[f.index] += nodes[child];
            if (nodes[f.index] > maxNodes) return false;
            continue;
        }
        uint64_t done = f.index;
        colour[done] = Black;
        stack.pop_back();
        if (!stack.empty()) {
            Frame& parent = stack.back();
            height[parent.index] = std::max(height[parent.index], height[done] + 1);
            nodes[parent.index] += nodes[done];
            if (nodes[parent.index] > maxNodes) return false;
        }
    }
    return static_cast<int>(height[top]) <= maxDepth && nodes[top] <= maxNodes;
}

}  // namespace platform
