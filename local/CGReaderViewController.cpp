/*
 * Picks the installed viewer kind of a file's type, has it make the child viewer and runs that
 * child for as long as the hub lives. Set-up starts in viewDidLoad; a kind that asks for a
 * password goes through openPdf first, and its child is made once that answers. From then on the
 * kind's flags decide which child operations run on appearing, paging, playing and leaving. The
 * file list is fixed at creation, while curIndex_ follows the child, and the title follows
 * curIndex_ through setCurIndex. Prepared items are made on a worker thread and handed over under
 * a mutex.
 */
#include "local/CGReaderViewController.h"

#include <algorithm>

#include "local/CSkimItem.h"

#include "platform/services/MainThread.h"
#include "platform/ui/Font.h"
#include "core/CFileUtils.h"
#include "platform/imaging/PdfHelperClient.h"
#include "platform/imaging/PdfOpening.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "shell/CAlertViewManager.h"

using namespace platform;

// ---- classification ----

bool CGReaderViewController::fileIsMatchReaderType(const std::string& path, int32_t type) {
    // A type without an installed kind gives an empty pointer here, so the answer is false for the
    // unknown type too.
    auto kind = CReaderKind::ofType(type);
    return kind && kind->takes(path);
}

// The first installed kind that claims the path wins, so where two kinds would claim the same
// file, their order in installed() decides its type.
int32_t CGReaderViewController::readerFileTypeForFile(const std::string& path) {
    for (const auto& kind : CReaderKind::installed()) {
        if (kind->isKindOf(path)) return kind->type;
    }
    return kTypeUnknown;
}

std::shared_ptr<const CReaderKind> CGReaderViewController::kind() const { return CReaderKind::ofType(fileType_); }

// ---- creation and fields ----

std::shared_ptr<CGReaderViewController> CGReaderViewController::initReaderWithFilesCurrentIndexFileType(
    const std::vector<std::string>& paths, int64_t index, int32_t type) {
    // The hub has to be owned by a shared_ptr, because self() and the weak references handed to
    // timers, buttons and observers are taken from it.
    auto hub = std::make_shared<CGReaderViewController>();
    hub->initWithFilesCurrentIndexFileType(paths, index, type);
    return hub;
}

// Builds the filtered list and moves the index along with it. With the paths a, b, c and index 2,
// where a is a link leading outside, a is dropped, b lands at 0 and c at 1, so curIndex_ becomes
// 1. An index outside the list, say 7 of 3, counts as 0. An empty list leaves curIndex_ at 0 and
// currentFile() empty.
void CGReaderViewController::initWithFilesCurrentIndexFileType(const std::vector<std::string>& paths, int64_t index,
                                                               int32_t type) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // The neighbours paged to are only files that stay inside the container;
    // the file asked for stays, so that it is refused with an alert.
    const int64_t asked = index >= 0 && index < static_cast<int64_t>(paths.size()) ? index : 0;
    filePathArr_.clear();
    curIndex_ = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool current = static_cast<int64_t>(i) == asked;
        if (!current && Container::isLinkLeadingOutside(paths[i])) continue;
        // Taken before the push, when the size of the filtered list is exactly the position this
        // file is about to get.
        if (current) curIndex_ = static_cast<int64_t>(filePathArr_.size());
        filePathArr_.push_back(paths[i]);
    }
    fileType_ = type;
}

std::shared_ptr<CGReaderViewController> CGReaderViewController::initReaderWithFileFileType(const std::string& path,
                                                                                         int32_t type) {
    return initReaderWithFilesCurrentIndexFileType({path}, 0, type);
}

// The child is released in the body, while fileType_ is still there for releaseChild to look up
// the kind. self() cannot be used from here on, as no shared owner is left.
CGReaderViewController::~CGReaderViewController() {
    if (refreshTimer_) refreshTimer_->invalidate();
    releaseChild();
    if (observingBackground_) NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<CGReaderViewController> CGReaderViewController::self() {
    return std::static_pointer_cast<CGReaderViewController>(shared_from_this());
}

std::string CGReaderViewController::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

// The index is stored unchecked; one outside the list makes currentFile() empty, and the title
// with it. The title is read from the new index, so the store comes first.
void CGReaderViewController::setCurIndex(int64_t index) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    curIndex_ = index;
    setTitle(TextUtils::lastPathComponent(currentFile()));
}

