// The maker's applications overlay against a loopback service: the list
// request, hostile replies, the logo chain and a tapped row.
#include "promotion/TARNTarnwellAppsView.h"

#include <gtest/gtest.h>

#include "MakerServiceFixture.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/SKStoreProductViewController.h"
#include "promotion/CellForTarnwellApps.h"

using platform::RunLoop;
using platform::UIView;
using quilltest::FakeHttpService;

namespace {

// Taken from the class itself, so the answers staged and the requests counted below follow the
// path the overlay really asks for.
constexpr const char* kListPath = TARNTarnwellAppsView::kRequestPath;

// The overlay is reached through static functions, so a test shows it, lets showAndWait() carry
// the list to its end and only then fetches it with existingTARNTarnwellAppsView(). Logos load
// after the list, which is why tests that look at them call waitForLogos() as a second step.
// Answers have to be staged before the overlay is shown, because showing it sends the request.
class TARNTarnwellAppsViewTest : public quilltest::MakerServiceFixture {
protected:
    void SetUp() override {
        MakerServiceFixture::SetUp();
        // Kept because a tapped row may present a store page, which the tests look for on this
        // delegate's cframework().
        appDelegate = launchAgainstService();
        host = std::make_shared<UIView>(platform::Rect(0, 0, 320, 568));
        // The counter is also the observer's identity: it is registered under this pointer and
        // removed by the same address in TearDown(). The block holds only the raw pointer, so the
        // counter has to live until the observer is gone.
        failures = std::make_shared<int>(0);
        platform::NotificationCenter::defaultCenter().addObserver(
            failures, TARNTarnwellAppsView::kDidLoadFailedNotification,
            [count = failures.get()](const platform::Notification&) { ++*count; });
    }
    // The order matters: the observer goes first, while its counter is still alive, and then the
    // overlay is removed and its animations run out before the base fixture is taken down. The
    // overlay is held statically, so one left here could reach into the next test.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(failures.get());
        TARNTarnwellAppsView::removeTARNTarnwellAppsView();
        finishAnimations();
        MakerServiceFixture::TearDown();
    }
    // An entry of the list whose logo lies at the path.
    std::string entry(const std::string& title, const std::string& logoPath) const {
        return nlohmann::json{{"Image", url(logoPath)},
                              {"Title", title},
                              {"Description", title + " does things"},
                              {"URL", "https://store.example/app/" + title + "/id1234567?mt=8"}}
            .dump();
    }
    // Shows the overlay for the application number and waits for the list's
    // answer (the cover gone) and the fade.
    void showAndWait(int64_t appNumber = 0) {
        // Requests pile up over a test that shows the overlay several times. Waiting for one more
        // than before keeps an earlier round's request from satisfying the wait.
        const size_t before = service.requestsTo(kListPath).size();
        TARNTarnwellAppsView::showTARNTarnwellAppsInViewOnApp(host, appNumber);
        // Checked before the run loop gets a turn: the cover has to be in place as soon as the
        // call returns.
        EXPECT_NE(host->viewWithTag(TARNTarnwellAppsView::kCoverTag), nullptr) << "covered while loading";
        // A failed ASSERT leaves only this helper, not the test that called it. After a timeout
        // the failure is recorded, the animations are not finished and the test goes on.
        ASSERT_TRUE(waitFor(
            [&] {
                return service.requestsTo(kListPath).size() > before &&
                       host->viewWithTag(TARNTarnwellAppsView::kCoverTag) == nullptr;
            },
            20));
        finishAnimations();
    }
    // Waits until no logo is on its way.
    void waitForLogos() {
        // The shared pointer keeps the overlay alive through the wait even if it is closed
        // meanwhile. No overlay at all counts as nothing loading, so the wait then ends at once.
        auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
        ASSERT_TRUE(waitFor([&] { return !overlay || !overlay->isLoadingLogo(); }, 20));
        RunLoop::main().runUntilIdle();
    }
    // Each section has its text read from row 0, so the result has one text per entry and a last
    // one for the extra empty row. A cell of another class gives "?", which no expectation
    // matches. An overlay must exist, since the pointer is used unchecked.
    std::vector<std::string> rowTexts() {
        std::vector<std::string> texts;
        auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
        auto table = overlay->tableViewTarnwellApps();
        for (int64_t section = 0; section < table->numberOfSections(); ++section) {
            auto cell = std::dynamic_pointer_cast<CellForTarnwellApps>(
                table->cellForRowAtIndexPath(platform::NSIndexPath(section, 0)));
            texts.push_back(cell ? cell->labelTitle()->text() : "?");
        }
        return texts;
    }

