/*
 * Shows documents in one of two forms: a web view that steps through a list of paths, or a
 * read-only text view on a single file. Which form it is shows in which of docDetailView_ and
 * textView_ is set, so shared methods test these before use. In the web form, paging moves
 * currentIndex_ and then calls reloadDoc(), which starts the load; the web view's callbacks then
 * show and hide the loading indicator. Creating a web viewer loads nothing by itself. Single taps
 * wait on a timer before they reach the delegate, so that a second tap can cancel them.
 */
#include "local/CDocViewController.h"

#include <array>
#include <cstdio>

#include "local/CGReaderViewController.h"
#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "shell/COpenURLHandler.h"

using namespace platform;

namespace {
constexpr uint64_t kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
}  // namespace

// ---- creation ----

std::shared_ptr<CDocViewController> CDocViewController::initWithDocPathArrCurrentIndex(
    const std::vector<std::string>& paths, int64_t index) {
    auto viewer = std::make_shared<CDocViewController>();
    viewer->docPathArr_ = paths;
    // An index outside the list falls back to the first file: with three paths, both -1 and 3 give
    // 0. An empty list also gives 0, which getCurrentFile() answers with an empty string.
    viewer->currentIndex_ = index >= 0 && index < static_cast<int64_t>(paths.size()) ? index : 0;
    viewer->curError_.reset();
    // Must follow make_shared, because makeWebView() registers the viewer as delegate through
    // self().
    viewer->makeWebView();
    return viewer;
}

std::shared_ptr<CDocViewController> CDocViewController::initWithDocPath(const std::string& path) {
    return initWithDocPathArrCurrentIndex({path}, 0);
}

std::shared_ptr<CDocViewController> CDocViewController::initWithTextDocPath(const std::string& path) {
    auto viewer = std::make_shared<CDocViewController>();
    viewer->docPathArr_ = {path};
    viewer->currentIndex_ = 0;
    viewer->textView_ = std::make_shared<UITextView>();
    // Read whole, so bounded: a larger file is not shown.
    std::error_code error;
    auto bytes = FileManager::readFile(path, kMaxDocumentBytes, &error);
    std::string text;
    // A failed read still yields a viewer, with an empty text view and the reason in curError_;
    // callers have to ask for the error, as no null comes back.
    if (!bytes) {
        viewer->curError_ = error;
    } else {
        text.assign(bytes->begin(), bytes->end());
        // Text that is not valid UTF-8 is dropped whole, so no part of it is shown beside the
        // error.
        if (!TextUtils::isValidUTF8(text)) {
            viewer->curError_ = std::make_error_code(std::errc::illegal_byte_sequence);
            text.clear();
        }
    }
    viewer->textView_->setText(std::move(text));
    viewer->textView_->setEditable(false);
    // Loads the view first, so viewDidLoad() has added the indicator before the text view goes in
    // above it.
    viewer->loadViewIfNeeded();
    viewer->view()->addSubview(viewer->textView_);
    return viewer;
}

std::shared_ptr<CDocViewController> CDocViewController::self() {
    // shared_from_this() needs a shared owner, so this cannot be called from a constructor.
    return std::static_pointer_cast<CDocViewController>(shared_from_this());
}

void CDocViewController::makeWebView() {
    docDetailView_ = std::make_shared<UIWebView>();
    docDetailView_->setAutoresizesSubviews(true);
    docDetailView_->setAutoresizingMask(kFlexibleSize);
    docDetailView_->setDelegate(std::weak_ptr<UIWebViewDelegate>(self()));
}

void CDocViewController::makeLoadingHUB() {
    loadingHUB_ = std::make_shared<ProgressHUD>(view());
    view()->addSubview(loadingHUB_);
    loadingHUB_->setDelegate(std::weak_ptr<ProgressHUDDelegate>(self()));
    loadingHUB_->setLabelText(CGReaderViewController::localized("HUD_Title_Key"));
}

// ---- the view ----

void CDocViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CDocViewController");
    UIViewController::viewDidLoad();
    // The web view goes in before the indicator, which therefore lies on top of the page.
    if (docDetailView_) view()->addSubview(docDetailView_);
    makeLoadingHUB();
}

void CDocViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CDocViewController");
    UIViewController::viewWillAppear(animated);
    // Restores the delegate that viewWillDisappear() took away, for a viewer that is shown again.
    if (loadingHUB_) loadingHUB_->setDelegate(std::weak_ptr<ProgressHUDDelegate>(self()));
}

