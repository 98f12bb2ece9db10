// Thumbnails of file records: made on the thumbnail pool, reported on the
// main thread, one run per record with the last completion winning.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "ImageFixtures.h"
#include "TestContainer.h"
#include "core/CFileObject.h"
#include "core/CoreHooks.h"
#include "core/UIImageExtension.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"
#include "platform/imaging/UIImage.h"

namespace {

namespace img = quilltest::images;
using platform::RunLoop;
using platform::Size;

// Makes the test thread the main thread, so completions run only while a test drives the main
// loop. Each test can thus look at a record between its request and its report.
class CFileObjectThumbnailTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        RunLoop::main().bindToCurrentThread();
    }
    void TearDown() override {
        // A maker installed by a test captures that test's locals by reference, so it must not
        // stay behind for the next test to call.
        CoreHooks::change([&](CoreHooks& hooks) { hooks.thumbnailMaker = nullptr; });
        TestContainer::TearDown();
    }
    std::shared_ptr<CFileObject> record(const std::string& name, const std::vector<uint8_t>& bytes) {
        img::writeFile(documents() + "/" + name, bytes);
        return recordFor(name);
    }
    // Writes nothing to disk, so it also serves for files that do not exist and for tests whose
    // maker never opens the path.
    std::shared_ptr<CFileObject> recordFor(const std::string& name) {
        auto r = std::make_shared<CFileObject>();
        r->setStringFilePath(documents());
        r->setStringFileName(name);
        r->addFileFlag(CFileObject::kFlagFile);
        return r;
    }
    // Runs the main loop until the record's work has reported.
    static bool finish(const CFileObject& r) {
        // Waits on the loading flag and not on a completion, because cancelled work drops the flag
        // without calling its completion. The wait ends after 60 seconds at the latest.
        return RunLoop::main().runUntil([&] { return !r.loadingThumbnail(); }, 60);
    }
};

TEST_F(CFileObjectThumbnailTest, PicturesAndVideosGetSmallThumbnails) {
    auto photo = record("photo.jpg", img::jpegBytes(img::filled(640, 480, img::kRed)));
    auto clip = recordFor("clip.mp4");
    img::writeVideo(documents() + "/clip.mp4", 3, 128, 72);
    for (auto& r : {photo, clip}) {
        int calls = 0;
        r->prepareThumbnailWithCompeletion([&] {
            EXPECT_TRUE(RunLoop::isMainThread());
            ++calls;
        });
        // The report needs the main loop, which has not run since the request, so the record is
        // still loading however fast the worker was.
        EXPECT_TRUE(r->loadingThumbnail());
        ASSERT_TRUE(finish(*r));
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(r->thumbnailImg());
        // The stored completion is dropped once it has run, which also frees whatever it captured.
        EXPECT_FALSE(r->completeThumbnailBlock());
    }
    // The longer side becomes 68 and the other follows: 480 * 68 / 640 = 51. For the clip, 72 * 68
    // / 128 = 38.25, which gives 38.
    EXPECT_EQ(photo->thumbnailImg()->size(), (Size{68, 51}));
    EXPECT_TRUE(img::near(photo->thumbnailImg()->CGImage()->pixel(30, 20), img::kRed, 40));
    EXPECT_EQ(clip->thumbnailImg()->size(), (Size{68, 38}));
    EXPECT_TRUE(img::near(clip->thumbnailImg()->CGImage()->pixel(30, 20), img::kGreen, 40));
}