std::string CGReaderViewController::currentFile() const {
    // The atomic is read once, so that the range check and the access below use the same value.
    const int64_t index = curIndex_.load();
    if (index < 0 || index >= static_cast<int64_t>(filePathArr_.size())) return std::string();
    return filePathArr_[static_cast<size_t>(index)];
}

bool CGReaderViewController::canDoPrint() const {
    auto k = kind();
    return k && k->prints;
}

// ---- the child ----

void CGReaderViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    UIViewController::viewDidLoad();
    setTitle(TextUtils::lastPathComponent(currentFile()));
    filePassword_.reset();
    // A refused file ends the set-up here: no child, bar buttons or background observer are made,
    // and the later calls find child_ empty and do nothing with it.
    if (CFileUtils::refuseLinkLeadingOutside(currentFile())) {
        refusedFile_ = true;
        return;
    }
    if (asksPassword()) {
        // The child is not there yet when viewDidLoad returns on this path; the callback in
        // openPdf makes it later.
        openPdf(std::nullopt);
        return;
    }
    buildChild();
    finishSetUp();
}

void CGReaderViewController::openPdf(const std::optional<std::string>& password) {
    // The file is opened off the main thread, the loading overlay on screen
    // meanwhile. The opening made to see whether it is locked is the one the
    // reader then shows (PdfHelperClient::shared): it is opened once.
    showLoadingOnViewControlView(view(), nullptr);
    // Kept so that viewDidAppear can start the same opening again if leaving the screen cuts this
    // one off.
    pdfOpeningPassword_ = password;
    pdfOpeningCut_ = false;
    // Held weakly, so that an opening under way does not keep a closed hub alive; an answer that
    // comes after the hub is gone is dropped.
    std::weak_ptr<CGReaderViewController> weak = self();
    // The opening handed over is held until the reader made here has taken it.
    pdfOpening_ = PdfOpening::start(
        currentFile(), password,
        [weak, password]([[maybe_unused]] std::shared_ptr<PdfHelperClient> opening,
                         PdfHelperClient::OpenStatus status) {
            auto s = weak.lock();
            if (!s) return;
            // Cleared as soon as the answer is in, otherwise viewDidDisappear would take the
            // finished opening for one cut off and have it run again on the next appearance.
            s->pdfOpening_.reset();
            s->stopShowLoading();
            if (status == PdfHelperClient::OpenStatus::Locked) {
                // Locked: no child, bar buttons or observer until a password
                // opens it; a wrong one asks again, saying it was wrong.
                if (password) s->askPassword(true);
                else s->inputPassword();
            } else if (password) {
                // Every status but Locked gets here or to the branch below, an unreadable file
                // included; the reader is then built all the same.
                s->retryWithPassword(*password);
            } else {
                s->buildChild();
                s->finishSetUp();
            }
        });
}

void CGReaderViewController::buildChild() {
    auto k = kind();
    if (!k) return;
    // The child gets the prepared items as they stand now. A preload that stores its list after
    // this point does not change what was handed over, so it has to be finished before the child
    // is built.
    if (k->make) child_ = k->make(self(), CReaderOpening{filePathArr_, curIndex_, filePassword_, tmpFilesArr()});
    // A child controller has its appearance calls run (the PDF reader saves
    // its page and empties its thumbnail cache when it goes away).
    addChildView(k->childController, k->childOnTop);
    if (child_ && k->fillsHub) child_->viewController()->view()->setFrame(view()->bounds());
}

// Can run more than once, since retryWithPassword calls it again. The buttons are simply set anew,
// but the flag keeps the observer to one registration; a second would call appDidEnterBackgroud
// twice for each notification.
void CGReaderViewController::finishSetUp() {
    refreshNavBarItem();
    refreshToolBarItems();
    if (!observingBackground_) {
        observingBackground_ = true;
        std::weak_ptr<CGReaderViewController> weak = self();
        NotificationCenter::defaultCenter().addObserver(
            weak, UIApplication::kDidEnterBackgroundNotification, [weak](const Notification&) {
                if (auto s = weak.lock()) s->appDidEnterBackgroud();
            });
    }
}

