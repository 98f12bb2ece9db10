#include "core/CListingSorter.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/Collation.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

namespace {

using Files = std::vector<std::shared_ptr<CFileObject>>;

// Names, dates and sizes in no order, with repeats (equal keys keep their order).
Files scrambled(size_t count) {
    Files files;
    for (size_t i = 0; i < count; ++i) {
        const size_t k = (i * 7919) % count;
        auto record = std::make_shared<CFileObject>();
        char name[32];
        std::snprintf(name, sizeof name, "%s-%05zu", k % 2 ? "File" : "file", k % (count / 2 + 1));
        record->setStringFileName(std::string(name));
        record->setModifyTime(platform::Date(static_cast<double>(k % 97)));
        record->setFileSize(static_cast<int64_t>(k % 89));
        files.push_back(record);
    }
    return files;
}

class CListingSorterTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        quilltest::TestContainer::SetUp();
        platform::Collation::setUserLocale("en_US");
    }
};

// The worker sorts exactly as the main thread would, and answers on the main
// thread once.
TEST_F(CListingSorterTest, SortsOnItsWorkerInTheOrderOfTheMainThreadsSort) {
    const Files files = scrambled(3000);
    for (const int64_t method : {Utils::kSortByDate, Utils::kSortBySize, Utils::kSortByName}) {
        int answers = 0;
        bool onMain = false;
        Files sorted;
        CListingSorter::sharedSorter().sortThen(files, method, [&](Files result) {
            ++answers;
            onMain = platform::WorkerThread::current() == nullptr;
            sorted = std::move(result);
        });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answers > 0; }, 60)) << method;
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(answers, 1);
        EXPECT_TRUE(onMain);
        EXPECT_EQ(sorted, Utils::sortFileArrayByMethod(files, method)) << method;
    }
}

// A sort on a cancelled worker (the application ends) stops part way, by
// name (in the collation keys and the comparisons) and by date.
TEST_F(CListingSorterTest, ASortOnACancelledWorkerStopsPartWay) {
    const Files files = scrambled(20000);
    for (const int64_t method : {Utils::kSortByName, Utils::kSortByDate}) {
        std::atomic<bool> finished{false};
        auto worker = platform::WorkerThread::create("sort", [&] {
            Utils::sortFileArrayByMethod(files, method);
            finished.store(true);
        });
        worker->cancel();
        ASSERT_TRUE(worker->start());
        worker->join();
        EXPECT_FALSE(finished.load()) << method;
    }
}

}  // namespace
