// The preview pager: where it starts, its preparations, the delays of its
// change reports, its taps, and its pages as the viewer hub's child.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "local/CGReaderViewController.h"
#include "local/CSkimReaderChild.h"
#include "local/SkimPreviewer.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"

namespace {

using platform::RunLoop;
using R = CGReaderViewController;

// Counts the two kinds of report separately, so a test can tell a missing report from a single or
// a repeated one. A test that makes several pagers has to zero the counter between them, because
// they share it.
class ReportCounter : public CSkimPreviewerDelegate {
public:
    void PreviewItemChanged(SkimPreviewer&) override { ++changed; }
    void PreviewSingleTapped(SkimPreviewer&) override { ++taps; }
    int changed = 0;
    int taps = 0;
};

class SkimPreviewerTest : public quilltest::UITest {
protected:
    // Writes three real files and keeps their paths in list order, so index 0 is a.txt and index 2
    // is c.txt. The text names its file, which lets the hub tests tell shown content from a mere
    // title.
    void SetUp() override {
        UITest::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            std::ofstream(docs + "/" + name) << "text of " << name << "\n";
            paths.push_back(docs + "/" + name);
        }
    }
    void TearDown() override {
        // The preparation threads post their completions; let them end here.
        RunLoop::main().runUntil([] { return platform::WorkerThread::liveCount() == 0; }, 5.0);
        // No worker is left by now, but a completion posted by the last one may still be queued;
        // it has to run before the base takes the platform down.
        RunLoop::main().runUntilIdle();
        UITest::TearDown();
    }
    // Makes its items on each call, so tags set on one pager's items do not reach the next pager.
    std::shared_ptr<SkimPreviewer> previewer(int64_t index) {
        std::vector<std::shared_ptr<CSkimItem>> items;
        for (const auto& p : paths) items.push_back(CSkimItem::initWithItem(p));
        auto made = SkimPreviewer::initWithFilesCurrentIndex(items, index);
        made->setTouchDelegate(counter);
        return made;
    }
    // Runs the main loop, because the preparation's completion is delivered there. When five
    // seconds pass in vain, the assertion leaves this helper only, and the calling test goes on.
    static void waitPrepared(const std::shared_ptr<CSkimItem>& item) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return item->tagPrepared(); }, 5.0));
    }

    std::string docs;
    std::vector<std::string> paths;
    std::shared_ptr<ReportCounter> counter = std::make_shared<ReportCounter>();
};

TEST_F(SkimPreviewerTest, AnIndexOutsideTheListShowsTheFirstItemAndPreparesNothing) {
    // 3 is the boundary: with three files the last valid index is 2. 5 lies well beyond the list
    // and -1 before it; all three fall back to item 0.
    for (int64_t index : {5, 3, -1}) {
        SCOPED_TRACE(index);
        auto p = previewer(index);
        EXPECT_EQ(p->currentPreviewItemIndex(), 0);
        EXPECT_EQ(p->currentPreviewSkimItem()->item(), paths[0]);
        for (const auto& item : p->files()) EXPECT_FALSE(item->tagPreparing() || item->tagPrepared());
    }
    // Inside: that one item is prepared, on a thread of its own.
    auto p = previewer(1);
    EXPECT_EQ(p->currentPreviewItemIndex(), 1);
    waitPrepared(p->files()[1]);
    EXPECT_FALSE(p->files()[1]->tagPreparing());
    EXPECT_FALSE(p->files()[0]->tagPrepared() || p->files()[2]->tagPrepared());
    EXPECT_EQ(p->previewControllerPreviewItemAtIndex(*p, 1), paths[1]) << "the source file itself";
}

TEST_F(SkimPreviewerTest, TheEndsAndAnUnknownFileDoNotMove) {
    auto first = previewer(0);
    EXPECT_FALSE(first->previous());
    auto last = previewer(2);
    EXPECT_FALSE(last->next());
    EXPECT_FALSE(last->skipToFile(docs + "/other.txt"));
    EXPECT_EQ(last->currentPreviewItemIndex(), 2);
    // Lets time pass before the count is read; without it a delayed report scheduled by a refused
    // move would go unseen.
    RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(counter->changed, 0);
    EXPECT_TRUE(last->skipToFile(paths[0]));
}