    std::shared_ptr<CAppDelegate> appDelegate;
    std::shared_ptr<UIView> host;
    std::shared_ptr<int> failures;
};

TEST_F(TARNTarnwellAppsViewTest, TheServiceReceivesTheCodeOfTheApplicationNumber) {
    answer(kListPath, "[]");
    // The codes do not simply count up with the number: 1 and 2 give 1203 and 1202, 3 and 4 give
    // 1205 and 1204. Both 9 and -1 give 1200, so numbers on either side of 0 to 8 are covered.
    const std::pair<int64_t, std::string> cases[] = {{0, "1201"}, {1, "1203"}, {2, "1202"}, {3, "1205"},
                                                      {4, "1204"}, {5, "1206"}, {6, "1207"}, {7, "1208"},
                                                      {8, "1209"}, {9, "1200"}, {-1, "1200"}};
    for (const auto& [number, code] : cases) {
        SCOPED_TRACE(number);
        showAndWait(number);
        // The newest request is the one of this round; those of the earlier numbers are still in
        // the list.
        const auto request = service.requestsTo(kListPath).back();
        EXPECT_EQ(request.params.at("codeOfApp"), code);
        EXPECT_EQ(request.method, "POST");
        // The code travels as a request parameter, so the body of the POST stays empty.
        EXPECT_EQ(request.body, "");
        TARNTarnwellAppsView::removeTARNTarnwellAppsView();
        finishAnimations();
    }
}

TEST_F(TARNTarnwellAppsViewTest, AnEmptyListShowsOnlyTheEmptyLastRowAndLoadsNoLogo) {
    answer(kListPath, "[]");
    showAndWait();
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->superview(), host);
    // The host is only 320 by 568, so this size shows that the overlay does not take its frame
    // from the view it is put into.
    EXPECT_EQ(overlay->frame(), platform::Rect(0, 0, 375, 667)) << "the main screen's bounds";
    auto table = overlay->tableViewTarnwellApps();
    EXPECT_EQ(table->style(), platform::UITableViewStyle::Grouped);
    // The table starts 55 points down and fills the rest of the screen: 667 - 55 = 612.
    EXPECT_EQ(table->frame(), platform::Rect(0, 55, 375, 612));
    EXPECT_DOUBLE_EQ(table->alpha(), 1.0) << "faded in";
    EXPECT_EQ(rowTexts(), std::vector<std::string>{""});
    // The button sits flush with the right edge: 375 - 70 = 305.
    EXPECT_EQ(overlay->buttonClose()->frame(), platform::Rect(305, 0, 70, 70));
    EXPECT_FALSE(overlay->isLoadingLogo());
    // This counts requests to any path, so a logo request would show up here whatever its address.
    EXPECT_EQ(service.requests().size(), 1u) << "the list only";
    EXPECT_EQ(*failures, 0);
}

TEST_F(TARNTarnwellAppsViewTest, AReplyThatIsNoListOfObjectsIsAFailedList) {
    // The second case has one good entry beside a text: a single bad element fails the whole list
    // instead of being skipped. An empty object fails too, unlike the empty list of the test
    // above.
    const std::pair<const char*, std::string> cases[] = {
        {"an empty object", "{}"},
        {"an entry that is not an object", "[" + entry("A", "/a.png") + ",\"B\"]"},
        {"a list of numbers", "[1,2]"},
        {"not JSON", "<html>"},
        {"nothing", ""},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        *failures = 0;
        answer(kListPath, body);
        showAndWait();
        EXPECT_EQ(*failures, 1);
        auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
        // Either outcome passes: no overlay at all, or one that was never put into a view.
        EXPECT_EQ(overlay ? overlay->superview() : nullptr, nullptr) << "nothing shown";
        EXPECT_EQ(host->subviews().size(), 0u) << "the cover is gone";
    }
    service.stop();
    *failures = 0;
    // showAndWait() cannot serve here, because it waits for a request to be recorded and a stopped
    // service records none. The failure count is the signal to wait for instead.
    TARNTarnwellAppsView::showTARNTarnwellAppsInViewOnApp(host, 0);
    ASSERT_TRUE(waitFor([&] { return *failures == 1; }, 20)) << "no server";
    EXPECT_EQ(host->subviews().size(), 0u);
}