void CDocViewController::viewWillDisappear(bool animated) {
    QUILL_MAIN_THREAD("CDocViewController");
    UIViewController::viewWillDisappear(animated);
    if (!loadingHUB_) return;
    loadingHUB_->hide(true);
    loadingHUB_->setDelegate({});
}

void CDocViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CDocViewController");
    UIViewController::viewDidLayoutSubviews();
    const Rect bounds = view()->bounds();
    if (textView_) textView_->setFrame(bounds);
    if (docDetailView_) {
        // The frame has to be set before layoutColumns(), which takes the column size from it.
        docDetailView_->setFrame(bounds);
        layoutColumns();
    }
}

// Lays the page out as columns as wide and high as the view, with no gap, so that long content
// continues sideways one screen at a time. A frame of 320 by 480 gives "height: 480.000000px" and
// a column width of "320.000000px". The scripts depend on their order: the first sets mySheet, the
// second defines the function that uses it, and the last two call that function.
void CDocViewController::layoutColumns() {
    const Rect frame = docDetailView_->frame();
    std::array<char, 256> rule{};
    std::snprintf(rule.data(), rule.size(),
                  "addCSSRule('html', 'padding: 0px; height: %fpx; -webkit-column-gap: 0px; -webkit-column-width: "
                  "%fpx;')",
                  frame.height(), frame.width());
    docDetailView_->stringByEvaluatingJavaScriptFromString("var mySheet = document.styleSheets[0];");
    docDetailView_->stringByEvaluatingJavaScriptFromString(
        "function addCSSRule(selector, newRule) {if (mySheet.addRule) {mySheet.addRule(selector, newRule);} else "
        "{ruleIndex = mySheet.cssRules.length;mySheet.insertRule(selector + '{' + newRule + ';}', ruleIndex);}}");
    docDetailView_->stringByEvaluatingJavaScriptFromString(rule.data());
    docDetailView_->stringByEvaluatingJavaScriptFromString("addCSSRule('p', 'text-align: justify;')");
}

// ---- loading and paging ----

std::string CDocViewController::getCurrentFile() const {
    // Covers the empty list too, where index 0 is already past the end.
    if (currentIndex_ < 0 || currentIndex_ >= static_cast<int64_t>(docPathArr_.size())) return std::string();
    return docPathArr_[static_cast<size_t>(currentIndex_)];
}

void CDocViewController::reloadDoc() {
    QUILL_MAIN_THREAD("CDocViewController");
    if (!docDetailView_) return;
    if (docDetailView_->isLoading()) docDetailView_->stopLoading();
    const std::string path = getCurrentFile();
    // Lowercased so that "Page.HTML" is also read as data; other extensions, "htm" among them, go
    // by URL.
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    // An "html" file goes in as data, read whole and so bounded; one that
    // cannot be read (missing, or too large) goes by its URL, whose load
    // fails the same way in the URL-loading domain.
    std::optional<std::vector<uint8_t>> bytes;
    if (extension == "html") bytes = FileManager::readFile(path, kMaxDocumentBytes);
    if (bytes) {
        docDetailView_->loadDataMIMETypeTextEncodingNameBaseURL(*bytes, "text/html", "utf-8", std::nullopt);
    } else {
        URLRequest request;
        request.url = COpenURLHandler::fileURLWithPath(path);
        docDetailView_->loadRequest(request);
    }
    // An indicator still showing is kept for the new load. A hidden one is taken out of the view
    // before its replacement is made, so they do not pile up with each page turn.
    if (!loadingHUB_ || loadingHUB_->isHidden()) {
        if (loadingHUB_) loadingHUB_->removeFromSuperview();
        makeLoadingHUB();
    }
}

// Empties the page but keeps the path list and currentIndex_, so a later reloadDoc() brings the
// same file back.
void CDocViewController::unloadDoc() {
    QUILL_MAIN_THREAD("CDocViewController");
    if (docDetailView_) {
        docDetailView_->loadHTMLStringBaseURL(std::string(), std::string("about:blank"));
        docDetailView_->stopLoading();
    }
    if (loadingHUB_) loadingHUB_->hide(true);
}