TEST_F(SkimPreviewerTest, AMoveIsReportedAfterTheDelayOfItsTargetsState) {
    enum class Target { Prepared, Preparing, New };
    struct Case {
        const char* name;
        Target target;
        double delay;
    };
    // A new item has the delay of a prepared one, because by the time it is shown its preparation
    // has ended and it counts as prepared.
    const Case cases[] = {
        {"prepared", Target::Prepared, SkimPreviewer::kPreparedReportDelay},
        {"being prepared", Target::Preparing, SkimPreviewer::kPreparingReportDelay},
        {"new", Target::New, SkimPreviewer::kPreparedReportDelay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = previewer(0);
        // Ends the first item's own preparation ahead of the move, so that the work and the report
        // measured below belong to the target.
        waitPrepared(p->files()[0]);
        counter->changed = 0;
        const auto& target = p->files()[1];
        if (c.target == Target::Prepared) target->prepareTempItemForPreview();
        // Sets the tag by hand with no thread behind it, so the state cannot turn to prepared
        // before next() looks at it.
        if (c.target == Target::Preparing) target->setTagPreparing(true);
        ASSERT_TRUE(p->next());
        if (c.target == Target::New) {
            // Shown only once its preparation has ended.
            EXPECT_TRUE(target->tagPreparing() || target->tagPrepared());
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return p->currentPreviewItemIndex() == 1; }, 5.0));
            EXPECT_TRUE(target->tagPrepared());
        }
        EXPECT_EQ(p->currentPreviewItemIndex(), 1);
        // Brackets the delay from both sides: nothing at delay - 0.01, exactly one report at delay
        // + 0.01. For a new item the time counts from the moment it is shown, which is where the
        // wait above stopped.
        RunLoop::main().advanceBy(c.delay - 0.01);
        EXPECT_EQ(counter->changed, 0);
        RunLoop::main().advanceBy(0.02);
        EXPECT_EQ(counter->changed, 1);
    }
}

TEST_F(SkimPreviewerTest, APreparationCancelledOnItsWayStillEndsTheMove) {
    auto p = previewer(0);
    waitPrepared(p->files()[0]);
    ASSERT_TRUE(p->next());
    // Cancels before the main loop has run again, so the move is still waiting for its item. The
    // cancelled item is marked as prepared, and the move then ends with its one report.
    p->cancelAllPrepare();
    EXPECT_TRUE(p->files()[1]->tagPrepared()) << "may be shown at once";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return counter->changed == 1; }, 5.0));
    EXPECT_EQ(p->currentPreviewItemIndex(), 1);
}

TEST_F(SkimPreviewerTest, NoReducedCopyIsMadeOnAnySystemVersion) {
    for (const char* version : {"5.1", "17.0"}) {
        SCOPED_TRACE(version);
        // Set before the pager is made, so that both its construction and the preparation run
        // under this version.
        platform::Device::currentDevice().setSystemVersion(version);
        auto p = previewer(0);
        ASSERT_TRUE(p->next());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return p->currentPreviewItemIndex() == 1; }, 5.0));
        EXPECT_FALSE(p->currentPreviewSkimItem()->tmpItem());
        EXPECT_EQ(p->previewControllerPreviewItemAtIndex(*p, 1), paths[1]);
    }
    EXPECT_FALSE(std::filesystem::exists(platform::Container::cachesPath() + "/detailPreview"));
}

TEST_F(SkimPreviewerTest, OneTapRecogniserReportsSingleTapsHoweverOftenTheViewAppears) {
    auto p = previewer(0);
    auto window = showInWindow(p);
    finishAnimations();
    // Repeats the appearance by hand; a recogniser added on each one would leave two on the view.
    p->viewDidAppear(false);
    EXPECT_EQ(p->view()->gestureRecognizers().size(), 1u);
    platform::UIDriver driver;
    driver.setWindow(window);
    ASSERT_TRUE(driver.tap("preview: a.txt"));
    EXPECT_EQ(counter->taps, 1);
}

// ---- as the hub's child ----

