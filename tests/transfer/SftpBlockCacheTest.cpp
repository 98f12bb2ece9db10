// The SFTP sessions' block cache: a transfer's bursts of packet blocks reuse
// their memory instead of faulting fresh pages in, what is kept stays within
// its bound and goes back when the transfer ends, and a block may end on any
// thread.
#include "transfer/SftpBlockCache.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The size of the block libssh2 takes for one packet of a transfer.
constexpr size_t kPacket = 32800;

long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// One burst as a download makes it: the packets of a few megabytes in
// flight arrive at once, are written, and are given back oldest first.
void burst(size_t packets) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < packets; ++i) {
        void* block = SftpBlockCache::allocate(kPacket, nullptr);
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(i), kPacket);
        blocks.push_back(block);
    }
    for (void* block : blocks) SftpBlockCache::release(block, nullptr);
}

// On a thread of its own, as a transfer's worker: its heap is its own.
template <class Body>
void onWorker(Body body) {
    std::thread worker(body);
    worker.join();
}

TEST(SftpBlockCacheTest, BurstsOfPacketsTakeNoFreshPagesWhileATransferRuns) {
    // 4 MiB in flight, as a download keeps; the heap gave such a burst's
    // pages back after each one and faulted them in again on the next.
    constexpr size_t kPerBurst = (size_t(4) << 20) / kPacket;
    long faults = -1;
    onWorker([&] {
        SftpBlockCache::Scope transfer;
        burst(kPerBurst);
        const long before = threadPageFaults();
        for (int i = 0; i < 32; ++i) burst(kPerBurst);
        faults = threadPageFaults() - before;
    });
    // Fewer fresh pages over 32 bursts than one burst touches (without the
    // cache each burst faulted in about all of its own again).
    EXPECT_LT(faults, static_cast<long>(kPerBurst * kPacket / 4096));
}

TEST(SftpBlockCacheTest, KeepsAtMostItsBoundAndNothingOnceTheTransferEnds) {
    onWorker([] {
        {
            SftpBlockCache::Scope transfer;
            // Three times what it keeps, given back at once.
            burst(3 * SftpBlockCache::kCachedBytes / kPacket);
            EXPECT_LE(SftpBlockCache::cachedBytes(), SftpBlockCache::kCachedBytes);
            EXPECT_GT(SftpBlockCache::cachedBytes(), SftpBlockCache::kCachedBytes - 2 * SftpBlockCache::kLargestKept);
            // A scope inside the first keeps into the same store.
            {
                SftpBlockCache::Scope inner;
                EXPECT_GT(SftpBlockCache::cachedBytes(), 0u);
            }
            EXPECT_GT(SftpBlockCache::cachedBytes(), 0u);
        }
        EXPECT_EQ(SftpBlockCache::cachedBytes(), 0u);
        // Outside a transfer nothing is kept.
        burst(16);
        EXPECT_EQ(SftpBlockCache::cachedBytes(), 0u);
    });
}

TEST(SftpBlockCacheTest, OnlyPacketSizedBlocksAreKept) {
    struct Case {
        size_t size;
        bool kept;
    };
    const Case cases[] = {
        {1, false},
        {SftpBlockCache::kSmallestKept - 1, false},
        {SftpBlockCache::kSmallestKept, true},
        {kPacket, true},
        {SftpBlockCache::kLargestKept, true},
        {SftpBlockCache::kLargestKept + 1, false},
        {size_t(1) << 20, false},
    };
    onWorker([&] {
        SftpBlockCache::Scope transfer;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.size);
            void* block = SftpBlockCache::allocate(c.size, nullptr);
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x5a, c.size);
            const size_t before = SftpBlockCache::cachedBytes();
            SftpBlockCache::release(block, nullptr);
            EXPECT_EQ(SftpBlockCache::cachedBytes() > before, c.kept);
            // A kept block is handed out again for a request of its size.
            if (c.kept) {
                EXPECT_EQ(SftpBlockCache::allocate(c.size, nullptr), block);
                SftpBlockCache::release(block, nullptr);
            }
        }
    });
}

TEST(SftpBlockCacheTest, AGrownBlockKeepsItsBytesAndABlockMayEndOnAnotherThread) {
    void* block = nullptr;
    onWorker([&] {
        SftpBlockCache::Scope transfer;
        char* bytes = static_cast<char*>(SftpBlockCache::reallocate(nullptr, 100, nullptr));
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 100; ++i) bytes[i] = static_cast<char>(i);
        // Growing within its rounded size and beyond it.
        for (const size_t size : {size_t(100), kPacket, size_t(200000)}) {
            bytes = static_cast<char*>(SftpBlockCache::reallocate(bytes, size, nullptr));
            ASSERT_NE(bytes, nullptr);
            for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], static_cast<char>(i)) << size;
        }
        SftpBlockCache::release(bytes, nullptr);
        block = SftpBlockCache::allocate(kPacket, nullptr);
    });
    // The worker's session ended on another thread (the pool's close at the
    // application's end): the block goes back to the system there.
    ASSERT_NE(block, nullptr);
    SftpBlockCache::release(block, nullptr);
    EXPECT_EQ(SftpBlockCache::cachedBytes(), 0u);
}

}  // namespace
