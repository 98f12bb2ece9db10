// The PDF reader: the page window and its offsets, the index bar's timing,
// taps in the page and in the side strips, links, zoom, the thumbnail grid,
// and the viewer that opens, closes and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "PdfFixtures.h"
#include "local/CPDFPreviewViewController.h"
#include "local/CReaderPageIndexbar.h"
#include "local/ReaderViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/PdfPageContentView.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITestSupport.h"

namespace {

using platform::PdfDocument;
using platform::Point;
using platform::RunLoop;
using quilltest::PdfFixtureLink;

// Shows a bare ReaderViewController as the window's screen, without the viewer around it. Tests
// act through the driver or the reader's own calls and then compare the pages kept, the scroll
// offset and the index bar.
class ReaderTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
    }
    void TearDown() override {
        // The window goes first and the work still under way is waited for after it. The
        // application object is ended last, so that the addresses it was asked to open do not
        // carry over into another test.
        window.reset();
        waitForWork();
        owner().end<platform::UIApplication>();
        UITest::TearDown();
    }
    // Two steps: the thumbnail queue gets up to 20 seconds to empty, then the main loop runs what
    // the finished work has posted to it. Running out of time is not reported as a failure.
    static void waitForWork() {
        RunLoop::main().runUntil([] { return platform::PdfThumbnailQueue::sharedInstance()->isIdle(); }, 20.0);
        RunLoop::main().runUntilIdle();
    }
    std::string write(const std::string& name, const std::vector<quilltest::PdfFixturePage>& pages) {
        const std::string path = documents() + "/" + name;
        EXPECT_TRUE(quilltest::writePdf(path, pages));
        return path;
    }
    std::string write(const std::string& name, int pages) { return write(name, quilltest::numberedPdfPages(pages)); }

    // A reader of the file as the window's screen, its first page shown.
    std::shared_ptr<ReaderViewController> showReader(const std::string& path) {
        // The reader goes into the window before showDocument(), because the pages are made at the
        // size of the scroll view, which is known once the window has laid it out.
        auto reader = ReaderViewController::initWithReaderDocument(PdfDocument::withDocumentFilePath(path, std::nullopt));
        EXPECT_TRUE(reader);
        window = showInWindow(reader);
        reader->showDocument();
        return reader;
    }
    // The keys of contentViews() are page numbers counted from 1, so this is the set of pages that
    // have a view at the moment.
    static std::set<int64_t> kept(const ReaderViewController& reader) {
        std::set<int64_t> pages;
        for (const auto& [page, view] : reader.contentViews()) pages.insert(page);
        return pages;
    }
    static double height(const ReaderViewController& reader) { return reader.theScrollView()->bounds().height(); }
    // Measured in page heights, so the result does not depend on the window's size: 0 is the first
    // kept page, 1 the second and 2 the third.
    static double offsetInHeights(const ReaderViewController& reader) {
        return reader.theScrollView()->contentOffset().y / height(reader);
    }
    // Both flags are needed: while the bar fades out its alpha is already 0 but it is not hidden
    // until the fade ends.
    static bool barShown(const ReaderViewController& reader) {
        auto bar = reader.mainPageIndexbar();
        return bar && !bar->isHidden() && bar->alpha() >= 1.0;
    }
    // Ten points from the side edge, inside the strip where a tap turns to the next page;
    // leftStrip() is its counterpart for the previous page.
    Point rightStrip(ReaderViewController& reader) const {
        auto b = reader.view()->bounds();
        return Point{b.width() - 10, b.height() / 2};
    }
    Point leftStrip(ReaderViewController& reader) const { return Point{10, reader.view()->bounds().height() / 2}; }
    Point middle(ReaderViewController& reader) const {
        auto b = reader.view()->bounds();
        return Point{b.width() / 2, b.height() / 2};
    }

    std::shared_ptr<platform::UIWindow> window;
    platform::UIDriver driver;
};

