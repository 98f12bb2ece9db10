// The viewer hub with the real PDF viewer as its type-1 child: pages shown,
// the "Thumbs" grid, taps reaching the hub, the password prompt opening the
// pages, and a hub that goes away and comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "PdfFixtures.h"
#include "ReaderHubTestSupport.h"
#include "local/CGReaderViewController.h"
#include "local/CPDFReaderChild.h"
#include "local/ReaderViewController.h"
#include "platform/driver/UIDriver.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/services/Container.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/PdfPageContentView.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITestSupport.h"
#include "platform/ui/UITextField.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"

namespace {

using R = CGReaderViewController;
using platform::RunLoop;

// Both overrides count the tap and do not call the base, so a test can read how many taps of each
// kind the viewer passed up, with none of the base hub's own reaction.
class TapCountingHub : public CGReaderViewController {
public:
    void readerViewSingleTaped() override { ++single; }
    void readerViewDoubleTaped() override { ++twice; }
    int single = 0;
    int twice = 0;
};

class PdfHubTest : public quilltest::ReaderHubFixture {
protected:
    void SetUp() override {
        ReaderHubFixture::SetUp();
        // The base fixture installs no kinds. The real PDF kind has to be in place before show()
        // builds a hub of type kTypePDF, since the tests expect a CPDFReaderChild as its child.
        CReaderKind::install(CPDFReaderChild::readerKind());
    }
    void TearDown() override {
        // The screens go first, then the shared thumbnail queue gets up to 20 seconds to finish
        // and the main loop delivers what is left. The queue is shared between tests, so work
        // still in it could run on into the next one. The base resets both pointers again, which
        // does nothing to empty ones.
        window.reset();
        nav.reset();
        RunLoop::main().runUntil([] { return platform::PdfThumbnailQueue::sharedInstance()->isIdle(); }, 20.0);
        RunLoop::main().runUntilIdle();
        ReaderHubFixture::TearDown();
    }
    // The hub on the file in a navigation controller, after the viewer's
    // opening delays.
    std::shared_ptr<TapCountingHub> show(const std::string& name) {
        auto hub = std::make_shared<TapCountingHub>();
        hub->initWithFilesCurrentIndexFileType({docs + "/" + name}, 0, R::kTypePDF);
        showInNavigation(hub);
        return hub;
    }
    // Null when the hub's child is not the PDF child or its viewer has no reader yet, as with a
    // locked file before its password is given.
    static std::shared_ptr<ReaderViewController> readerOf(const TapCountingHub& hub) {
        auto child = std::dynamic_pointer_cast<CPDFReaderChild>(hub.child());
        return child ? child->viewer()->pdfController() : nullptr;
    }

    platform::UIDriver driver;
};

TEST_F(PdfHubTest, PagesThumbsAndTapsThroughTheHub) {
    ASSERT_TRUE(quilltest::writePdf(docs + "/ten.pdf", quilltest::numberedPdfPages(10)));
    auto hub = show("ten.pdf");
    auto reader = readerOf(*hub);
    ASSERT_TRUE(reader);
    // Embedded as the hub's child controller.
    auto child = std::dynamic_pointer_cast<CPDFReaderChild>(hub->child());
    EXPECT_EQ(child->viewer()->parentViewController(), hub);
    EXPECT_EQ(reader->currentPage(), 1);
    // The search is case sensitive: "Page 1" is text from the PDF itself and may come after the
    // page view is up, hence the wait, while "page 1" is checked below as a label of its own.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return driver.screenText().find("label: Page 1") != std::string::npos; }, 20.0))
        << driver.screenText();
    EXPECT_NE(driver.screenText().find("label: page 1"), std::string::npos);

    EXPECT_TRUE(driver.page("next"));
    EXPECT_TRUE(driver.page("next"));
    EXPECT_EQ(reader->currentPage(), 3);
    EXPECT_TRUE(driver.tap("Thumbs")) << driver.lastError() << driver.screenText();
    EXPECT_TRUE(reader->isShowingThumbs());
    // Rows count from 0, so row 6 is page 7.
    EXPECT_TRUE(driver.tapRow(6));
    EXPECT_EQ(reader->currentPage(), 7);
    EXPECT_NE(driver.screenText().find("label: page 7"), std::string::npos) << driver.screenText();

    auto b = reader->view()->bounds();
    EXPECT_TRUE(driver.tapAt(reader->view(), {b.width() / 2, b.height() / 2}));
    EXPECT_TRUE(driver.tapAt(reader->view(), {b.width() / 2, b.height() / 2}, 2, 1));
    // The double tap must not count as a single one as well.
    EXPECT_EQ(hub->single, 1);
    EXPECT_EQ(hub->twice, 1);
}

TEST_F(PdfHubTest, HubThatGoesAwaySavesThePageAndComesBackPaging) {
    ASSERT_TRUE(quilltest::writePdf(docs + "/ten.pdf", quilltest::numberedPdfPages(10)));
    auto hub = show("ten.pdf");
    auto reader = readerOf(*hub);
    ASSERT_TRUE(reader);
    reader->showDocumentPage(5);
    nav->pushViewController(std::make_shared<platform::UIViewController>(), false);
    finishAnimations();
    // Looks the file up again by its path rather than asking the reader, so the 5 must have been
    // stored when the hub was covered.
    EXPECT_EQ(platform::PdfDocument::withDocumentFilePath(docs + "/ten.pdf", std::nullopt)->pageNumber(), 5);
    nav->popViewControllerAnimated(false);
    finishAnimations();
    EXPECT_EQ(reader->currentPage(), 5);
    EXPECT_TRUE(driver.page("next"));
    EXPECT_EQ(reader->currentPage(), 6);
}

TEST_F(PdfHubTest, ThePasswordPromptOpensTheEncryptedPages) {
    const std::string plain = docs + "/plain.pdf";
    ASSERT_TRUE(quilltest::writePdf(plain, quilltest::numberedPdfPages(2)));
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, docs + "/locked.pdf", "s3cret"));
    auto hub = show("locked.pdf");
    EXPECT_FALSE(readerOf(*hub));
    auto alert = std::dynamic_pointer_cast<platform::UIAlertView>(platform::DialogView::topDialog());
    ASSERT_TRUE(alert) << driver.screenText();
    alert->textFieldAtIndex(0)->setText("s3cret");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    finishAnimations();
    finishPdfOpenings();
    // Asked for again because the first readerOf() gave null: the reader exists once the password
    // has been taken and the opening has been answered.
    auto reader = readerOf(*hub);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->document()->pageCount(), 2);
    std::set<int64_t> pages;
    for (const auto& [page, view] : reader->contentViews()) pages.insert(page);
    EXPECT_EQ(pages, (std::set<int64_t>{1, 2}));
    auto first = reader->contentViews().at(1);
    // The image is drawn after the view is made. Finding the page's words afterwards shows that
    // the content was decrypted, which the page count alone would not.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return first->pageImage() != nullptr; }, 20.0));
    EXPECT_NE(first->pageText().find("Page 1"), std::string::npos);
}

}  // namespace