TEST_F(CFileObjectThumbnailTest, FailuresLeaveNoThumbnailAndStillComplete) {
    // The data begins like a PNG but ends after ten bytes, so the name and the start look right
    // while no picture can be decoded.
    auto corrupt = record("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    auto missing = recordFor("gone.mov");
    auto other = record("notes.txt", {'x'});
    // Set beforehand so that the last check can tell a thumbnail left alone from one that was
    // cleared.
    other->setThumbnailImg(platform::UIImage::imageNamed("txt"));
    for (auto& r : {corrupt, missing, other}) {
        int calls = 0;
        r->prepareThumbnailWithCompeletion([&] { ++calls; });
        ASSERT_TRUE(finish(*r));
        EXPECT_EQ(calls, 1) << *r->stringFileName();
    }
    EXPECT_FALSE(corrupt->thumbnailImg());
    EXPECT_FALSE(missing->thumbnailImg());
    EXPECT_TRUE(other->thumbnailImg());  // not a picture or video: left as it was
}

TEST_F(CFileObjectThumbnailTest, ASecondRequestJoinsTheRunningWorkAndOnlyItsCompletionRuns) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string&) -> std::optional<std::shared_ptr<platform::UIImage>> {
            // Counts first and then holds the worker until release is set, so the second request
            // is certain to arrive while the first is unfinished.
            ++runs;
            while (!release) std::this_thread::yield();
            return platform::UIImage::imageNamed("made");
        };
    });
    auto r = recordFor("a.png");
    int first = 0, second = 0;
    r->prepareThumbnailWithCompeletion([&] { ++first; });
    // Replaces the stored completion of the first request and starts no second run; the first
    // caller is never told.
    r->prepareThumbnailWithCompeletion([&] { ++second; });
    release = true;
    ASSERT_TRUE(finish(*r));
    // Drains whatever is still queued, so a stray second report would show up in the counts below.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(r->thumbnailImg()->name(), "made");
}

TEST_F(CFileObjectThumbnailTest, ARecordReleasedWhileItsWorkRunsIsNotTouched) {
    std::atomic<bool> release{false};
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string&) -> std::optional<std::shared_ptr<platform::UIImage>> {
            while (!release) std::this_thread::yield();
            return platform::UIImage::imageNamed("late");
        };
    });
    bool called = false;
    auto r = recordFor("a.png");
    r->prepareThumbnailWithCompeletion([&] { called = true; });
    // Lets the test see the end of the record's life without prolonging it. The only strong
    // reference is dropped on the next line, while the maker still cannot finish.
    std::weak_ptr<CFileObject> weak = r;
    r.reset();
    release = true;
    // The report reaches the main thread and finds no record.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingTaskCount() > 0; }, 60);
    RunLoop::main().runUntilIdle();
    // Had the queued work or its report held a strong reference for good, the record would still
    // be alive here.
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(called);
}

// Rows that leave the screen cancel their thumbnails: work still queued is
// skipped and reports no completion; work asked for again is made after all.
TEST_F(CFileObjectThumbnailTest, CancelledRequestsStillQueuedMakeNothing) {
    // Guards the set of names, since two pool threads may insert at the same time.
    std::mutex mutex;
    std::set<std::string> made;
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string& path) -> std::optional<std::shared_ptr<platform::UIImage>> {
            // Raised before the wait, so the test can tell from outside that a thread has taken a
            // request and is stuck in it.
            ++started;
            while (!release) std::this_thread::yield();
            std::lock_guard lock(mutex);
            made.insert(std::filesystem::path(path).filename().string());
            return platform::UIImage::imageNamed("made");
        };
    });
    std::vector<std::shared_ptr<CFileObject>> records;
    int completions = 0;
    // Twelve requests meet two threads: p0 and p1 are taken at once, and p2 to p11 are left
    // waiting.
    for (int i = 0; i < 12; ++i) {
        records.push_back(recordFor("p" + std::to_string(i) + ".png"));
        records.back()->prepareThumbnailWithCompeletion([&] { ++completions; });
    }
    // Both pool threads hold a request; the rest wait in the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (started < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(started.load(), 2);
    for (int i = 2; i < 12; ++i) records[i]->cancelThumbnail();
    // Asked for before the workers are let go, so the earlier cancellation of p5 must not make its
    // queued work be skipped.
    records[5]->prepareThumbnailWithCompeletion([&] { ++completions; });  // came back on screen
    release = true;
    // Cancelled records must also stop loading, or a row could wait forever for a thumbnail nobody
    // makes.
    for (auto& r : records) ASSERT_TRUE(finish(*r));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(made, (std::set<std::string>{"p0.png", "p1.png", "p5.png"}));
    // One each for p0, p1 and p5; the request of p5 that was cancelled adds none.
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(records[7]->thumbnailImg());
    // A cancelled record asks again later and gets its thumbnail.
    bool again = false;
    records[7]->prepareThumbnailWithCompeletion([&] { again = true; });
    ASSERT_TRUE(finish(*records[7]));
    EXPECT_TRUE(again);
    EXPECT_TRUE(records[7]->thumbnailImg());
}