// The reader keeps at most three pages, with the current one in the middle unless it is the first
// or the last. Of 10 pages, page 5 keeps 4, 5, 6 at offset 1, while page 10 has no next page and
// keeps 8, 9, 10 at offset 2. Shorter documents keep all their pages, and the content is as many
// heights tall as there are pages kept.
TEST_F(ReaderTest, PageWindowAndOffsets) {
    struct Case {
        int count;
        int64_t page;
        std::set<int64_t> pages;
        double offset;  // in page heights
        double contentHeights;
    };
    const Case cases[] = {
        {1, 1, {1}, 0, 1},
        {2, 2, {1, 2}, 1, 2},
        {3, 3, {1, 2, 3}, 2, 3},
        {3, 2, {1, 2, 3}, 1, 3},
        {10, 1, {1, 2, 3}, 0, 3},
        {10, 10, {8, 9, 10}, 2, 3},
        {10, 5, {4, 5, 6}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " pages at " + std::to_string(c.page));
        auto reader = showReader(write("doc" + std::to_string(c.count) + ".pdf", c.count));
        reader->showDocumentPage(c.page);
        EXPECT_EQ(kept(*reader), c.pages);
        EXPECT_EQ(offsetInHeights(*reader), c.offset);
        EXPECT_EQ(reader->theScrollView()->contentSize().height, c.contentHeights * height(*reader));
        EXPECT_EQ(reader->currentPage(), c.page);
        EXPECT_EQ(reader->document()->pageNumber(), c.page);
        // Each page view lies one height below the one before, at its page's place.
        for (const auto& [page, view] : reader->contentViews()) {
            EXPECT_EQ(view->tag(), page);
            // With 8, 9 and 10 kept, page 9 lies at 9 - 8 = 1 height.
            EXPECT_EQ(view->frame().y(), height(*reader) * static_cast<double>(page - *c.pages.begin()));
        }
        // Lets this case's background work end before the next one replaces the window.
        waitForWork();
    }
    // From 10, page 9 keeps the same views and moves to one height.
    auto reader = showReader(write("ten.pdf", 10));
    reader->showDocumentPage(10);
    // Holding the pointer makes the check below one of identity: a new view made for page 9 would
    // differ from it. Pages 10 and 9 both need the window 8, 9, 10, so the offset moves from 2 to
    // 1 and nothing has to be rebuilt.
    auto nine = reader->contentViews().at(9);
    reader->showDocumentPage(9);
    EXPECT_EQ(kept(*reader), (std::set<int64_t>{8, 9, 10}));
    EXPECT_EQ(reader->contentViews().at(9), nine);
    EXPECT_EQ(offsetInHeights(*reader), 1);
    EXPECT_EQ(reader->mainPageIndexbar()->pageNumberLabel()->text(), "9 of 10");
}

TEST_F(ReaderTest, OnePageTurnsNothingInTheStrips) {
    auto reader = showReader(write("one.pdf", 1));
    EXPECT_TRUE(driver.tapAt(reader->view(), rightStrip(*reader)));
    EXPECT_TRUE(driver.tapAt(reader->view(), leftStrip(*reader)));
    // Twice the time the other tests give a strip tap to finish its move, so a page turn would
    // have shown by now.
    RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_EQ(reader->theScrollView()->contentOffset().y, 0);
    // The scroll view's tag is 0 at rest and not 0 while a strip tap's move is under way, so no
    // move is left hanging either.
    EXPECT_EQ(reader->theScrollView()->tag(), 0);
}