// As a child controller, the view is framed, the controller added, its view put in place and the
// move then reported, in the order UIKit containment expects. At index 0 the view lies beneath the
// hub's other subviews, such as a loading overlay. Without containment only the view is added, and
// its frame is left to buildChild or the next layout pass.
void CGReaderViewController::addChildView(bool asChildController, bool onTop) {
    if (!child_) return;
    auto controller = child_->viewController();
    if (!controller) return;
    if (asChildController) {
        controller->view()->setFrame(childFrame());
        addChildViewController(controller);
        if (onTop)
            view()->addSubview(controller->view());
        else
            view()->insertSubviewAtIndex(controller->view(), 0);
        controller->didMoveToParentViewController(this);
    } else {
        view()->addSubview(controller->view());
    }
}

// The hub's bounds less the strip at the bottom for the bars. With the default heights of 0 and
// 50, a view of 320 by 568 gives the child 320 by 518.
Rect CGReaderViewController::childFrame() {
    const Rect bounds = view()->bounds();
    return Rect{0, 0, bounds.width(), bounds.height() - (iAdBarHeight() + toolBarHeight())};
}

// Winds the child down as its kind requires before dropping it, because dropping the hub's pointer
// does not end a child that something else still holds. Without a child it does nothing, so it can
// be called again.
void CGReaderViewController::releaseChild() {
    if (!child_) return;
    if (auto k = kind()) {
        if (k->loadsDocument) child_->unloadDoc();
        if (k->plays) child_->stop();
        if (k->preparesCopies) child_->removeAllTempPreviewItems();
    }
    child_.reset();
}

// Fits the child anew after each layout pass, so a rotation or a changed bar height in a subclass
// reaches it here.
void CGReaderViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    UIViewController::viewDidLayoutSubviews();
    if (!child_) return;
    if (auto controller = child_->viewController()) controller->view()->setFrame(childFrame());
}

void CGReaderViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    UIViewController::viewDidAppear(animated);
    // Starts over an opening that viewDidDisappear cut off, with the password it had. The child of
    // a first opening is not made yet, so the rest of this method is then skipped.
    if (pdfOpeningCut_) openPdf(pdfOpeningPassword_);
    auto k = kind();
    if (!child_ || !k) return;
    if (k->pollsShownFile) {
        // The view can appear again without the old timer having been stopped; it is ended first,
        // so that two polls do not run side by side.
        if (refreshTimer_) refreshTimer_->invalidate();
        std::weak_ptr<CGReaderViewController> weak = self();
        refreshTimer_ = Timer::scheduledTimer(0.5, true, [weak](Timer&) {
            if (auto s = weak.lock()) s->refreshCurrentPreviewItem();
        });
    }
    // Runs at each appearance, not just the first, so a child that loads a document loads it again
    // when the hub comes back on screen.
    if (k->loadsDocument) child_->reloadDoc();
    if (k->plays) child_->addViewGesture();
}

void CGReaderViewController::viewWillDisappear(bool animated) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    UIViewController::viewWillDisappear(animated);
    auto k = kind();
    if (!k) return;
    if (child_ && k->plays) child_->pause();
    if (child_ && k->preparesCopies) {
        // Cancelled before the copies are removed; the other way round, a preparation still
        // running could leave a new copy behind.
        child_->cancelAllPrepare();
        child_->removeAllTempPreviewItems();
    }
    if (k->pollsShownFile) stopRefreshTimer();
}

void CGReaderViewController::viewDidDisappear(bool animated) {
    UIViewController::viewDidDisappear(animated);
    // Gone from the screen (most often for good: back), the PDF's opening
    // ends with its drawing process.
    if (pdfOpening_) {
        pdfOpening_.reset();
        pdfOpeningCut_ = true;
        stopShowLoading();
    }
}

void CGReaderViewController::stopRefreshTimer() {
    if (!refreshTimer_) return;
    refreshTimer_->invalidate();
    refreshTimer_.reset();
}