bool CDocViewController::next() {
    QUILL_MAIN_THREAD("CDocViewController");
    // With three files, index 2 is the last: 2 + 1 >= 3 returns false, and the page and index stay
    // as they were. An empty list stops here as well.
    if (currentIndex_ + 1 >= static_cast<int64_t>(docPathArr_.size())) return false;
    ++currentIndex_;
    reloadDoc();
    return true;
}

bool CDocViewController::previous() {
    QUILL_MAIN_THREAD("CDocViewController");
    if (currentIndex_ <= 0) return false;
    --currentIndex_;
    reloadDoc();
    return true;
}

bool CDocViewController::skipToFile(const std::string& path) {
    QUILL_MAIN_THREAD("CDocViewController");
    for (size_t i = 0; i < docPathArr_.size(); ++i) {
        // Paths are compared as exact strings, and the first match wins if a path is listed twice.
        // A match reloads even when it is the current file; without one, nothing changes.
        if (docPathArr_[i] != path) continue;
        currentIndex_ = static_cast<int64_t>(i);
        reloadDoc();
        return true;
    }
    return false;
}

// ---- web view ----

bool CDocViewController::webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const URLRequest& request,
                                                                         UIWebViewNavigationType type) {
    QUILL_MAIN_THREAD("CDocViewController");
    // Loads not begun by a tapped link have to pass, or the document that reloadDoc() asks for
    // would be refused too.
    if (type != UIWebViewNavigationType::LinkClicked) return true;
    // A tapped link leaves the page in place: the system opens it when it is
    // a web or mail address; a link to a file or of another kind leads nowhere.
    if (UIApplication::isWebOrMailLink(request.url)) UIApplication::sharedApplication().openURL(request.url);
    else UILog::warn("a page link that is not a web or mail address was not opened");
    return false;
}

void CDocViewController::webViewDidStartLoad(UIWebView&) {
    QUILL_MAIN_THREAD("CDocViewController");
    if (loadingHUB_) loadingHUB_->show(true);
}

void CDocViewController::webViewDidFinishLoad(UIWebView&) {
    QUILL_MAIN_THREAD("CDocViewController");
    if (loadingHUB_) loadingHUB_->hide(true);
}

void CDocViewController::webViewDidFailLoadWithError(UIWebView&, const WebLoadError&) {
    QUILL_MAIN_THREAD("CDocViewController");
    // Every failure ends the load, so nothing is left to cover: whatever its
    // domain, the indicator goes.
    if (loadingHUB_) loadingHUB_->hide(true);
}

// ---- taps ----

bool CDocViewController::shouldReceiveTouchWithTapCount(int64_t tapCount) {
    QUILL_MAIN_THREAD("CDocViewController");
    if (tapCount == 1) {
        // A new first tap restarts the wait, so at most one single tap is pending.
        if (timer_) timer_->invalidate();
        // The timer's callback holds the viewer weakly, so a pending tap does not keep a closed
        // viewer alive.
        std::weak_ptr<CDocViewController> weak = self();
        timer_ = Timer::scheduledTimer(kSingleTapDelay, false, [weak](Timer&) {
            if (auto s = weak.lock()) s->handleSingleTap();
        });
        gestureState_ = 1;
    } else if (tapCount == 2 && timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    return tapCount == 1;
}

void CDocViewController::handleSingleTap() {
    QUILL_MAIN_THREAD("CDocViewController");
    // Cleared before the state test, so a late second tap finds no timer whether or not this tap
    // is passed on.
    timer_.reset();
    // The tap is reported only if gestureState_ has moved on from the 1 set at the touch to 3, the
    // ended state in the table below.
    if (gestureState_ != 3) return;
    if (auto delegate = delegate_.lock()) delegate->DocViewSingleTapped(*this);
}

std::optional<std::string> CDocViewController::debugUIGestureState(int64_t state) {
    static constexpr std::array kNames{"UIGestureRecognizerStatePossible",  "UIGestureRecognizerStateBegan",
                                       "UIGestureRecognizerStateChanged",   "UIGestureRecognizerStateEnded",
                                       "UIGestureRecognizerStateCancelled", "UIGestureRecognizerStateFailed"};
    // The state is an index into the table: 3 gives "UIGestureRecognizerStateEnded", while -1 and
    // 6 give no name.
    if (state < 0 || state >= static_cast<int64_t>(kNames.size())) return std::nullopt;
    return std::string(kNames[static_cast<size_t>(state)]);
}