TEST_F(ReaderTest, BarHidesThreeSecondsAfterTheLastMove) {
    auto reader = showReader(write("three.pdf", 3));
    auto& loop = RunLoop::main();
    ASSERT_TRUE(barShown(*reader));
    EXPECT_EQ(reader->mainPageIndexbar()->pageNumberLabel()->text(), "1 of 3");

    // The same page only restarts the hide.
    loop.advanceBy(2.0);
    reader->showDocumentPage(1);
    loop.advanceBy(2.0);
    EXPECT_TRUE(barShown(*reader));
    // The calls above add up to 4 seconds since the bar appeared but 2 since the last
    // showDocumentPage(), so it was still shown. With this step it is 3.25 seconds: 3 of waiting
    // and 0.25 for the fade.
    loop.advanceBy(1.0 + 0.25);
    EXPECT_TRUE(reader->mainPageIndexbar()->isHidden());

    // 0 and count + 1 change nothing, not even the hide.
    reader->mainPageIndexbar()->showPageIndexbar();
    reader->showDocumentPage(2);
    loop.advanceBy(2.0);
    reader->showDocumentPage(0);
    reader->showDocumentPage(4);
    EXPECT_EQ(reader->currentPage(), 2);
    // Again 2 + 1.25 = 3.25 seconds, counted from the move to page 2. Had one of the two calls
    // outside the range restarted the wait, 1.25 seconds would have passed and the bar would still
    // be up.
    loop.advanceBy(1.0 + 0.25);
    EXPECT_TRUE(reader->mainPageIndexbar()->isHidden());
}

TEST_F(ReaderTest, BarTextIsRewrittenOnlyForANewPage) {
    auto reader = showReader(write("three.pdf", 3));
    auto label = reader->mainPageIndexbar()->pageNumberLabel();
    // A marker no page could produce: if it survives the next call, the label was not written. The
    // bar already stands at page 1, so updating it to 1 must leave the marker alone, and 3 must
    // replace it.
    label->setText("left as it was");
    reader->mainPageIndexbar()->updatePageNumberText(1);
    EXPECT_EQ(label->text(), "left as it was");
    reader->mainPageIndexbar()->updatePageNumberText(3);
    EXPECT_EQ(label->text(), "3 of 3");
    // The label's tag carries the number of the page it shows.
    EXPECT_EQ(label->tag(), 3);
}

TEST_F(ReaderTest, TouchDuringTheFadeOutShowsTheBarAgain) {
    auto reader = showReader(write("three.pdf", 3));
    auto bar = reader->mainPageIndexbar();
    bar->hidePageIndexbar();  // fading out: alpha 0, hidden at the end of the fade
    EXPECT_FALSE(barShown(*reader));
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader)));
    // Half a second is longer than the 0.25 second fade, so if the end of the old fade could still
    // hide the bar it would have done so by now. The bar that came back is also waiting to hide
    // again, as after any other showing.
    RunLoop::main().advanceBy(0.5);
    EXPECT_TRUE(barShown(*reader));
    EXPECT_TRUE(bar->hasPendingHide());
}

TEST_F(ReaderTest, SecondStripTapDuringTheMoveIsIgnored) {
    auto reader = showReader(write("ten.pdf", 10));
    EXPECT_TRUE(driver.tapAt(reader->view(), rightStrip(*reader)));
    // The tap starts an animated move and the tag stays at 2 until it ends. The second tap falls
    // into that time: if it counted, the reader would be past page 2 after the half second below.
    EXPECT_EQ(reader->theScrollView()->tag(), 2);
    EXPECT_TRUE(driver.tapAt(reader->view(), rightStrip(*reader)));
    EXPECT_EQ(reader->theScrollView()->tag(), 2);
    RunLoop::main().advanceBy(0.5);
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_EQ(reader->theScrollView()->tag(), 0);
    // With the tag back at 0 the strips work again: right from 2 to 3, then left from 3 to 2.
    EXPECT_TRUE(driver.tapAt(reader->view(), rightStrip(*reader)));
    RunLoop::main().advanceBy(0.5);
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_TRUE(driver.tapAt(reader->view(), leftStrip(*reader)));
    RunLoop::main().advanceBy(0.5);
    EXPECT_EQ(reader->currentPage(), 2);
    EXPECT_EQ(kept(*reader), (std::set<int64_t>{1, 2, 3}));
}

TEST_F(ReaderTest, SwipeTurnsThePage) {
    auto reader = showReader(write("ten.pdf", 10));
    EXPECT_TRUE(driver.page("next"));
    EXPECT_TRUE(driver.page("next"));
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_EQ(offsetInHeights(*reader), 1);
    // Page 3 has neighbours on both sides, so it sits in the middle of the three, which is the
    // offset of 1 above.
    EXPECT_EQ(kept(*reader), (std::set<int64_t>{2, 3, 4}));
    EXPECT_TRUE(driver.page("previous"));
    EXPECT_EQ(reader->currentPage(), 2);
}