// Pauses without stopping, and nothing in the hub resumes playing when the app comes back.
void CGReaderViewController::appDidEnterBackgroud() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (plays()) child_->pause();
}

// ---- bar buttons and taps ----

void CGReaderViewController::refreshNavBarItem() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    auto makeButton = [this](const std::string& title, std::function<void()> action) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(Rect{0, 0, 52, 32});
        button->setTitleForState(title, UIControlStateNormal);
        button->titleLabel()->setFont(Font::boldSystemFontOfSize(13.0));
        button->addAction([action = std::move(action)](UIControl&) { action(); }, UIControlEventTouchUpInside, this);
        return UIBarButtonItem::itemWithCustomView(button);
    };
    std::weak_ptr<CGReaderViewController> weak = self();
    auto k = kind();
    // Paging takes precedence: a kind with both flags gets next and previous, not the thumbnail
    // button. A kind with neither leaves the bar items as they are.
    if (k && k->pages) {
        // Right bar items are laid out from the right edge inwards, so "next" stands outermost
        // with "previous" to its left.
        navigationItem()->setRightBarButtonItems({makeButton("next",
                                                             [weak] {
                                                                 if (auto s = weak.lock()) s->next();
                                                             }),
                                                  makeButton("previous", [weak] {
                                                      if (auto s = weak.lock()) s->previous();
                                                  })});
    } else if (k && k->thumbnails) {
        navigationItem()->setRightBarButtonItem(makeButton("Thumbs", [weak] {
            if (auto s = weak.lock()) s->pdfThumb();
        }));
    }
}

void CGReaderViewController::readerViewSingleTaped() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    auto nav = navigationController();
    if (!nav) return;
    nav->setNavigationBarHidden(!nav->isNavigationBarHidden(), true);
}

void CGReaderViewController::pdfThumb() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    auto k = kind();
    if (child_ && k && k->thumbnails) child_->pdfThumb();
}

// ---- paging ----

void CGReaderViewController::refreshCurrentPreviewItem() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    auto k = kind();
    if (!child_ || !k || !k->pages) return;
    // The child is the source of truth for the position: its shown path is looked up in the list.
    // No path, or one not in the list, leaves the index alone. A path listed twice resolves to its
    // first place, so in a, b, a the last one gives 0.
    std::optional<std::string> shown = child_->currentFile();
    if (!shown) return;
    auto it = std::find(filePathArr_.begin(), filePathArr_.end(), *shown);
    if (it == filePathArr_.end()) return;
    const int64_t index = it - filePathArr_.begin();
    // The poll comes here every half second; the comparison keeps it from setting the same title
    // over and over.
    if (index != curIndex_) setCurIndex(index);
}

// Shared path of next, previous and skipToFile. After a successful move the index and title are
// brought up to date at once, without waiting for the poll, while an overlay stays up until
// PreviewItemChanged takes it down.
bool CGReaderViewController::moveChild(const std::function<bool(CReaderChild&)>& move) {
    auto k = kind();
    if (!child_ || !k || !k->pages) return false;
    // A prepared copy may take a while: the overlay until it shows.
    if (k->preparesCopies) {
        // The black overlay covers the child alone; the clear view over the navigation
        // controller's view takes the taps meant for the bars, so that no second move starts from
        // there while a copy is prepared.
        showLoadingOnViewControlView(child_->viewController()->view(),
                                     navigationController() ? navigationController()->view() : nullptr);
    }
    if (move(*child_)) {
        refreshCurrentPreviewItem();
        return true;
    }
    // A move the child declined need not bring an item change, so the overlay put up above is
    // taken down here. With no overlay up, the call does nothing.
    if (!k->loadsDocument) stopShowLoading();
    return false;
}

bool CGReaderViewController::next() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    return moveChild([](CReaderChild& child) { return child.next(); });
}

bool CGReaderViewController::previous() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    return moveChild([](CReaderChild& child) { return child.previous(); });
}

bool CGReaderViewController::skipToFile(const std::string& path) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // Capturing the path by reference is fine because moveChild runs the move before it returns
    // and does not keep it.
    return moveChild([&path](CReaderChild& child) { return child.skipToFile(path); });
}