TEST_F(TARNTarnwellAppsViewTest, FieldsOfAnotherKindShowAsEmptyTexts) {
    // The first entry has an object, a number, null and a list where texts belong, and the second
    // has no fields. Both are still objects, so the list is accepted and gives two empty rows
    // besides the last one.
    answer(kListPath, R"([{"Image":{"x":1},"Title":5,"Description":null,"URL":[]},{}])");
    showAndWait();
    waitForLogos();
    EXPECT_EQ(*failures, 0);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"", "", ""}));
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    EXPECT_TRUE(overlay->dicCellLogos().empty());
    overlay->tableViewTarnwellApps()->tapRowAtIndexPath(platform::NSIndexPath(0, 0));
    finishAnimations();
    EXPECT_EQ(appDelegate->cframework()->presentedViewController(), nullptr) << "no link, no page";
}

TEST_F(TARNTarnwellAppsViewTest, OnThePadAGrayBackgroundLiesUnderTheOverlayAndGoesWithIt) {
    // The device class has to be set before the overlay is shown, because the gray background
    // belongs to the pad.
    usePad();
    host->setFrame(platform::Rect(0, 0, 1024, 768));
    answer(kListPath, "[" + entry("Alpha", "/a.png") + "]");
    showAndWait();
    waitForLogos();
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    auto background = overlay->viewOfBackground();
    // Later subviews lie on top, so index 0 for the background and 1 for the overlay is what puts
    // the gray underneath.
    ASSERT_EQ(host->subviews().size(), 2u);
    EXPECT_EQ(host->subviews()[0], background);
    EXPECT_EQ(host->subviews()[1], overlay);
    EXPECT_DOUBLE_EQ(background->alpha(), 0.5);
    EXPECT_EQ(background->frame(), platform::Rect(0, 0, 1024, 768));
    EXPECT_EQ(overlay->tableViewTarnwellApps()->frame(), platform::Rect(0, 111, 1024, 720));
    EXPECT_DOUBLE_EQ(overlay->tableViewTarnwellApps()->cornerRadius(), 10);
    TARNTarnwellAppsView::removeTARNTarnwellAppsView();
    finishAnimations();
    // Looked at only after the animations have finished, since both views may stay in the host
    // while they run.
    EXPECT_TRUE(host->subviews().empty()) << "the faded background does not stay behind";
}

TEST_F(TARNTarnwellAppsViewTest, LogosLoadInOrderAndAFailedOneStopsTheChain) {
    answer(kListPath, "[" + entry("Alpha", "/a.png") + "," + entry("Beta", "/b.png") + "," +
                          entry("Gamma", "/c.png") + "]");
    serveBytes("/a.png", pngBytes());
    // The request itself succeeds here; it is the decoding of the bytes that fails and ends the
    // chain.
    serveBytes("/b.png", "this is not a picture");
    serveBytes("/c.png", pngBytes());
    showAndWait();
    waitForLogos();
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Alpha", "Beta", "Gamma", ""}));
    // Logos are kept under the entry's title, and only those that decoded are in the map. Beta and
    // Gamma keep their rows without one.
    ASSERT_EQ(overlay->dicCellLogos().size(), 1u);
    EXPECT_EQ(overlay->dicCellLogos().begin()->first, "Alpha");
    EXPECT_EQ(service.requestsTo("/a.png").size(), 1u);
    EXPECT_EQ(service.requestsTo("/b.png").size(), 1u);
    // A valid picture waits at this path, so the count of 0 can only mean that it was never asked
    // for.
    EXPECT_EQ(service.requestsTo("/c.png").size(), 0u) << "the chain stopped at the failed logo";
    auto first = std::dynamic_pointer_cast<CellForTarnwellApps>(
        overlay->tableViewTarnwellApps()->cellForRowAtIndexPath(platform::NSIndexPath(0, 0)));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->imageViewLogo()->image(), nullptr) << "the row shows its logo";
    EXPECT_EQ(first->labelDetailsTitle()->text(), "Alpha does things");
    // Rows of 100 points, below a header of 1 point in the first section and
    // of 5 in the others.
    auto table = overlay->tableViewTarnwellApps();
    std::vector<double> tops;
    for (int64_t section = 0; section < 4; ++section) {
        const auto row = table->rectForRowAtIndexPath(platform::NSIndexPath(section, 0));
        EXPECT_DOUBLE_EQ(row.height(), 100);
        tops.push_back(row.y());
    }
    // Each section adds its header and one row: 1, then 1 + 100 + 5 = 106, then 106 + 105 = 211
    // and 211 + 105 = 316.
    EXPECT_EQ(tops, (std::vector<double>{1, 106, 211, 316}));
}