TEST_F(ReaderTest, LinksOpenAddressesAndTurnToPages) {
    using K = PdfFixtureLink::Kind;
    std::vector<quilltest::PdfFixturePage> pages(3);
    // Links in bands of 100 points from the top of a 600 x 800 page.
    const std::vector<PdfFixtureLink> links = {
        {K::Uri, "https://example.org/a?b=c", 0, 100, 700, 400, 100},
        {K::Uri, "www.example.org/page", 0, 100, 600, 400, 100},
        {K::Uri, "javascript:alert(1)", 0, 100, 500, 400, 100},
        {K::Uri, "mailto:someone@example.org", 0, 100, 400, 400, 100},
        {K::Launch, "/bin/sh", 0, 100, 300, 400, 100},
        {K::GoTo, "", 3, 100, 200, 400, 100},
    };
    // PDF coordinates start at the bottom left, so a link at y 700 and 100 high touches the top of
    // an 800 point page, and band n starts at 700 - 100 * n. The numbers in band() below rest on
    // this page size.
    for (auto& page : pages) {
        page.width = 600;
        page.height = 800;
    }
    pages[0].links = links;
    pages[1].links = {{K::Named, "third", 3, 100, 700, 400, 100}};
    auto reader = showReader(write("links.pdf", pages));
    auto view = reader->contentViews().at(1);
    // The page is drawn after its view is made, and the taps wait for the drawing.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return view->pageImage() != nullptr; }, 20.0));
    // The centre of band n of a page view, in the view's own points.
    auto band = [](const platform::PdfPageContentView& v, int n) {
        const auto page = v.pageFrame();
        // Turns page points into view points. The links run from x 100 to 500, so their centre is
        // 300. On a page shown 300 wide the scale is 0.5, and band 3 is tapped 150 to the right of
        // the page's corner and (50 + 300) * 0.5 = 175 below it.
        const double scale = page.width() / 600;
        return Point{page.x() + 300 * scale, page.y() + (50 + 100 * n) * scale};
    };
    for (int n = 0; n < 5; ++n) EXPECT_TRUE(driver.tapAt(view, band(*view, n))) << n;
    // Web and mail addresses go to the system; the script link goes nowhere.
    EXPECT_EQ(platform::UIApplication::sharedApplication().openedURLs(),
              (std::vector<std::string>{"https://example.org/a?b=c", "http://www.example.org/page",
                                        "mailto:someone@example.org"}));
    // None of the first five links turned a page, so the move to page 3 comes from the GoTo link
    // in band 5.
    EXPECT_EQ(reader->currentPage(), 1);
    EXPECT_TRUE(driver.tapAt(view, band(*view, 5)));
    EXPECT_EQ(reader->currentPage(), 3);

    // A named destination on page 2 leads to page 3 too.
    reader->showDocumentPage(2);
    auto second = reader->contentViews().at(2);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return second->pageImage() != nullptr; }, 20.0));
    EXPECT_TRUE(driver.tapAt(second, band(*second, 0)));
    EXPECT_EQ(reader->currentPage(), 3);
}

TEST_F(ReaderTest, DoubleTapZoomsInsideAndTurnsInTheStrips) {
    auto reader = showReader(write("three.pdf", 3));
    auto page = reader->contentViews().at(1);
    // Each double tap in the middle doubles the zoom, 1 to 2 to 4. With 2 as the last argument the
    // tap halves it, from 4 back to 2.
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader), 2, 1));
    EXPECT_EQ(page->zoomScale(), 2.0);
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader), 2, 1));
    EXPECT_EQ(page->zoomScale(), 4.0);
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader), 2, 2));
    EXPECT_EQ(page->zoomScale(), 2.0);
    EXPECT_EQ(reader->currentPage(), 1);
    // Within 48 points of the top or bottom edge nothing zooms.
    EXPECT_TRUE(driver.tapAt(reader->view(), Point{middle(*reader).x, 20}, 2, 1));
    EXPECT_EQ(page->zoomScale(), 2.0);
    // In the right strip a double tap turns the page; the zoom of a page
    // shown again starts over.
    EXPECT_TRUE(driver.tapAt(reader->view(), rightStrip(*reader), 2, 1));
    RunLoop::main().advanceBy(0.5);
    EXPECT_EQ(reader->currentPage(), 2);
    // Page 1 stays in the window of pages 1, 2, 3 after the turn, so this is still the view on
    // screen for page 1, its zoom put back from 2.0.
    EXPECT_EQ(page->zoomScale(), 1.0);
}