// A row that leaves while its video's thumbnail is under way: the decode
// stops (here while it waits for room in the decode budget, which the test
// holds) and has made nothing; asked for again, the thumbnail is made.
TEST_F(CFileObjectThumbnailTest, AThumbnailUnderWayStopsWhenItsRowLeavesAndIsMadeWhenAskedAgain) {
    img::writeVideo(documents() + "/clip.mp4", 1, 128, 72);
    std::atomic<bool> started{false};
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.thumbnailMaker = [&](const std::string& path) -> std::optional<std::shared_ptr<platform::UIImage>> {
            // Set just before the real decoder is called, so the test cancels work that has left
            // the queue and not work that is still waiting in it.
            started = true;
            return UIImageExtension::imageWithVideoThumbnailAtPathMaxSize(path, CFileObject::kThumbnailMaxPixels);
        };
    });
    // Takes the whole budget, which leaves the decoder no room and keeps it waiting for as long as
    // the test holds this.
    auto all = platform::DecodeBudget::acquire(platform::DecodeBudget::kBudgetBytes);
    ASSERT_TRUE(all);
    auto r = recordFor("clip.mp4");
    int completions = 0;
    r->prepareThumbnailWithCompeletion([&] { ++completions; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(started.load());
    r->cancelThumbnail();
    // The budget is still held here, so only the cancellation can have ended the work.
    ASSERT_TRUE(finish(*r));
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(r->thumbnailImg());
    // Gives the room back; without this the second request would wait just like the first.
    all.reset();
    r->prepareThumbnailWithCompeletion([&] { ++completions; });
    ASSERT_TRUE(finish(*r));
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(r->thumbnailImg());
    EXPECT_EQ(r->thumbnailImg()->size(), (Size{68, 38}));
}

// Counts the threads of this process.
size_t processThreads() {
    // Linux lists one entry per thread in this folder.
    size_t n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST_F(CFileObjectThumbnailTest, AThousandRequestsShareABoundedNumberOfThreads) {
    for (int i = 0; i < 10; ++i)
        img::writeFile(documents() + "/p" + std::to_string(i) + ".png", img::pngBytes(img::filled(80, 60, img::kBlue)));
    // Counted before the first request of this test, but pool threads started by earlier tests may
    // already be included.
    const size_t before = processThreads();
    std::vector<std::shared_ptr<CFileObject>> records;
    int completions = 0;
    size_t most = before;
    for (int i = 0; i < 1000; ++i) {
        records.push_back(recordFor("p" + std::to_string(i % 10) + ".png"));
        records.back()->prepareThumbnailWithCompeletion([&] { ++completions; });
        // Sampled after each request as well as in the loop below, so that a short burst of
        // threads is less likely to go unseen.
        most = std::max(most, processThreads());
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            most = std::max(most, processThreads());
            return completions == 1000;
        },
        120));
    EXPECT_LE(most, before + CFileObject::kThumbnailThreads);
    // Checks the pool directly too, because threads that were already running are hidden in the
    // baseline and do not show in the difference.
    EXPECT_LE(CFileObject::thumbnailPool().threadCount(), CFileObject::kThumbnailThreads);
    for (auto& r : records) {
        ASSERT_TRUE(r->thumbnailImg());
        // 80 by 60 has the same 4:3 shape as the photo above: 60 * 68 / 80 = 51.
        EXPECT_EQ(r->thumbnailImg()->size(), (Size{68, 51}));
    }
}

}  // namespace
