#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "platform/ui/PdfThumbnailGridController.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"

namespace platform {
class PdfDocument;
class PdfPageContentView;
class UITapGestureRecognizer;
}  // namespace platform

class CReaderPageIndexbar;
class ReaderViewController;

// What the page pager tells its owner about taps.
class ReaderViewControllerDelegate {
public:
    virtual ~ReaderViewControllerDelegate() = default;
    virtual void ReaderViewSingleTapped(ReaderViewController&) {}
    virtual void ReaderViewDoubleTapped(ReaderViewController&) {}
};

// The PDF reader's page pager: the pages one below the other in a vertically
// paging scroll area, at most three page views alive (the page shown and its
// neighbours), the page index bar over them, and taps: a single tap follows a
// link or turns the page in the 48-point side strips, a double tap zooms the
// page or turns it in the strips. Main thread.
class ReaderViewController : public platform::UIViewController,
                             public platform::UIScrollViewDelegate,
                             public platform::UIGestureRecognizerDelegate,
                             public platform::PdfThumbnailGridDelegate {
public:
    static constexpr double kTapAreaSize = 48.0;
    static constexpr double kHideDelay = 3.0;
    static constexpr double kBarWidth = 96.0;
    static constexpr double kBarHeight = 30.0;
    static constexpr double kBarBottomOffset = 80.0;
    // Pages drawn ahead beyond the page views, the way the reader pages.
    static constexpr int64_t kPagesDrawnAhead = 2;

    // Null unless there is a document.
    static std::shared_ptr<ReaderViewController> initWithReaderDocument(std::shared_ptr<platform::PdfDocument> document);
    explicit ReaderViewController(std::shared_ptr<platform::PdfDocument> document);
    ~ReaderViewController() override;

    std::shared_ptr<ReaderViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ReaderViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Life-cycle steps driven by the owner.
    void loadDocumentsView();
    void loadDocuments();
    void disappearDocumentsView();
    void unloadDocuments();
    void closePDF();

    void showDocumentPage(int64_t page);
    void showDocument();
    void incrementPageNumber();
    void decrementPageNumber();
    void lookupThumbsView();
    void closeThumbsView();
    bool isShowingThumbs() const { return showingThumbs_; }
    void applicationWill();

    // Tap actions (their recognisers' targets).
    void handleSingleTap(platform::UIGestureRecognizer& recognizer);
    void handleDoubleTap(platform::UIGestureRecognizer& recognizer);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }

    void scrollViewDidEndDecelerating(platform::UIScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(platform::UIScrollView& scrollView) override;
    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&, platform::UIView& touched) override;
    void thumbsViewControllerGotoPage(platform::PdfThumbnailGridController&, int64_t page) override;
    void dismissThumbsViewController(platform::PdfThumbnailGridController&) override;

    // State, for the owner and tests.
    const std::shared_ptr<platform::PdfDocument>& document() const { return document_; }
    std::shared_ptr<platform::UIScrollView> theScrollView() const { return theScrollView_; }
    std::shared_ptr<CReaderPageIndexbar> mainPageIndexbar() const { return mainPageIndexbar_; }
    const std::map<int64_t, std::shared_ptr<platform::PdfPageContentView>>& contentViews() const {
        return contentViews_;
    }
    int64_t currentPage() const { return currentPage_; }
    bool isVisible() const { return isVisible_; }
    std::shared_ptr<platform::PdfThumbnailGridController> thumbsViewController() const { return thumbsViewController_; }

private:
    void buildDocumentsView();
    void updateScrollViewContentSize();
    void updateScrollViewContentViews();
    // Lists the page shown, its neighbours first..last and the pages ahead
    // with the document's drawing process, which draws them on the queue.
    void drawPagesAhead(int64_t page, int64_t first, int64_t last);
    void showBarAndRestartHide();
    void restartHide();
    void openLink(const std::string& url);
    // A point in the right strip turns to the next page, in the left strip
    // to the previous one.
    void turnPageInStrip(platform::Point point);
    std::shared_ptr<platform::PdfPageContentView> currentContentView() const;

    std::shared_ptr<platform::PdfDocument> document_;
    std::shared_ptr<platform::UIScrollView> theScrollView_;
    std::shared_ptr<CReaderPageIndexbar> mainPageIndexbar_;
    std::map<int64_t, std::shared_ptr<platform::PdfPageContentView>> contentViews_;
    int64_t currentPage_ = 0;
    platform::Size lastAppearSize_;
    bool isVisible_ = false;
    bool showingThumbs_ = false;
    std::shared_ptr<platform::PdfThumbnailGridController> thumbsViewController_;
    std::weak_ptr<ReaderViewControllerDelegate> delegate_;
    std::shared_ptr<int> observerToken_;
};