// Stands in for the hub: the viewer reports taps to its delegate, and these overrides count them.
class RecordingPdfDelegate : public CPDFPreviewDelegate {
public:
    int single = 0;
    int twice = 0;
    void PDFReaderViewSingleTapped(CPDFPreviewViewController&) override { ++single; }
    void PDFReaderViewDoubleTapped(CPDFPreviewViewController&) override { ++twice; }
};

// Puts the viewer around the reader. CPDFPreviewViewController opens the file when its view loads,
// and its pdfController() is the ReaderViewController that the inherited helpers work on, or null
// when the file cannot be read.
class ViewerTest : public ReaderTest {
protected:
    // The viewer at the root of a navigation controller in the window, its
    // document shown.
    std::shared_ptr<CPDFPreviewViewController> showViewer(const std::string& path,
                                                          std::optional<std::string> password = std::nullopt) {
        auto viewer = CPDFPreviewViewController::initWithFilePassword(path, std::move(password));
        // Set before the viewer reaches the window, so that the delegate is in place for the first
        // tap. The fixture owns the delegate, which keeps it alive for the whole test.
        viewer->setDelegate(hub);
        nav = std::make_shared<platform::UINavigationController>(viewer);
        window = showInWindow(nav);
        // The pages are made in a later turn of the main loop, so the loop has to run before a
        // test looks at them.
        RunLoop::main().advanceBy(0.3);
        return viewer;
    }
    std::shared_ptr<RecordingPdfDelegate> hub = std::make_shared<RecordingPdfDelegate>();
    std::shared_ptr<platform::UINavigationController> nav;
};

TEST_F(ViewerTest, ShowsItsFirstPagesAsSoonAsItIsLaidOut) {
    auto viewer = CPDFPreviewViewController::initWithFilePassword(write("ten.pdf", 10), std::nullopt);
    EXPECT_FALSE(viewer->pdfDocument());  // nothing opened before the view loads
    nav = std::make_shared<platform::UINavigationController>(viewer);
    window = showInWindow(nav);
    auto reader = viewer->pdfController();
    ASSERT_TRUE(reader);
    EXPECT_EQ(viewer->pdfDocument()->pageCount(), 10);
    // No fixed delay: the pages come with the next turn of the main loop,
    // made at the size they are shown at.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(kept(*reader), (std::set<int64_t>{1, 2, 3}));
    // The page fills the scroll view exactly, so no later layout has to resize it.
    EXPECT_EQ(reader->contentViews().at(1)->frame().size, reader->theScrollView()->bounds().size);
    EXPECT_TRUE(reader->isVisible());
    EXPECT_TRUE(reader->document()->lastOpen());
}