void CGReaderViewController::PreviewItemChanged() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (isShowingLoading()) stopShowLoading();
    refreshCurrentPreviewItem();
}

// ---- media ----

bool CGReaderViewController::plays() const {
    auto k = kind();
    return child_ && k && k->plays;
}

void CGReaderViewController::playAudioOrVideo() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (plays()) child_->play();
}

void CGReaderViewController::pauseAudioOrVideo() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (plays()) child_->pause();
}

bool CGReaderViewController::isPlayingAudioOrVideo() const { return plays() && child_->isPlaying(); }

// The step is an offset from the current file. With three files and index 2, a step of 1 gives 3,
// outside the list, so the player stops; a step of -1 plays file 1. A step of 0 only runs the hook
// for the end of playing.
void CGReaderViewController::playerPlaybackEndPlayAndNextDurationIndex(int64_t step) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    stoppedPlayAudioOrVideo();
    if (step == 0 || !child_) return;
    const int64_t index = curIndex_.load() + step;
    if (index < 0 || index >= static_cast<int64_t>(filePathArr_.size())) {
        child_->stop();
        return;
    }
    // The index moves first, because currentFile() on the next line reads it.
    setCurIndex(index);
    child_->setURL(currentFile());
    child_->play();
    refreshCurrentPreviewItem();
}

void CGReaderViewController::playerPlaybackLoadFailed(const platform::Error& error) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (!plays()) return;
    child_->stop();
    // The reader's reason, else what failed; a tap on play loads the file
    // again and, failing again, says so again.
    std::string reason = error.localizedFailureReason.value_or(std::string());
    if (reason.empty()) reason = error.localizedDescription;
    if (reason.empty()) reason = localized("Alert_Message_Cannot_Play_Unknown_Key");
    auto manager = CAlertViewManager::sharedInstance();
    // The weak pointer is empty once the alert is gone, and the manager tells whether a living one
    // is still in line. While it is, a repeated failure adds no second alert.
    if (auto shown = cannotPlayAlert_.lock(); shown && manager->traverseAlert(shown.get()) >= 0) return;
    auto alert = std::make_shared<UIAlertView>(
        localized("Alert_Title_Cannot_Play_Key"),
        "\"" + TextUtils::lastPathComponent(currentFile()) + "\" " + localized("Alert_Message_Cannot_Play_Key") + " " +
            reason,
        std::weak_ptr<UIAlertViewDelegate>(), localized("Alert_Button_OK_Key"));
    alert->setTag(kCannotPlayAlertTag);
    cannotPlayAlert_ = alert;
    manager->registration(alert);
}

void CGReaderViewController::playerPlaybackEndScrubing() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (child_ && !child_->isPlaying()) startedPlayAudioOrVideo();
}

// ---- unknown files as text ----

bool CGReaderViewController::readUnknownFileAsText() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    if (fileType_ != kTypeUnknown) return false;
    // The type changes before the kind is looked up, so that kind() finds the text viewer. It
    // stays changed even if reading fails, so a second call returns false at the check above.
    fileType_ = kTypeText;
    auto k = kind();
    // The child is given the current file alone, at index 0, so it has nothing to page to; the
    // hub's own list and index are left as they were.
    if (k && k->make) child_ = k->make(self(), CReaderOpening{{currentFile()}, 0, std::nullopt});
    if (!child_) return false;
    auto controller = child_->viewController();
    if (controller) {
        controller->view()->setFrame(childFrame());
        view()->insertSubviewAtIndex(controller->view(), 0);
    }
    // The view is already in place at this point, so a file that cannot be read still leaves the
    // text viewer on screen, and only the answer tells of the failure.
    return !child_->hasError();
}

void CGReaderViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // Button 0 is Cancel and 1 the first other button, the numbering UIAlertView uses for alerts
    // with a cancel button.
    if (alert.tag() == kUnknownFileAlertTag && index == 1) readUnknownFileAsText();
    if (alert.tag() != kPasswordAlertTag || !asksPassword()) return;
    // Cancel leaves a notice of the locked file that can ask again.
    if (index != 1) {
        showLockedNotice();
        return;
    }
    auto field = alert.textFieldAtIndex(0);
    // A missing field counts as an empty password. It is still a password given, so if the file
    // stays locked, the next prompt says that it was wrong.
    const std::string password = field ? field->text() : std::string();
    // The file is opened with it (a wrong one asks again).
    openPdf(TextUtils::utf8Prefix(password, kMaxPasswordBytes));
}

