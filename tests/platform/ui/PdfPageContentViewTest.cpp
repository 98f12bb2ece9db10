// The PDF page view (drawn off the main thread, thumbnail first, links
// answered from its areas, zoom steps, its description), the thumbnail cache's
// bound and the queue's cancellation by document.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PdfFixtures.h"
#include "UITestSupport.h"
#include "platform/imaging/PdfDocument.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/PdfPageContentView.h"
#include "platform/ui/PdfThumbnailCache.h"
#include "platform/ui/PdfThumbnailQueue.h"
#include "platform/ui/ScreenDescriber.h"

namespace {

using platform::PdfPageContentView;
using platform::Rect;
using quilltest::PdfFixtureLink;

class PdfPageContentViewTest : public quilltest::UITest {
protected:
    void TearDown() override {
        // Jobs still queued end before the container goes.
        waitFor([] { return platform::PdfThumbnailQueue::sharedInstance()->isIdle(); });
        quilltest::UITest::TearDown();
    }
    static bool waitFor(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition, 20.0);
    }
    std::string writePages(const std::string& name, const std::vector<quilltest::PdfFixturePage>& pages) {
        const std::string path = documents() + "/" + name;
        EXPECT_TRUE(quilltest::writePdf(path, pages));
        return path;
    }
    static int inked(const platform::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) n += b.pixel(x, y) != platform::rgba(255, 255, 255);
        return n;
    }
};

TEST_F(PdfPageContentViewTest, DrawsThePageAtItsSizeAndDescribesIt) {
    auto pages = quilltest::numberedPdfPages(2);
    pages[0].lines = {"Welcome to Quillmere", "", "second line", "third line", "fourth line"};
    const std::string path = writePages("two.pdf", pages);
    auto view = PdfPageContentView::create(Rect(0, 0, 306, 396), path, 1, std::nullopt);
    EXPECT_EQ(view->tag(), 1);
    ASSERT_TRUE(waitFor([&] { return view->pageImage() != nullptr; }));
    const auto& bitmap = view->pageImage()->CGImage();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 306);
    EXPECT_NEAR(bitmap->height(), 396, 1);
    EXPECT_GT(inked(*bitmap), 50);
    EXPECT_EQ(platform::ScreenDescriber::describeView(view).text(),
              "label: page 1\nlabel: Welcome to Quillmere\nlabel: second line\nlabel: third line\n");
}

TEST_F(PdfPageContentViewTest, EncryptedPageIsDrawnOnlyWithItsPassword) {
    const std::string plain = writePages("plain.pdf", quilltest::numberedPdfPages(1));
    const std::string locked = documents() + "/locked.pdf";
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, locked, "sesame"));
    auto without = PdfPageContentView::create(Rect(0, 0, 100, 100), locked, 1, std::string("wrong"));
    auto with = PdfPageContentView::create(Rect(0, 0, 100, 100), locked, 1, std::string("sesame"));
    ASSERT_TRUE(waitFor([&] { return with->pageImage() != nullptr; }));
    waitFor([] { return platform::PdfThumbnailQueue::sharedInstance()->isIdle(); });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(without->pageImage());
    EXPECT_GT(inked(*with->pageImage()->CGImage()), 0);
}

TEST_F(PdfPageContentViewTest, ThumbnailComesFromTheCacheOnceDrawn) {
    const std::string path = writePages("one.pdf", quilltest::numberedPdfPages(1));
    auto document = platform::PdfDocument::withDocumentFilePath(path, std::nullopt);
    auto cache = platform::PdfThumbnailCache::sharedInstance();
    auto first = std::make_shared<PdfPageContentView>(Rect(0, 0, 300, 400), path, 1, std::nullopt);
    first->showPageThumb(path, 1, std::nullopt, document->guid());
    ASSERT_TRUE(waitFor([&] { return first->thumbImage() != nullptr; }));
    EXPECT_LE(first->thumbImage()->CGImage()->width(), PdfPageContentView::kThumbSide);
    EXPECT_LE(first->thumbImage()->CGImage()->height(), PdfPageContentView::kThumbSide);
    EXPECT_EQ(cache->count(), 1u);
    // A second view of the page takes it at once, without drawing.
    auto second = std::make_shared<PdfPageContentView>(Rect(0, 0, 300, 400), path, 1, std::nullopt);
    second->showPageThumb(path, 1, std::nullopt, document->guid());
    EXPECT_EQ(second->thumbImage(), first->thumbImage());
}