// Pushed onto a screen, the viewer appears together with the bars its
// navigation controller sets up for it: the pages are made at the size left
// after those bars, so that the layout that follows does not resize them and
// page 1 is not drawn a second time.
TEST_F(ViewerTest, PushedViewerMakesItsPagesAtTheSizeLeftByTheBars) {
    auto viewer = CPDFPreviewViewController::initWithFilePassword(write("ten.pdf", 10), std::nullopt);
    nav = std::make_shared<platform::UINavigationController>(std::make_shared<platform::UIViewController>());
    nav->setToolbarHidden(true);
    window = showInWindow(nav);
    finishAnimations();
    nav->pushViewController(viewer, true);
    // The toolbar comes back after the push but before the main loop turns. The pages are made in
    // that turn, so their size already leaves room for it.
    nav->setToolbarHidden(false);
    RunLoop::main().runUntilIdle();
    auto reader = viewer->pdfController();
    ASSERT_TRUE(reader);
    ASSERT_EQ(kept(*reader), (std::set<int64_t>{1, 2, 3}));
    const auto made = reader->contentViews().at(1)->frame().size;
    window->layoutIfNeeded();
    EXPECT_EQ(reader->contentViews().at(1)->frame().size, made);
    EXPECT_EQ(made, reader->theScrollView()->bounds().size);
    // Strictly less than the window minus one bar, so more than a single bar's height has been
    // taken off.
    EXPECT_LT(made.height, window->bounds().height() - platform::UINavigationController::kBarHeight);
}

TEST_F(ViewerTest, UnreadableFileLeavesAnEmptyViewer) {
    const std::string whole = quilltest::pdfBytes(quilltest::numberedPdfPages(2));
    // The first third of a real PDF begins like one but lacks the cross-reference table and
    // trailer at the end of the file. The second file was never a PDF, and missing.pdf is never
    // written.
    std::ofstream(documents() + "/cut.pdf", std::ios::binary) << whole.substr(0, whole.size() / 3);
    std::ofstream(documents() + "/text.pdf") << "plain text";
    for (const char* name : {"cut.pdf", "text.pdf", "missing.pdf"}) {
        SCOPED_TRACE(name);
        auto viewer = showViewer(documents() + "/" + name);
        RunLoop::main().advanceBy(1.0);
        EXPECT_FALSE(viewer->pdfDocument());
        EXPECT_FALSE(viewer->pdfController());
        EXPECT_TRUE(viewer->view()->subviews().empty());
        viewer->pdfThumb();  // nothing to toggle
    }
}

TEST_F(ViewerTest, EncryptedFileShowsPagesOnlyWithItsPassword) {
    const std::string plain = write("plain.pdf", 2);
    const std::string locked = documents() + "/locked.pdf";
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, locked, "sesame"));
    // A wrong password differs from an unreadable file: the viewer has a document and a reader,
    // but the document counts 0 pages and the reader makes no page views.
    auto wrong = showViewer(locked, std::string("nope"));
    ASSERT_TRUE(wrong->pdfController());
    EXPECT_EQ(wrong->pdfDocument()->pageCount(), 0);
    EXPECT_TRUE(wrong->pdfController()->contentViews().empty());
    auto right = showViewer(locked, std::string("sesame"));
    EXPECT_EQ(kept(*right->pdfController()), (std::set<int64_t>{1, 2}));
    auto page = right->pdfController()->contentViews().at(1);
    // Reading the words from the drawn page shows that the content itself was decrypted, beyond
    // the count of pages.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->pageImage() != nullptr; }, 20.0));
    EXPECT_NE(page->pageText().find("Page 1"), std::string::npos);
}

TEST_F(ViewerTest, TapsReachTheHub) {
    auto viewer = showViewer(write("three.pdf", 3));
    auto reader = viewer->pdfController();
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader)));
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader), 2, 1));
    EXPECT_TRUE(driver.tapAt(reader->view(), middle(*reader), 2, 2));
    // Three taps give 1 and 2: the double taps with 1 and with 2 as last argument both arrive as a
    // double tap, and neither adds to the single count.
    EXPECT_EQ(hub->single, 1);
    EXPECT_EQ(hub->twice, 2);
}