// ---- encrypted PDF ----

bool CGReaderViewController::asksPassword() const {
    auto k = kind();
    return k && k->asksPassword;
}

// Tells whether the file would still be locked with this password. A file that cannot be opened at
// all, or that is not locked, gives false, as a password would not help; a failed trial opening
// gives true. The hub's own state is not changed.
bool CGReaderViewController::didAlsoNeedPassword(const std::optional<std::string>& password) const {
    if (!asksPassword()) return false;
    // The empty password first (a file encrypted only against changes).
    PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
    auto file = PdfHelperClient::shared(currentFile(), std::nullopt, &status);
    if (!file || status != PdfHelperClient::OpenStatus::Locked) return false;
    if (!password) return true;
    // A password is tried on an opening of its own: the shared one stays locked.
    auto trial = PdfHelperClient::open(currentFile(), std::nullopt);
    return !trial || !trial->unlock(TextUtils::utf8Prefix(*password, kMaxPasswordBytes));
}

void CGReaderViewController::inputPassword() { askPassword(false); }

void CGReaderViewController::askPassword(bool afterWrongPassword) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // The prompt takes the place of the notice, which returns if this prompt is cancelled too.
    removeLockedNotice();
    auto alert = std::make_shared<UIAlertView>(localized("PDF_Password_Title_Key"),
                                               localized(afterWrongPassword ? "PDF_Password_Wrong_Message_Key"
                                                                            : "PDF_Password_Message_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(self()),
                                               localized("Alert_Button_Cancel_Key"),
                                               std::vector<std::string>{localized("Alert_Button_OK_Key")});
    alert->setAlertViewStyle(UIAlertViewStyle::SecureTextInput);
    alert->setTag(kPasswordAlertTag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CGReaderViewController::showLockedNotice() {
    // Cancelling twice would otherwise stack a second notice on the first, and only the newer one
    // could be removed.
    removeLockedNotice();
    const Rect frame = childFrame();
    lockedNotice_ = std::make_shared<UIView>(frame);
    // The text ends at mid-height and the button starts 10 points below it. In a frame of 320 by
    // 518 the label covers y 199 to 259 and x 20 to 300, the button y 269 to 309 and x 80 to 240.
    auto label = std::make_shared<UILabel>(Rect{20, frame.height() / 2 - 60, frame.width() - 40, 60});
    label->setText(localized("PDF_Locked_Notice_Key"));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setNumberOfLines(0);
    lockedNotice_->addSubview(label);
    auto button = UIButton::buttonWithType(UIButtonType::System);
    button->setFrame(Rect{frame.width() / 2 - 80, frame.height() / 2 + 10, 160, 40});
    button->setTitleForState(localized("PDF_Locked_Ask_Again_Key"), UIControlStateNormal);
    std::weak_ptr<CGReaderViewController> weak = self();
    button->addAction([weak](UIControl&) {
        if (auto s = weak.lock()) s->inputPassword();
    }, UIControlEventTouchUpInside, this);
    lockedNotice_->addSubview(button);
    view()->addSubview(lockedNotice_);
}

void CGReaderViewController::removeLockedNotice() {
    if (!lockedNotice_) return;
    lockedNotice_->removeFromSuperview();
    lockedNotice_.reset();
}

void CGReaderViewController::retryWithPassword(const std::string& password) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // Stored before the child is rebuilt, because buildChild passes filePassword_ on to the new
    // child. For a kind that asks no password it is stored and nothing else happens.
    filePassword_ = password;
    if (!asksPassword()) return;
    removeLockedNotice();
    releaseChild();
    buildChild();
    finishSetUp();
}

// ---- prepared pictures ----

void CGReaderViewController::preLoadDataWithCompleteBlock(std::function<void()> block) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // The thread holds the hub strongly, so the hub outlives the work even if its screen is
    // closed. Letting go of the last reference on this thread would run the destructor, and with
    // it the child's shutdown, off the main thread.
    WorkerThread::detachNewThread("reader preload", [hub = self(), block = std::move(block)]() mutable {
        hub->loadTmpFilesWithCompelete(std::move(block));
        // The hub is let go on the main thread, after the block.
        RunLoop::main().post([hub = std::move(hub)] {});
    });
}