class SkimHubTest : public SkimPreviewerTest {
protected:
    // The kinds are installed before a hub is made, since the tests open files as documents and as
    // prepared pictures. The alert manager is ended here and in the tear-down, so none passes from
    // one test to the next.
    void SetUp() override {
        SkimPreviewerTest::SetUp();
        owner().end<CAlertViewManager>();
        CReaderKind::install(CSkimReaderChild::documentKind());
        CReaderKind::install(CSkimReaderChild::preparedPictureKind());
        CReaderKind::install(CSkimReaderChild::otherDocumentKind());
    }
    // Releases the window and the controllers before the base waits for the workers; as members
    // they would otherwise live until the fixture itself is destroyed.
    void TearDown() override {
        window.reset();
        nav.reset();
        owner().end<CAlertViewManager>();
        SkimPreviewerTest::TearDown();
    }
    std::string screen() { return platform::ScreenDescriber::describeWindow(window).text(); }

    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

TEST_F(SkimHubTest, TheHubPagesThroughThePreviewsAndRetitlesOnTheReport) {
    auto hub = R::initReaderWithFilesCurrentIndexFileType(paths, 0, R::kTypeDocument);
    nav = std::make_shared<CNavigationController>(hub, 0);
    window = showInWindow(nav);
    finishAnimations();
    std::string text = screen();
    EXPECT_NE(text.find("title: a.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("label: preview: a.txt\nlabel: text of a.txt\n"), std::string::npos) << text;

    ASSERT_TRUE(hub->next());
    // next() only accepts the move; the hub's index follows when the pager reports, hence the wait
    // before the title is read.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return hub->curIndex() == 1; }, 5.0));
    text = screen();
    EXPECT_NE(text.find("title: b.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("label: preview: b.txt\nlabel: text of b.txt\n"), std::string::npos) << text;
    ASSERT_TRUE(hub->skipToFile(paths[2]));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return hub->curIndex() == 2; }, 5.0));
    EXPECT_FALSE(hub->next());
    EXPECT_FALSE(hub->isShowingLoading());
}

// Prepared pictures (which no file is classified as): the items are made off
// the main thread, the current one prepared, and the pager is built over
// exactly those items; a move shows the loading cover until it is reported.
TEST_F(SkimHubTest, PreparedPicturesAreMadeAheadAndThePagerShowsThem) {
    auto hub = R::initReaderWithFilesCurrentIndexFileType(paths, 1, R::kTypePreparedPicture);
    bool done = false;
    bool onMain = false;
    size_t storedBefore = 0;
    hub->preLoadDataWithCompleteBlock([&] {
        done = true;
        onMain = RunLoop::isMainThread();
        // Read inside the block to show that the items are stored on the hub before the completion
        // runs.
        storedBefore = hub->tmpFilesArr().size();
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5.0));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(storedBefore, paths.size());
    const auto items = hub->tmpFilesArr();
    ASSERT_EQ(items.size(), paths.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->item(), paths[i]);
        // Only the current file's item was prepared.
        EXPECT_EQ(items[i]->tagPrepared(), i == 1);
        EXPECT_FALSE(items[i]->tagPreparing());
    }

    nav = std::make_shared<CNavigationController>(hub, 0);
    window = showInWindow(nav);
    finishAnimations();
    auto child = std::dynamic_pointer_cast<CSkimReaderChild>(hub->child());
    ASSERT_TRUE(child);
    // Compares shared pointers, so equality means the very same items and not equal copies.
    EXPECT_EQ(child->previewer()->files(), items);
    EXPECT_EQ(hub->view()->subviews().back(), child->previewer()->view());
    EXPECT_NE(screen().find("label: preview: b.txt\n"), std::string::npos) << screen();

    ASSERT_TRUE(hub->next());
    // Read before the main loop runs again. Item 2 was made ahead but not prepared, so its
    // preparation still lies between the move and the report.
    EXPECT_TRUE(hub->isShowingLoading());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return hub->curIndex() == 2; }, 5.0));
    EXPECT_FALSE(hub->isShowingLoading());
    EXPECT_NE(screen().find("title: c.txt"), std::string::npos) << screen();
}

// Without items made ahead the pager makes its own.
TEST_F(SkimHubTest, PreparedPicturesWithoutItemsMadeAheadGetNewOnes) {
    auto hub = R::initReaderWithFilesCurrentIndexFileType(paths, 2, R::kTypePreparedPicture);
    nav = std::make_shared<CNavigationController>(hub, 0);
    window = showInWindow(nav);
    finishAnimations();
    // Nothing called preLoadDataWithCompleteBlock, so the hub has no items to hand over, and those
    // the pager makes are not stored on the hub either.
    EXPECT_TRUE(hub->tmpFilesArr().empty());
    auto child = std::dynamic_pointer_cast<CSkimReaderChild>(hub->child());
    ASSERT_TRUE(child);
    ASSERT_EQ(child->previewer()->files().size(), paths.size());
    EXPECT_NE(screen().find("label: preview: c.txt\n"), std::string::npos) << screen();
}

}  // namespace