TEST_F(TARNTarnwellAppsViewTest, ALogoTooLargeOrNotOnTheWebIsRefusedAndStopsTheChain) {
    // A real picture with more bytes after it than a logo may have: without
    // the bound it would decode.
    const std::string oversized = pngBytes() + std::string(TARNTarnwellAppsView::kMaxLogoBytes, '\0');
    serveBytes("/big.png", oversized);
    // Sent without a length, the picture cannot be refused by its announced size, so the bound has
    // to hold while the bytes arrive as well.
    serveBytes("/big-chunked.png", oversized, true);
    serveBytes("/b.png", pngBytes());
    const std::string onDisk = documents() + "/logo.png";
    // A real picture is written, so that the file would load if its address were accepted. An
    // unreadable file would pass this case for the wrong reason.
    ASSERT_TRUE(platform::FileManager::writeAtomically(onDisk, std::string_view(pngBytes())));
    struct Case {
        const char* name;
        std::string image;
    };
    const Case cases[] = {
        {"too large, its length announced", url("/big.png")},
        {"too large, sent without a length", url("/big-chunked.png")},
        {"a file on this device", "file://" + onDisk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because entry() turns its path into an address of the service, which would
        // not do for the file case.
        const auto first = nlohmann::json{{"Image", c.image}, {"Title", "Alpha"}, {"Description", ""}, {"URL", ""}};
        answer(kListPath, "[" + first.dump() + "," + entry("Beta", "/b.png") + "]");
        showAndWait();
        waitForLogos();
        auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
        EXPECT_TRUE(overlay->dicCellLogos().empty());
        // Requests add up over the rounds, so a chain that went on in any of them would still be
        // seen in the later ones. Beta's picture is valid and ready to be served.
        EXPECT_EQ(service.requestsTo("/b.png").size(), 0u);
        TARNTarnwellAppsView::removeTARNTarnwellAppsView();
        finishAnimations();
    }
}

TEST_F(TARNTarnwellAppsViewTest, ClosingWhileALogoLoadsStopsTheChain) {
    answer(kListPath, "[" + entry("Alpha", "/a.png") + "," + entry("Beta", "/b.png") + "]");
    serveBytes("/a.png", pngBytes());
    serveBytes("/b.png", pngBytes());
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext("/a.png", stall);
    showAndWait();
    // The close has to come while the logo is under way, so the test goes on only once the service
    // holds the request back.
    ASSERT_TRUE(waitFor([&] { return service.stalledCount() == 1; }, 20));
    // This pointer keeps the overlay alive after it has been discarded, so its frame, its logos
    // and its loading state can still be read below.
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    overlay->buttonClose()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    // The two steps straddle the end of the slide: 0.01 seconds before it the overlay is still in
    // the host, and 0.01 seconds after it is gone.
    RunLoop::main().advanceBy(TARNTarnwellAppsView::kCloseSeconds - 0.01);
    EXPECT_EQ(overlay->superview(), host) << "still sliding away";
    RunLoop::main().advanceBy(0.02);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(overlay->frame(), TARNTarnwellAppsView::rectForShowingAppsView(false));
    EXPECT_EQ(TARNTarnwellAppsView::existingTARNTarnwellAppsView(), nullptr) << "discarded";
    service.releaseStalls();
    waitForLogos();
    // waitForLogos() finds no existing overlay any more and does not wait for this one, so the
    // kept pointer is asked directly.
    ASSERT_TRUE(waitFor([&] { return !overlay->isLoadingLogo(); }, 20));
    EXPECT_TRUE(overlay->dicCellLogos().empty()) << "the logo found the overlay outside any view";
    EXPECT_EQ(service.requestsTo("/b.png").size(), 0u);
}

TEST_F(TARNTarnwellAppsViewTest, RemovingWhileTheListLoadsTakesTheCoverAwayAndDropsTheLateList) {
    answer(kListPath, "[" + entry("Alpha", "/a.png") + "]");
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext(kListPath, stall);
    // Called directly, because showAndWait() would wait for an answer that is being held back.
    TARNTarnwellAppsView::showTARNTarnwellAppsInViewOnApp(host, 0);
    ASSERT_TRUE(waitFor([&] { return service.stalledCount() == 1; }, 20));
    TARNTarnwellAppsView::removeTARNTarnwellAppsView();
    finishAnimations();
    EXPECT_EQ(host->viewWithTag(TARNTarnwellAppsView::kCoverTag), nullptr);
    service.releaseStalls();
    // Once no call is live the late answer has come in or been given up, and the run loop then
    // handles whatever that queued. Without both steps the checks below could pass before the list
    // had a chance to show itself.
    waitFor([] { return platform::HttpCall::liveCount() == 0; }, 20);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(host->subviews().empty());
    // A list dropped because of the removal is not reported as a failed one.
    EXPECT_EQ(*failures, 0);
}

TEST_F(TARNTarnwellAppsViewTest, ATappedRowClosesAndShowsTheEntrysStorePageOrTellsTheDelegate) {
    answer(kListPath, "[" + entry("Alpha", "/a.png") + "," + entry("Beta", "/b.png") + "]");
    // An undecodable first logo ends the chain early; this test is about the rows only.
    serveBytes("/a.png", "no");
    showAndWait();
    waitForLogos();
    auto overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    auto table = overlay->tableViewTarnwellApps();
    // Sections 0 and 1 hold the entries, so 2 is the extra row. The table accepts the tap, yet the
    // overlay has to stay open.
    EXPECT_TRUE(table->tapRowAtIndexPath(platform::NSIndexPath(2, 0))) << "the empty last row";
    EXPECT_EQ(overlay->superview(), host) << "does nothing";
    table->tapRowAtIndexPath(platform::NSIndexPath(1, 0));
    finishAnimations();
    EXPECT_EQ(overlay->superview(), nullptr);
    auto page = std::dynamic_pointer_cast<platform::SKStoreProductViewController>(
        appDelegate->cframework()->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->productIdentifier(), "1234567");
    // The page is dismissed so that the check for no presented page at the end can only speak of
    // the second tap.
    page->done();
    finishAnimations();

    // With a delegate set, the tapped entry is handed to it and no store page is presented.
    struct Listener : TARNTarnwellAppsViewDelegate {
        std::vector<std::string> titles;
        void appstoreShowApp(const nlohmann::json& e) override { titles.push_back(e.value("Title", "")); }
    };
    auto listener = std::make_shared<Listener>();
    showAndWait();
    waitForLogos();
    // Fetched again, because the pointer from above belongs to the showing that the first tap
    // closed.
    overlay = TARNTarnwellAppsView::existingTARNTarnwellAppsView();
    overlay->setDelegate(listener);
    overlay->tableViewTarnwellApps()->tapRowAtIndexPath(platform::NSIndexPath(0, 0));
    finishAnimations();
    EXPECT_EQ(listener->titles, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(appDelegate->cframework()->presentedViewController(), nullptr);
}

TEST_F(TARNTarnwellAppsViewTest, FramesFollowTheDeviceClass) {
    struct Case {
        const char* name;
        platform::DeviceIdiom idiom;
        double width, height, scale;
        platform::Rect shown, hidden;
    };
    // On the phones the shown frame starts 20 points down: the 4-inch one keeps the full 568, the
    // 3.5-inch one shrinks to 480 - 20 = 460. The pad's screen is given upright as 768 by 1024,
    // but its frames are 1024 wide, and 788 is 768 + 20. Each hidden frame starts at the lower
    // edge: 568, 480 or 768.
    const Case cases[] = {
        {"4-inch phone", platform::DeviceIdiom::Phone, 320, 568, 2, platform::Rect(0, 20, 320, 568),
         platform::Rect(0, 568, 320, 568)},
        {"3.5-inch phone", platform::DeviceIdiom::Phone, 320, 480, 2, platform::Rect(0, 20, 320, 460),
         platform::Rect(0, 480, 320, 460)},
        {"pad", platform::DeviceIdiom::Pad, 768, 1024, 1, platform::Rect(0, 0, 1024, 788),
         platform::Rect(0, 768, 1024, 768)},
    };
    auto& device = platform::Device::currentDevice();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device.setUserInterfaceIdiom(c.idiom);
        device.setScreenSize(c.width, c.height);
        device.setScreenScale(c.scale);
        EXPECT_EQ(TARNTarnwellAppsView::rectForShowingAppsView(true), c.shown);
        EXPECT_EQ(TARNTarnwellAppsView::rectForShowingAppsView(false), c.hidden);
    }
}

}  // namespace