// The new list is built apart and put in place in one step, so a reader sees either the old list
// or the whole new one. The current index is read once; with an empty list it fails the range
// check and nothing is prepared.
void CGReaderViewController::loadTmpFilesWithCompelete(std::function<void()> block) {
    std::vector<std::shared_ptr<CSkimItem>> items;
    items.reserve(filePathArr_.size());
    for (const auto& path : filePathArr_) items.push_back(CSkimItem::initWithItem(path));
    const int64_t index = curIndex_.load();
    if (index >= 0 && index < static_cast<int64_t>(items.size())) {
        const auto& current = items[static_cast<size_t>(index)];
        if (!current->tagPrepared() && !current->tagPreparing()) {
            // Marked before the preparation starts, so that whoever checks the tag meanwhile does
            // not start it a second time.
            current->setTagPreparing(true);
            current->prepareTempItemForPreview();
        }
    }
    {
        // Locked just for the swap. Preparing under the lock would make tmpFilesArr() on the main
        // thread wait for the whole preparation.
        std::lock_guard lock(tmpFilesMutex_);
        tmpFilesArr_ = std::move(items);
    }
    // Posted after the list is stored, so that the block finds the new items in tmpFilesArr().
    completeBlock(std::move(block));
}

void CGReaderViewController::completeBlock(std::function<void()> block) {
    if (block) RunLoop::main().post(std::move(block));
}

std::vector<std::shared_ptr<CSkimItem>> CGReaderViewController::tmpFilesArr() const {
    // The list is copied under the lock, so the caller can walk it while a new one is stored; the
    // items themselves are shared, not copied.
    std::lock_guard lock(tmpFilesMutex_);
    return tmpFilesArr_;
}

// ---- loading overlay ----

void CGReaderViewController::showLoadingOnViewControlView(const std::shared_ptr<UIView>& target,
                                                          const std::shared_ptr<UIView>& controlView) {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // One overlay at a time: a call while one is showing is ignored, even for another target,
    // since the members hold a single set of views.
    if (isShowingLoading() || !target) return;
    constexpr uint64_t kFlexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    if (controlView) {
        transparentView_ = std::make_shared<UIView>(controlView->bounds());
        transparentView_->setBackgroundColor(Color::clearColor());
        transparentView_->setAutoresizingMask(kFlexible);
        controlView->addSubview(transparentView_);
    }
    laodingView_ = std::make_shared<UIView>(target->bounds());
    laodingView_->setBackgroundColor(Color::blackColor());
    laodingView_->setAutoresizingMask(kFlexible);
    target->addSubview(laodingView_);
    loadIndicatorView_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    loadIndicatorView_->setAutoresizingMask(kFlexible);
    // The centre is taken from the overlay's bounds, not its frame, as the indicator is placed in
    // the overlay's own coordinates: 320 by 518 gives 160, 259.
    loadIndicatorView_->setCenter(Point{laodingView_->bounds().midX(), laodingView_->bounds().midY()});
    laodingView_->addSubview(loadIndicatorView_);
    loadIndicatorView_->startAnimating();
}

void CGReaderViewController::stopShowLoading() {
    QUILL_MAIN_THREAD("CGReaderViewController");
    // The indicator is the last of the overlay's views to be made, so its absence means there is
    // nothing to take down. That makes extra calls harmless.
    if (!loadIndicatorView_) return;
    loadIndicatorView_->stopAnimating();
    loadIndicatorView_->removeFromSuperview();
    if (laodingView_) laodingView_->removeFromSuperview();
    if (transparentView_) transparentView_->removeFromSuperview();
    // Cleared so that isShowingLoading() turns false and the next call builds a new overlay.
    loadIndicatorView_.reset();
    laodingView_.reset();
    transparentView_.reset();
}
