#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/services/Timer.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UITextView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWebView.h"

class CDocViewController;

// What the web and text viewer tells its owner, the viewer hub.
class CDocViewDelegate {
public:
    virtual ~CDocViewDelegate() = default;
    virtual void DocViewSingleTapped(CDocViewController&) {}
    virtual void DocViewDoubleTapped(CDocViewController&) {}
};

// The viewer of web and XML documents and of plain text. The web form shows
// one file of a list in a web view, pages through the list and lays pages
// out in columns one view wide; links a person taps go to the system, never
// into the viewer. The text form shows one file read as UTF-8 text in a
// read-only text view. A loading indicator covers the view while a page
// loads. Main thread only.
class CDocViewController : public platform::UIViewController,
                           public platform::UIWebViewDelegate,
                           public platform::ProgressHUDDelegate {
public:
    // A document larger than this is not read into memory: the same bound as
    // the web view's file loads.
    static constexpr size_t kMaxDocumentBytes = platform::WebPageLoader::kMaxFileBytes;
    // The delay after which a single tap is reported, unless a second one
    // follows.
    static constexpr double kSingleTapDelay = 0.5;

    // The web form over the files, at the index (outside the list: the first
    // file). Nothing is loaded before reloadDoc.
    static std::shared_ptr<CDocViewController> initWithDocPathArrCurrentIndex(const std::vector<std::string>& paths,
                                                                             int64_t index);
    static std::shared_ptr<CDocViewController> initWithDocPath(const std::string& path);
    // The text form, complete when it returns: curError tells whether the
    // file could be shown.
    static std::shared_ptr<CDocViewController> initWithTextDocPath(const std::string& path);

    const std::vector<std::string>& docPathArr() const { return docPathArr_; }
    int64_t currentIndex() const { return currentIndex_; }
    const std::shared_ptr<platform::UIWebView>& docDetailView() const { return docDetailView_; }
    const std::shared_ptr<platform::UITextView>& textView() const { return textView_; }
    // Why the text form shows nothing: the file could not be read (larger
    // than kMaxDocumentBytes: EFBIG) or is not UTF-8 (EILSEQ).
    const std::optional<std::error_code>& curError() const { return curError_; }
    const std::shared_ptr<platform::ProgressHUD>& loadingHUB() const { return loadingHUB_; }
    int64_t gestureState() const { return gestureState_; }
    std::weak_ptr<CDocViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CDocViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The path shown, or the empty text when the index lies outside the list.
    std::string getCurrentFile() const;
    void reloadDoc();
    void unloadDoc();
    bool next();
    bool previous();
    bool skipToFile(const std::string& path);

    // Tap detection for a tap recogniser that names the viewer: a single tap
    // is reported kSingleTapDelay later unless a double tap cancels it.
    bool shouldReceiveTouchWithTapCount(int64_t tapCount);
    void recognizeSimultaneouslyWithState(int64_t otherState) { gestureState_ = otherState; }
    void handleSingleTap();
    // The platform's name of a recogniser state 0 to 5; none above.
    static std::optional<std::string> debugUIGestureState(int64_t state);

    bool webViewShouldStartLoadWithRequestNavigationType(platform::UIWebView& webView,
                                                         const platform::URLRequest& request,
                                                         platform::UIWebViewNavigationType type) override;
    void webViewDidStartLoad(platform::UIWebView& webView) override;
    void webViewDidFinishLoad(platform::UIWebView& webView) override;
    void webViewDidFailLoadWithError(platform::UIWebView& webView, const platform::WebLoadError& error) override;
    void hudWasHidden(platform::ProgressHUD&) override {}

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return 30; }

private:
    std::shared_ptr<CDocViewController> self();
    void makeWebView();
    void makeLoadingHUB();
    // The column layout: the page flows into columns one view wide and high.
    void layoutColumns();

    std::vector<std::string> docPathArr_;
    int64_t currentIndex_ = 0;
    std::shared_ptr<platform::UIWebView> docDetailView_;
    std::shared_ptr<platform::UITextView> textView_;
    std::optional<std::error_code> curError_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    std::shared_ptr<platform::Timer> timer_;
    int64_t gestureState_ = 0;
    std::weak_ptr<CDocViewDelegate> delegate_;
};