TEST_F(ViewerTest, ThumbnailGridGoesToAPage) {
    auto viewer = showViewer(write("ten.pdf", 10));
    auto reader = viewer->pdfController();
    viewer->pdfThumb();
    ASSERT_TRUE(reader->isShowingThumbs());
    const std::string grid = driver.screenText();
    // Rows count from 0, so row 6 belongs to page 7. The grid's rows read "page 7" without the
    // "label:" that the page views have, which lets the next check tell the two apart.
    EXPECT_NE(grid.find("row 6: page 7"), std::string::npos) << grid;
    EXPECT_EQ(grid.find("label: page 1"), std::string::npos) << grid;  // the grid covers the pages
    // The rows shown get their thumbnails, drawn for the grid.
    const auto rows = reader->thumbsViewController()->tableView()->visibleCells();
    // all_of is true for an empty list, so without this check a grid with no rows would pass the
    // wait below.
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            return std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row->imageView()->image() != nullptr; });
        },
        20.0));
    EXPECT_TRUE(driver.tapRow(6));
    EXPECT_FALSE(reader->isShowingThumbs());
    EXPECT_EQ(reader->currentPage(), 7);
    EXPECT_NE(driver.screenText().find("label: page 7"), std::string::npos);
    viewer->pdfThumb();
    // Leaving through Done closes the grid and keeps the page, unlike tapping a row.
    EXPECT_TRUE(driver.tap("Done"));
    EXPECT_FALSE(reader->isShowingThumbs());
    EXPECT_EQ(reader->currentPage(), 7);
    // pdfThumb() toggles: the first call opens the grid and the second closes it.
    viewer->pdfThumb();
    viewer->pdfThumb();
    EXPECT_FALSE(reader->isShowingThumbs());
}

TEST_F(ViewerTest, ViewerThatComesBackStillTurnsPages) {
    auto viewer = showViewer(write("ten.pdf", 10));
    // The same reader object is used throughout. It drops its scroll view and page number while
    // covered and builds both again on return, so pointers to its views taken before the push must
    // not be used afterwards.
    auto reader = viewer->pdfController();
    reader->showDocumentPage(4);
    nav->pushViewController(std::make_shared<platform::UIViewController>(), false);
    RunLoop::main().advanceBy(1.0);
    EXPECT_EQ(reader->currentPage(), 0);  // unloaded while away
    EXPECT_FALSE(reader->theScrollView());
    nav->popViewControllerAnimated(false);
    RunLoop::main().advanceBy(1.0);
    driver.settle();
    ASSERT_TRUE(reader->theScrollView());
    EXPECT_EQ(reader->currentPage(), 4);
    // The window is rebuilt around the page it left, 4, and not around page 1.
    EXPECT_EQ(kept(*reader), (std::set<int64_t>{3, 4, 5}));
    EXPECT_TRUE(driver.page("next"));
    EXPECT_EQ(reader->currentPage(), 5);
    EXPECT_NE(driver.screenText().find("label: page 5"), std::string::npos);
    // One scroll area, one bar: the old ones left the screen.
    EXPECT_EQ(reader->view()->subviews().size(), 2u);
}

TEST_F(ViewerTest, ClosingSavesThePageAndReopeningShowsIt) {
    const std::string path = write("ten.pdf", 10);
    auto viewer = showViewer(path);
    viewer->pdfController()->showDocumentPage(6);
    // Covering the viewer unloads the reader, which is when page 6 is stored. The window, the
    // navigation controller and the local pointer are then released, so the second viewer starts
    // from the file and not from the first one's state.
    nav->pushViewController(std::make_shared<platform::UIViewController>(), false);
    RunLoop::main().advanceBy(1.0);
    window.reset();
    nav.reset();
    viewer.reset();

    auto again = showViewer(path);
    EXPECT_EQ(again->pdfController()->currentPage(), 6);
    EXPECT_EQ(again->pdfController()->mainPageIndexbar()->pageNumberLabel()->text(), "6 of 10");
}

TEST_F(ViewerTest, LeavingTheForegroundSavesThePage) {
    const std::string path = write("ten.pdf", 10);
    auto viewer = showViewer(path);
    viewer->pdfController()->showDocumentPage(8);
    // Observers are called before the post returns, so the page can be checked at once. The viewer
    // is still open and was never covered, so the 8 comes from this notification and not from
    // closing.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        platform::UIApplication::kWillResignActiveNotification);
    EXPECT_EQ(PdfDocument::withDocumentFilePath(path, std::nullopt)->pageNumber(), 8);
}

}  // namespace
