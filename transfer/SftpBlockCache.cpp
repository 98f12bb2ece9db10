#include "transfer/SftpBlockCache.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each block starts with its usable size, in a header that keeps the data
// aligned as malloc's.
constexpr size_t kHeader = alignof(std::max_align_t);
constexpr size_t kClasses = SftpBlockCache::kLargestKept / SftpBlockCache::kBlockUnit + 1;

struct Kept {
    std::array<std::vector<void*>, kClasses> lists;
    size_t bytes = 0;
};

// The open scope's blocks of this thread; null outside a scope.
thread_local Kept* kept = nullptr;

size_t& usableSize(void* block) { return *static_cast<size_t*>(block); }
void* dataOf(void* block) { return static_cast<char*>(block) + kHeader; }
void* blockOf(void* data) { return static_cast<char*>(data) - kHeader; }

// The size a request is rounded to: a whole number of units in the kept
// range, the request itself outside it.
size_t roundedSize(size_t count) {
    if (count < SftpBlockCache::kSmallestKept || count > SftpBlockCache::kLargestKept) return count;
    return (count + SftpBlockCache::kBlockUnit - 1) / SftpBlockCache::kBlockUnit * SftpBlockCache::kBlockUnit;
}

bool keepable(size_t size) {
    return size >= SftpBlockCache::kSmallestKept && size <= SftpBlockCache::kLargestKept &&
           size % SftpBlockCache::kBlockUnit == 0;
}

}  // namespace

void* SftpBlockCache::allocate(size_t count, void**) {
    const size_t size = roundedSize(count);
    if (kept && keepable(size)) {
        auto& list = kept->lists[size / kBlockUnit];
        if (!list.empty()) {
            void* block = list.back();
            list.pop_back();
            kept->bytes -= size;
            return dataOf(block);
        }
    }
    if (size > SIZE_MAX - kHeader) return nullptr;
    void* block = std::malloc(kHeader + size);
    if (!block) return nullptr;
    usableSize(block) = size;
    return dataOf(block);
}

void SftpBlockCache::release(void* data, void**) {
    if (!data) return;
    void* block = blockOf(data);
    const size_t size = usableSize(block);
    if (kept && keepable(size) && kept->bytes + size <= kCachedBytes) {
        auto& list = kept->lists[size / kBlockUnit];
        // A list that cannot grow lets the block go instead.
        try {
            list.push_back(block);
            kept->bytes += size;
            return;
        } catch (...) {
        }
    }
    std::free(block);
}

void* SftpBlockCache::reallocate(void* data, size_t count, void** abstract) {
    if (!data) return allocate(count, abstract);
    const size_t size = usableSize(blockOf(data));
    if (count <= size) return data;
    void* moved = allocate(count, abstract);
    if (!moved) return nullptr;
    std::memcpy(moved, data, size);
    release(data, abstract);
    return moved;
}

SftpBlockCache::Scope::Scope() {
    if (kept) return;
    kept = new Kept;
    opened_ = true;
}

SftpBlockCache::Scope::~Scope() {
    if (!opened_) return;
    Kept* closing = kept;
    kept = nullptr;
    for (auto& list : closing->lists)
        for (void* block : list) std::free(block);
    delete closing;
}

size_t SftpBlockCache::cachedBytes() { return kept ? kept->bytes : 0; }