TEST_F(PdfPageContentViewTest, SingleTapAnswersFromTheLinkAreas) {
    using K = PdfFixtureLink::Kind;
    std::vector<quilltest::PdfFixturePage> pages(3);
    // A 600 x 800 page shown in a 300 x 400 view: half scale, no margins.
    pages[0].width = 600;
    pages[0].height = 800;
    pages[0].links = {{K::Uri, "https://example.org/x", 0, 0, 700, 200, 100},
                      {K::GoTo, "", 3, 0, 500, 200, 100},
                      {K::Launch, "/bin/sh", 0, 0, 300, 200, 100}};
    auto view = PdfPageContentView::create(Rect(0, 0, 300, 400), writePages("links.pdf", pages), 1, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return view->pageImage() != nullptr; }));
    using Kind = PdfPageContentView::TapAnswer::Kind;
    struct Case {
        platform::Point point;
        Kind kind;
        std::string url;
        int64_t page;
    };
    const Case cases[] = {
        {{50, 25}, Kind::URL, "https://example.org/x", 0},  // top link: page y 0..100
        {{50, 125}, Kind::Page, "", 3},                     // page y 200..300
        {{50, 225}, Kind::None, "", 0},                     // the launch link leads nowhere
        {{250, 25}, Kind::None, "", 0},                     // beside the links
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.y);
        auto answer = view->processSingleTap(c.point);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.url, c.url);
        EXPECT_EQ(answer.page, c.page);
    }
    // Zoomed in twice (x4) the same link lies four times as far.
    view->zoomIncrement();
    view->zoomIncrement();
    EXPECT_EQ(view->zoomScale(), 4.0);
    EXPECT_EQ(view->processSingleTap({200, 100}).kind, Kind::URL);
    EXPECT_EQ(view->processSingleTap({200, 500}).page, 3);
}

TEST_F(PdfPageContentViewTest, ZoomStepsStayWithinTheirRange) {
    const std::string path = writePages("one.pdf", quilltest::numberedPdfPages(1));
    auto view = PdfPageContentView::create(Rect(0, 0, 200, 200), path, 1, std::nullopt);
    view->zoomDecrement();
    EXPECT_EQ(view->zoomScale(), 1.0);
    for (double expected : {2.0, 4.0, 4.0}) {
        view->zoomIncrement();
        EXPECT_EQ(view->zoomScale(), expected);
    }
    EXPECT_EQ(view->contentSize().width, 800);
    view->zoomDecrement();
    EXPECT_EQ(view->zoomScale(), 2.0);
    view->zoomReset();
    EXPECT_EQ(view->zoomScale(), 1.0);
    EXPECT_EQ(view->contentSize().width, 200);
    // The drawing follows the zoom, within the bound of the drawing size.
    view->zoomIncrement();
    ASSERT_TRUE(waitFor([&] { return view->pageImage() && view->pageImage()->CGImage()->height() == 400; }));
}

TEST_F(PdfPageContentViewTest, CacheDropsTheOldestPastItsBound) {
    platform::PdfThumbnailCache cache;
    // 2048 x 1024 pixels: 8 MiB each, so four fit and a fifth drops the oldest.
    auto bitmap = platform::Bitmap::create(2048, 1024);
    auto image = platform::UIImage::imageWithCGImage(bitmap);
    for (int i = 0; i < 4; ++i) cache.setObjectForKey(image, "doc-" + std::to_string(i));
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_TRUE(cache.objectForKey("doc-0"));  // now the most recent
    cache.setObjectForKey(image, "doc-4");
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_LE(cache.byteCount(), platform::PdfThumbnailCache::kMaxBytes);
    EXPECT_TRUE(cache.objectForKey("doc-0"));
    EXPECT_FALSE(cache.objectForKey("doc-1"));
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.byteCount(), 0u);
}

TEST_F(PdfPageContentViewTest, QueueDropsTheCancelledDocumentsWork) {
    platform::PdfThumbnailQueue queue;
    std::atomic<bool> release{false};
    std::atomic<int> ranA{0}, ranB{0};
    std::atomic<int> sawCancel{0}, started{0};
    // Both workers are held, so the later jobs wait in the queue.
    for (int i = 0; i < 2; ++i) {
        queue.addWorkForGUID("A", [&](const std::function<bool()>& cancelled) {
            ++started;
            while (!release) std::this_thread::yield();
            if (cancelled()) ++sawCancel;
        });
    }
    while (started < 2) std::this_thread::yield();
    for (int i = 0; i < 3; ++i) queue.addWorkForGUID("A", [&](const std::function<bool()>&) { ++ranA; });
    for (int i = 0; i < 3; ++i) queue.addWorkForGUID("B", [&](const std::function<bool()>&) { ++ranB; });
    queue.cancelOperationsWithGUID("A");
    release = true;
    ASSERT_TRUE(waitFor([&] { return queue.isIdle(); }));
    EXPECT_EQ(ranA, 0);
    EXPECT_EQ(ranB, 3);
    EXPECT_EQ(sawCancel, 2);
    // Work filed after the cancellation runs again.
    queue.addWorkForGUID("A", [&](const std::function<bool()>&) { ++ranA; });
    ASSERT_TRUE(waitFor([&] { return queue.isIdle(); }));
    EXPECT_EQ(ranA, 1);
}

}  // namespace
