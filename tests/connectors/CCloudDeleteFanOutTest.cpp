// A deletion sent for several records at once ends once, with the last reply,
// naming the records whose deletion failed.
#include "connectors/Http/CCloudDeleteFanOut.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Files = std::vector<std::shared_ptr<std::string>>;

TEST(CCloudDeleteFanOutTest, EndsOnceWithTheLastReplyAndNamesTheFailedRecords) {
    struct Case {
        const char* name;
        std::vector<bool> deleted;
        std::vector<size_t> undeleted;
    };
    // The last column holds indexes into the replies: {true, false, true} leaves record 1
    // undeleted.
    const Case cases[] = {
        {"every record went", {true, true, true}, {}},
        {"one failed", {true, false, true}, {1}},
        {"all failed", {false, false}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        for (size_t i = 0; i < c.deleted.size(); ++i) files.push_back(std::make_shared<std::string>(std::to_string(i)));
        int ends = 0;
        std::shared_ptr<Files> reported;
        CCloudDeleteFanOut<Files> fanOut(files.size(), [&](const std::shared_ptr<Files>& undeleted) {
            ++ends;
            reported = undeleted;
        });
        for (size_t i = 0; i < files.size(); ++i) {
            // Runs ahead of each reply, the last one included, so an end that comes one reply
            // early is caught.
            EXPECT_EQ(ends, 0) << "no end before the last reply";
            fanOut.replied(files[i], c.deleted[i]);
        }
        EXPECT_EQ(ends, 1);
        // Full success is reported as a null pointer, not as an empty list, so a receiver must
        // test the pointer before reading it.
        if (c.undeleted.empty()) {
            EXPECT_FALSE(reported) << "nothing is named when every record went";
            continue;
        }
        ASSERT_TRUE(reported);
        Files expected;
        for (size_t i : c.undeleted) expected.push_back(files[i]);
        // Compares shared pointers, so the very same record objects must come back, in the order
        // of their replies.
        EXPECT_EQ(*reported, expected);
        fanOut.replied(files[0], false);
        EXPECT_EQ(ends, 1) << "a stray reply after the end changes nothing";
    }
}

// The OneDrive client answers on its own threads.
TEST(CCloudDeleteFanOutTest, RepliesFromSeveralThreadsEndItOnce) {
    // Four threads take every fourth record, 16 each. Replies for multiples of 8 (0, 8, up to 56)
    // say the deletion failed, which makes 64 / 8 = 8 undeleted records.
    constexpr size_t kRecords = 64;
    Files files;
    for (size_t i = 0; i < kRecords; ++i) files.push_back(std::make_shared<std::string>(std::to_string(i)));
    std::atomic<int> ends{0};
    std::shared_ptr<Files> reported;
    CCloudDeleteFanOut<Files> fanOut(kRecords, [&](const std::shared_ptr<Files>& undeleted) {
        ++ends;
        reported = undeleted;
    });
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (size_t i = t; i < kRecords; i += 4) fanOut.replied(files[i], i % 8 != 0);
        });
    }
    // The callback may run on any of the threads and writes a plain shared pointer, so it is read
    // only after the joins.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ends.load(), 1);
    ASSERT_TRUE(reported);
    // Just the number is checked, as the order of replies across threads isn't fixed.
    EXPECT_EQ(reported->size(), kRecords / 8);
}

}  // namespace
