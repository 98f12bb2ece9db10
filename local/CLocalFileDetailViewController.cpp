/*
 * Puts a file from the local browser on screen on top of the general reader, adding bars, full
 * screen, media buttons, Open In, sharing and printing. Toolbar taps arrive in didItemClicked and
 * go to the action for the item's tag, which works on currentFile(). toolBar_ exists only while
 * the bar is wanted, so several methods read its presence as state. Phone and pad part ways
 * throughout: the phone pops a navigation stack, while the pad lives in a pane of the framework
 * controller. Callbacks that may run later hold the viewer weakly and do nothing once it is gone.
 */
#include "local/CLocalFileDetailViewController.h"

#include "connectors/iCloud/CSavetoiCloudActivity.h"
#include "core/CFileUtils.h"
#include "core/CStorageSpaceManager.h"
#include "local/CLocalFileViewController.h"
#include "local/TARNOpenIn.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/TextUtils.h"
#include "platform/services/Timer.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIPrintInteractionController.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/WebPageLoader.h"
#include "remote/CTaskTabVarViewController.h"
#include "shell/CAlertViewManager.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CToolBarControl.h"

using namespace platform;

namespace {

bool detailIsPhone() { return CAppDelegate::isRunningOnIPhoneDevice(); }

// Gives null when there is no app delegate, so callers test the result before using it.
std::shared_ptr<CFrameworkViewController> detailFramework() {
    auto app = CAppDelegate::sharedAppDelegate();
    return app ? app->cframework() : nullptr;
}

bool isLandscape(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::LandscapeLeft || orientation == UIInterfaceOrientation::LandscapeRight;
}

// The share sheet's "Save to iCloud" action over the iCloud connector's.
class SaveToiCloudShareActivity : public UIActivity {
public:
    std::string activityType() const override { return save_.activityType(); }
    std::string activityTitle() const override { return save_.activityTitle(); }
    std::string activityImage() const override { return save_.activityImage(); }
    // The connector works on plain paths, so only file URLs are passed on; items of another kind
    // are dropped, and the list may end up empty.
    void prepareWithActivityItems(const std::vector<UIActivityItem>& items) override {
        std::vector<std::string> paths;
        for (const auto& item : items) {
            if (item.kind == UIActivityItem::Kind::fileURL) paths.push_back(item.text);
        }
        save_.prepareWithActivityItems(std::move(paths));
    }
    void performActivity() override {
        // The handler is set before the save starts, so a save that finishes at once is still
        // reported. It captures a bare this, so the activity has to be alive when the save reports
        // back.
        save_.setFinishHandler([this](bool completed) { activityDidFinish(completed); });
        save_.performActivity();
    }

private:
    CSavetoiCloudActivity save_;
};

// An empty disabled name means the item gets no disabled look, as with Open In and Share. The
// label key is localized once and the same text serves each look; the item starts enabled.
void addToolbarItem(CToolBarControl& bar, uint64_t tag, const std::string& pressed, const std::string& normal,
                    const std::string& disabled, const std::string& labelKey,
                    const std::shared_ptr<CToolBarItemDelegate>& delegate) {
    auto item = bar.addToolBarItem();
    const std::string label = CGReaderViewController::localized(labelKey);
    auto look = item->addToolItemConfig();
    look->configSelectImageLabelColor(pressed, label, Color::whiteColor());
    look->configUnSelectImageLabelColor(normal, label, Color::whiteColor());
    if (!disabled.empty()) look->configDisableImageLabelColor(disabled, label, Color::grayColor());
    item->setDelegate(delegate);
    item->setItemTag(tag);
    item->itemEnable(true);
}

}  // namespace

// ---- creation ----

std::shared_ptr<CLocalFileDetailViewController> CLocalFileDetailViewController::initReaderWithFilesCurrentIndexFileType(
    const std::vector<std::string>& paths, int64_t index, int32_t type) {
    auto viewer = std::make_shared<CLocalFileDetailViewController>();
    viewer->initWithFilesCurrentIndexFileType(paths, index, type);
    return viewer;
}

std::shared_ptr<CLocalFileDetailViewController> CLocalFileDetailViewController::initReaderWithFileFileType(
    const std::string& path, int32_t type) {
    // A single file is a list of one at index 0, so both ways in share one initialisation.
    return initReaderWithFilesCurrentIndexFileType({path}, 0, type);
}

CLocalFileDetailViewController::~CLocalFileDetailViewController() {
    // The helper's menu controller loses its delegate as the helper goes.
    interfanceOpenFileBySelApp_.reset();
    // The HUD may sit in the navigation controller's view, which outlives this viewer, so it has
    // to be taken off by hand.
    if (loadingHUB_) loadingHUB_->removeFromSuperview();
}

// Needs the viewer to be owned by a shared_ptr already, as the creation functions above arrange.
// It cannot be called from the constructor or the destructor, where shared_from_this() has no
// owner to share.
std::shared_ptr<CLocalFileDetailViewController> CLocalFileDetailViewController::detailSelf() {
    return std::static_pointer_cast<CLocalFileDetailViewController>(shared_from_this());
}

// In these three modes viewDidLoad builds no toolbar and a tap on the page does not toggle full
// screen.
bool CLocalFileDetailViewController::isPickerMode() const {
    using L = CLocalFileViewController;
    return controllerMode_ == L::kModeUploadTo || controllerMode_ == L::kModeDownloadFrom ||
           controllerMode_ == L::kModeUploadFrom;
}

// ---- appearance ----

void CLocalFileDetailViewController::viewDidLoad() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    CGReaderViewController::viewDidLoad();
    auto nav = navigationController();
    if (nav) {
        nav->navigationBar()->setTranslucent(true);
        nav->view()->setBackgroundColor(Color::blackColor());
    }
    // The buttons belong to this viewer's own navigation item, so a strong capture in their
    // handlers would form a cycle and keep the viewer alive.
    std::weak_ptr<CLocalFileDetailViewController> weak = detailSelf();
    auto thumbnails = [weak] {
        return UIBarButtonItem::itemWithImage(UIImage::imageNamed("pdf_thumbnails"), UIBarButtonItemStyle::Plain,
                                              [weak](UIBarButtonItem&) {
                                                  if (auto s = weak.lock()) s->pdfThumb();
                                              });
    };
    if (detailIsPhone()) {
        CCustomButtons::setBackButtonOnCurrentViewController(shared_from_this());
        if (kind() && kind()->thumbnails) navigationItem()->setRightBarButtonItem(thumbnails());
    } else {
        // Kept in a member because adjustFrame takes the button off the bar in portrait and puts
        // the same one back in landscape, with whatever title it then carries.
        fullBtnItem_ = UIBarButtonItem::itemWithTitle(localized("NavBar_Button_Full_Key"), UIBarButtonItemStyle::Plain,
                                                      [weak](UIBarButtonItem&) {
                                                          if (auto s = weak.lock()) s->padFullAndBackBtnClicked();
                                                      });
        navigationItem()->setLeftBarButtonItem(fullBtnItem_);
        std::vector<std::shared_ptr<UIBarButtonItem>> right{
            UIBarButtonItem::itemWithTitle(localized("NavBar_Button_Close_Key"), UIBarButtonItemStyle::Plain,
                                           [weak](UIBarButtonItem&) {
                                               if (auto s = weak.lock()) s->padCloseBtnClicked();
                                           })};
        if (kind() && kind()->thumbnails) right.push_back(thumbnails());
        navigationItem()->setRightBarButtonItems(right);
    }
    // This decides whether the viewer has a toolbar at all: viewWillAppear only refreshes one that
    // exists.
    if (!isPickerMode()) configureNormalToolbar();
    if (fileType() == kTypeUnknown && !refusedFile()) {
        view()->setBackgroundColor(Color::whiteColor());
        // The answer comes back to alertViewClickedButtonAtIndex, which recognises this question
        // by its tag: close the viewer, show the file as text, or hand it to another application.
        registerAlert(std::string("OpenIn_Title_Key"), "Alert_Lable_UseAnotherApp_Key", kUnknownTypeAlertTag, true);
    }
}

void CLocalFileDetailViewController::viewWillAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    CGReaderViewController::viewWillAppear(animated);
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (nav) {
        nav->useToolbarBanner();
        nav->navigationBar()->setBackgroundImage(UIImage::imageNamed("detail_nav_bar_bg"));
    }
    // Puts an existing bar back on the banner. After a tap has hidden the bars toolBar_ is null,
    // and coming back to this screen must not bring the toolbar back while the navigation bar is
    // still hidden.
    if (toolBar_) configureNormalToolbar();
    if (detailIsPhone() && nav) nav->showProgressView();
    configureMediaBar();
}

void CLocalFileDetailViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    CGReaderViewController::viewDidAppear(animated);
    if (auto app = CAppDelegate::sharedAppDelegate()) app->reloadAds();
    adjustFrame();
}

void CLocalFileDetailViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    CGReaderViewController::viewDidLayoutSubviews();
    // A turn of the pad changes what the navigation bar offers.
    if (appearanceState() == AppearanceState::Appeared) adjustFrame();
}

void CLocalFileDetailViewController::relayout() {
    if (!isViewLoaded()) return;
    // The navigation controller first, which sizes this view under its bar.
    if (auto nav = navigationController()) nav->view()->layoutIfNeeded();
    // Marking the view first forces a pass even when its size has not changed, and that pass
    // reaches adjustFrame through viewDidLayoutSubviews once the view has appeared.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

// ---- toolbar ----

void CLocalFileDetailViewController::configureNormalToolbar() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (nav) nav->clearToolbarBannerSubItem();
    // The bar is built once and then reused: later calls only move it back onto the banner emptied
    // above. The width chosen here is provisional, since the banner's bounds replace it whenever
    // there is a banner.
    if (!toolBar_) {
        const double width = detailIsPhone() ? Device::currentDevice().screenWidth() : view()->frame().width();
        toolBar_ = CToolBarControl::initWithFrame(Rect(0, 0, width, kToolbarHeight));
        toolBar_->backgroundImageView()->setImage(UIImage::imageNamed("detail_tool_bar_bg"));
        const auto delegate = std::static_pointer_cast<CToolBarItemDelegate>(detailSelf());
        addToolbarItem(*toolBar_, kTagOpenIn, "open_in_c", "open_in", "", "Toolbar_Button_OpenIn_Key", delegate);
        // Called between the two items so that Previous and Next are added after Open In and
        // before Share. If the file's kind is not yet known here, a later call adds them after
        // Share instead.
        refreshToolBarItems();
        addToolbarItem(*toolBar_, kTagShare, "share_c", "share", "", "Toolbar_Button_Share_Key", delegate);
    }
    if (nav && nav->toolbarBannerView()) {
        toolBar_->setFrame(nav->toolbarBannerView()->bounds());
        nav->toolbarBannerView()->addSubview(toolBar_);
    }
    toolBar_->refleshToolBar();
}

void CLocalFileDetailViewController::refreshToolBarItems() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto k = kind();
    // The Previous item doubles as the marker that both paging items are there, so repeated calls
    // add no duplicates. Without a toolbar, a known kind or a kind with pages nothing happens, and
    // the call can be made again later.
    if (!toolBar_ || !k || !k->toolbarPages || toolBar_->toolBarItemWithTag(kTagPrevious)) return;
    const auto delegate = std::static_pointer_cast<CToolBarItemDelegate>(detailSelf());
    addToolbarItem(*toolBar_, kTagPrevious, "back_c", "back", "back_d", "Toolbar_Button_Pervious_Key", delegate);
    addToolbarItem(*toolBar_, kTagNext, "forward_c", "forward", "forward_d", "Toolbar_Button_Next_Key", delegate);
}

void CLocalFileDetailViewController::removeTooBarView() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    if (!toolBar_) return;
    toolBar_->removeFromSuperview();
    // Dropping the pointer matters as much as taking the view off: toolBarHeight() then gives 0,
    // and the next configureNormalToolbar builds a fresh bar.
    toolBar_.reset();
}

double CLocalFileDetailViewController::toolBarHeight() const {
    // All or nothing: a bar at alpha 0.6 still counts with its full height, and only one at 0 or
    // below, or none, gives 0. It looks at the toolbar's own alpha, not at that of the banner
    // holding it, which is what the full-screen fade changes.
    return !toolBar_ || toolBar_->alpha() <= 0.0 ? 0.0 : kToolbarHeight;
}

// Zero on the pad, and on the phone unless the framework is currently filled with the ad view.
double CLocalFileDetailViewController::iAdBarHeight() const {
    if (!detailIsPhone()) return 0.0;
    auto framework = detailFramework();
    auto app = CAppDelegate::sharedAppDelegate();
    return framework && app && framework->filledWithADView() ? app->adHeight() : 0.0;
}

void CLocalFileDetailViewController::adjustFrame() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (detailIsPhone()) {
        // A toolbar that exists but sits in no view takes no room, hence the test for a superview
        // and not just for the pointer.
        const double toolbar = toolBar_ && toolBar_->superviewPointer() ? kToolbarHeight : 0.0;
        const double banner = iAdBarHeight();
        // The ad's height is added only while the progress text shows. With toolbar and ad both
        // up, the margin is the sum of the two heights with the text and the toolbar's height
        // alone without it.
        if (nav) nav->showProgressViewAtBottomMargin(nav->isShowingProgressTextView() ? toolbar + banner : toolbar);
        auto framework = detailFramework();
        if (framework && framework->filledWithADView()) framework->adjustIAdFrameForToolbar(toolbar);
    } else {
        const bool landscape = isLandscape(UIApplication::sharedApplication().statusBarOrientation());
        if (landscape) {
            // This runs on each layout pass once the view has appeared, so the button is set only
            // when it is not there already. In portrait the left side is emptied, and fullBtnItem_
            // keeps the button for the next turn.
            if (navigationItem()->leftBarButtonItem() != fullBtnItem_) navigationItem()->setLeftBarButtonItem(fullBtnItem_);
        } else if (navigationItem()->leftBarButtonItem()) {
            navigationItem()->setLeftBarButtonItems({});
        }
        configureMediaBar();
    }
    if (toolBar_ && nav && nav->toolbarBannerView()) {
        toolBar_->setFrame(nav->toolbarBannerView()->bounds());
        toolBar_->refleshToolBar();
    }
}

// Picks the player's bar layout: 3 on the phone, 2 on a pad in portrait, and on a pad in landscape
// 1 when the pane is full screen or 0 when it is not. child() is used only after plays() has said
// yes. It is called again on a turn because orientation is one of the inputs.
void CLocalFileDetailViewController::configureMediaBar() {
    if (!plays()) return;
    if (detailIsPhone()) {
        child()->setConfigure(3);
    } else if (isLandscape(UIApplication::sharedApplication().statusBarOrientation())) {
        child()->setConfigure(isPadFullScreen_ ? 1 : 0);
    } else {
        child()->setConfigure(2);
    }
}

void CLocalFileDetailViewController::didItemClicked(CToolBarItem& item) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    switch (item.itemTag()) {
    case kTagOpenIn: openInBtnTappedWithFileUrl(currentFile()); break;
    case kTagShare: sharedBtnClicked(); break;
    case kTagPrint: printStartWithFileUrl(currentFile()); break;
    case kTagPrevious:
        // previous() and next() answer false when there is no file to go to; the user is then told
        // so and the current file stays.
        if (!previous()) registerAlert(std::nullopt, "Alert_Message_Warn_Pre_File_Key", std::nullopt, false);
        break;
    case kTagNext:
        if (!next()) registerAlert(std::nullopt, "Alert_Message_Warn_Next_File_Key", std::nullopt, false);
        break;
    default: break;
    }
}

// ---- full screen and the pad's buttons ----

bool CLocalFileDetailViewController::isFullScreen() const {
    // Full screen is not stored: the hidden navigation bar is the state. It is separate from
    // isPadFullScreen_, which tells whether the pad's pane has been widened.
    auto nav = navigationController();
    return nav && nav->isNavigationBarHidden();
}

void CLocalFileDetailViewController::readerViewSingleTaped() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    if (isPickerMode()) return;
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    if (!nav) return;
    auto holder = nav->toolbarBannerView();
    std::weak_ptr<CLocalFileDetailViewController> weak = detailSelf();
    if (!nav->isNavigationBarHidden()) {
        // The bar counts as hidden from this call on, before the fade has run, so a second tap
        // during the fade already takes the other branch. The toolbar itself is removed only when
        // the fade ends.
        nav->setNavigationBarHidden(true, true);
        if (holder) holder->setAlpha(1.0);
        UIViewAnimation::animate(
            kFadeSeconds, 0,
            [holder] {
                // The fade stops at 0.6 and the completion then removes the toolbar outright. The
                // holder is captured strongly, so it lasts as long as the animation needs it.
                if (holder) holder->setAlpha(0.6);
            },
            [weak](bool) {
                auto s = weak.lock();
                // A tap during the fade brought the bars back: the toolbar stays.
                if (!s || !s->isFullScreen()) return;
                s->removeTooBarView();
                s->relayout();
            });
    } else {
        nav->setNavigationBarHidden(false, true);
        // The toolbar was dropped when the bars went, so it is rebuilt first, and the holder is
        // then made transparent so the fade has something to bring in. If the earlier fade had not
        // finished, the existing bar is reused.
        configureNormalToolbar();
        if (holder) holder->setAlpha(0.0);
        UIViewAnimation::animate(
            kFadeSeconds, 0,
            [holder] {
                if (holder) holder->setAlpha(1.0);
            },
            [weak](bool) {
                if (auto s = weak.lock()) s->relayout();
            });
    }
}

void CLocalFileDetailViewController::padFullAndBackBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto framework = detailFramework();
    // The flag and the button's title change even without a framework, so the two stay in
    // agreement. The title names what the next tap will do: Back while full screen, Full
    // otherwise.
    if (isPadFullScreen_) {
        if (framework) framework->detailViewBackToNormalScreen();
        isPadFullScreen_ = false;
        if (fullBtnItem_) fullBtnItem_->setTitle(localized("NavBar_Button_Full_Key"));
    } else {
        if (framework) framework->detailViewFullScreen();
        isPadFullScreen_ = true;
        if (fullBtnItem_) fullBtnItem_->setTitle(localized("NavBar_Button_Back_Key"));
    }
    // Takes the new value of the flag: portrait is allowed on the pad while the pane is full
    // screen and withdrawn when it returns to normal.
    if (framework) framework->setAllowPortraitOniPad(isPadFullScreen_);
    if (toolBar_) {
        toolBar_->setFrame(Rect(0, 0, view()->frame().width(), kToolbarHeight));
        toolBar_->refleshToolBar();
    }
    // The same 1 and 0 as the landscape case of configureMediaBar; adjustFrame keeps the button
    // that leads here off the bar in portrait.
    if (plays()) child()->setConfigure(isPadFullScreen_ ? 1 : 0);
}

void CLocalFileDetailViewController::padCloseBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto framework = detailFramework();
    // Portrait is withdrawn before the orientation is dealt with below, so that the forced turn to
    // landscape is not made while portrait is still permitted.
    if (framework) framework->setAllowPortraitOniPad(false);
    interfanceOpenFileBySelApp_.reset();
    if (auto print = UIPrintInteractionController::sharedPrintController()) print->dismissAnimated(false);
    if (!detailIsPhone() && framework) {
        auto& application = UIApplication::sharedApplication();
        const auto orientation = application.statusBarOrientation();
        if (orientation == UIInterfaceOrientation::Portrait || orientation == UIInterfaceOrientation::PortraitUpsideDown) {
            // A screen put up and taken down at once makes the interface
            // follow the status bar back to landscape.
            application.setStatusBarOrientationAnimated(UIInterfaceOrientation::LandscapeRight, false);
            // The dismissal depends on the presentation having worked; otherwise it could take
            // down a screen that something else had put up.
            if (framework->presentViewController(std::make_shared<UIViewController>(), false)) {
                framework->dismissViewControllerAnimated(false);
            }
        }
    }
    // The pane is closed only while it still shows this viewer: a file
    // opened meanwhile (one received from outside) has put its own there.
    std::weak_ptr<CFrameworkViewController> weakFramework = framework;
    std::weak_ptr<UIViewController> weakViewer = weak_from_this();
    Timer::scheduledTimer(kPadCloseDelaySeconds, false, [weakFramework, weakViewer](Timer&) {
        auto f = weakFramework.lock();
        auto viewer = weakViewer.lock();
        if (!f || !viewer) return;
        auto shown = f->detailViewController();
        // The viewer may stand in the pane directly or inside its navigation controller, so both
        // count as still showing it. An empty pane passes the test too and is dismissed as usual.
        if (shown && shown != viewer && shown != viewer->navigationController()) return;
        f->detailViewDismiss();
    });
}

void CLocalFileDetailViewController::backBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    if (detailIsPhone()) {
        // On the phone, leaving ends the viewer's work: the player and the refresh timer are
        // stopped before the pop begins, so neither runs on during the animation.
        if (plays()) child()->stop();
        stopRefreshTimer();
    }
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The way out used by the alerts. On the phone it is the same as Back; on the pad the pane is
// dismissed at once, without the delay and the orientation work of padCloseBtnClicked.
void CLocalFileDetailViewController::closeViewer() {
    if (detailIsPhone()) {
        backBtnClicked();
    } else if (auto framework = detailFramework()) {
        framework->detailViewDismiss();
    }
}

// ---- media ----

void CLocalFileDetailViewController::startedPlayAudioOrVideo() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // This is a copy of the bar's list. Changing an existing button's picture works through the
    // shared pointer, but a new button shows only once the list is set back at the end.
    auto items = navigationItem()->rightBarButtonItems();
    for (const auto& item : items) {
        if (item->tag() != kTagPlayPause) continue;
        // The button stays from the file before (next, previous): its picture
        // follows the player that has just started.
        item->setImage(UIImage::imageNamed(isPlayingAudioOrVideo() ? "video_control_suspend" : "video_control_play"));
        return;
    }
    std::weak_ptr<CLocalFileDetailViewController> weak = detailSelf();
    auto button = UIBarButtonItem::itemWithImage(UIImage::imageNamed("video_control_suspend"), UIBarButtonItemStyle::Plain,
                                                 [weak](UIBarButtonItem& sender) {
                                                     if (auto s = weak.lock()) s->playOrPauseBtnClicked(sender);
                                                 });
    button->setTag(kTagPlayPause);
    // The button is made with the pause picture and corrected here, because
    // stoppedPlayAudioOrVideo also comes through this method when nothing is playing.
    if (!isPlayingAudioOrVideo()) button->setImage(UIImage::imageNamed("video_control_play"));
    items.push_back(button);
    navigationItem()->setRightBarButtonItems(items);
}

void CLocalFileDetailViewController::stoppedPlayAudioOrVideo() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto items = navigationItem()->rightBarButtonItems();
    std::erase_if(items, [](const std::shared_ptr<UIBarButtonItem>& item) { return item->tag() == kTagPlayPause; });
    navigationItem()->setRightBarButtonItems(items);
    // With the old button gone the search above finds no tag, so a new one is made, with the play
    // picture if the player has indeed stopped. The user can thus start the file again.
    startedPlayAudioOrVideo();
}

void CLocalFileDetailViewController::playOrPauseBtnClicked(UIBarButtonItem& button) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    if (isPlayingAudioOrVideo()) {
        pauseAudioOrVideo();
        button.setImage(UIImage::imageNamed("video_control_play"));
    } else {
        playAudioOrVideo();
        // The picture shows what the next tap does, so it is the opposite of the state just
        // entered.
        button.setImage(UIImage::imageNamed("video_control_suspend"));
    }
}

// ---- the file on screen ----

void CLocalFileDetailViewController::refreshCurrentPreviewItem() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // A copy taken before the base class moves on. The data source hears about a file only when
    // the path has really changed; a refresh of the same file tells it nothing.
    const std::string before = currentFile();
    CGReaderViewController::refreshCurrentPreviewItem();
    const std::string now = currentFile();
    if (now == before) return;
    if (auto source = dataSource()) source->refreshCurrentFile(now);
}

// ---- alerts and the unknown type ----

void CLocalFileDetailViewController::registerAlert(const std::optional<std::string>& titleKey,
                                                   const std::string& messageKey, std::optional<int64_t> tag,
                                                   bool withDelegate) {
    std::weak_ptr<UIAlertViewDelegate> delegate;
    // The alert gets only a weak reference, so one still waiting to be answered does not keep a
    // closed viewer alive. Without withDelegate the answer goes nowhere, which suits plain
    // notices.
    if (withDelegate) delegate = std::static_pointer_cast<UIAlertViewDelegate>(detailSelf());
    std::shared_ptr<UIAlertView> alert;
    // This branch uses titleKey without testing it, so the unknown-type alert must be given a
    // title. An absent tag compares unequal and falls to the other branch.
    if (tag == kUnknownTypeAlertTag) {
        // The order of the buttons is a contract with alertViewClickedButtonAtIndex: Cancel is 0,
        // View As Text is 1 and Open In is 2. Change both together.
        alert = std::make_shared<UIAlertView>(
            localized(*titleKey), localized(messageKey), delegate, localized("Alert_Button_Cancel_Key"),
            std::vector<std::string>{localized("Alert_Button_ViewAsText_Key"), localized("Alert_Button_OpenIn_Key")});
    } else {
        alert = std::make_shared<UIAlertView>(titleKey ? localized(*titleKey) : std::string(), localized(messageKey),
                                              delegate, localized("Alert_Button_OK_Key"));
    }
    if (tag) alert->setTag(*tag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CLocalFileDetailViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // Sent by viewAsText after it has failed. There is nothing to show, so the viewer closes
    // whichever button was used.
    if (alert.tag() == kViewAsTextFailedAlertTag) {
        closeViewer();
        return;
    }
    if (alert.tag() != kUnknownTypeAlertTag) {
        // The hub's own alerts: the password prompt of an encrypted PDF.
        CGReaderViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    switch (index) {
    case 0: closeViewer(); break;
    case 1: viewAsText(); break;
    case 2: {
        std::weak_ptr<CLocalFileDetailViewController> weak = detailSelf();
        // Open In starts after a delay and not from inside the alert's own callback. The path is
        // read when the timer fires, so it is the file on screen at that moment.
        Timer::scheduledTimer(kOpenInDelaySeconds, false, [weak](Timer&) {
            if (auto s = weak.lock()) s->openInBtnTappedWithFileUrl(s->currentFile());
        });
        break;
    }
    default: break;
    }
}

void CLocalFileDetailViewController::viewAsText() {
    // Read within the bound of the web view's file loads: a larger file, one
    // that cannot be read or one that is not UTF-8 is not shown as text.
    auto bytes = FileManager::readFile(currentFile(), WebPageLoader::kMaxFileBytes);
    // A failed read leaves bytes empty, and the test stops there without touching the data.
    const bool text =
        bytes && TextUtils::isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // The bytes served only the check; they are released before the file is opened as text, so a
    // buffer of up to kMaxFileBytes is not held meanwhile.
    bytes.reset();
    // The reader is not asked when the check has failed. Both failures end in one alert, whose tag
    // and delegate make its button close the viewer.
    if (!text || !readUnknownFileAsText()) {
        registerAlert(std::string("Alert_Title_Info_Key"), "Alert_Message_ViewasText_Key", kViewAsTextFailedAlertTag, true);
    }
}

// ---- open in ----

void CLocalFileDetailViewController::openInBtnTappedWithFileUrl(const std::string& path) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // The order of the checks matters: a refused link is neither measured nor copied, and the room
    // is checked before the copy takes it up. A file whose attributes cannot be read is checked as
    // size 0, and the copy then decides.
    if (CFileUtils::refuseLinkLeadingOutside(path)) return;
    const auto attributes = FileManager::attributesOfItem(path);
    if (!CStorageSpaceManager::checkFreeSpaceFor(attributes ? attributes->size : 0)) return;
    const auto copy = CFileUtils::copyFileToTmp(path);
    if (!copy) {
        UILog::warn("open in: the file could not be copied into tmp/, nothing handed over");
        return;
    }
    // Cleared at each start, so that a hand-over begun earlier does not make the dismissal of this
    // menu look like one that led to sending.
    isBeginSendToApps_ = false;
    if (!interfanceOpenFileBySelApp_) interfanceOpenFileBySelApp_ = std::make_shared<TARNOpenIn>();
    auto nav = std::dynamic_pointer_cast<CNavigationController>(navigationController());
    // This viewer becomes the delegate, so the three documentInteractionController callbacks below
    // arrive here. The helper is kept in a member because it has to outlast this call while the
    // menu is up.
    interfanceOpenFileBySelApp_->SetmyParentViewControllerDelegate(
        nav, std::static_pointer_cast<UIDocumentInteractionControllerDelegate>(detailSelf()));
    if (nav && nav->toolbarBannerView()) interfanceOpenFileBySelApp_->setViewRect(nav->toolbarBannerView()->frame());
    // A false result means the menu did not come up for this file. The user gets a plain notice,
    // and the helper stays for the next attempt.
    if (interfanceOpenFileBySelApp_->SelectAppToOpenFile(*copy)) {
        TARNOpenIn::setCurrentOpenIn(interfanceOpenFileBySelApp_);
    } else {
        registerAlert(std::string("Alert_Title_Info_Key"), "Alert_Message_NoSupportOpenIn_Key", std::nullopt, false);
    }
}

void CLocalFileDetailViewController::documentInteractionControllerWillBeginSendingToApplication(
    UIDocumentInteractionController&, const std::string&) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // Tells the dismissal callback that the menu closed because an application was chosen and not
    // because the user cancelled.
    isBeginSendToApps_ = true;
    if (!loadingHUB_) {
        auto nav = navigationController();
        // The navigation controller's view is preferred, so the HUD covers the bars as well as the
        // page; without one it goes into this viewer's view.
        auto host = nav ? nav->view() : view();
        loadingHUB_ = std::make_shared<ProgressHUD>(host);
        host->addSubview(loadingHUB_);
        loadingHUB_->setDelegate(std::static_pointer_cast<ProgressHUDDelegate>(detailSelf()));
        loadingHUB_->setLabelText(localized("HUD_Title_Key"));
        // The HUD is made once and stays in its host when hidden, so a later hand-over only has to
        // show it again.
        loadingHUB_->setRemoveFromSuperViewOnHide(false);
    }
    loadingHUB_->show(true);
}

void CLocalFileDetailViewController::documentInteractionControllerDidEndSendingToApplication(
    UIDocumentInteractionController& controller, const std::string&) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    isBeginSendToApps_ = false;
    // The delegate is cleared before the helper is dropped, so no further callback comes here. The
    // controller is not touched after the reset, which may release it; the next Open In makes a
    // new helper.
    controller.setDelegate({});
    interfanceOpenFileBySelApp_.reset();
    if (loadingHUB_) loadingHUB_->hide(true);
}

void CLocalFileDetailViewController::documentInteractionControllerDidDismissOpenInMenu(UIDocumentInteractionController&) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    // Closing the menu without a choice leaves the flag false and there is nothing to hide. The
    // flag is not cleared here: the end of sending or the next Open In does that.
    if (isBeginSendToApps_ && loadingHUB_) loadingHUB_->hide(true);
}

// ---- share ----

void CLocalFileDetailViewController::sharedBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    std::vector<UIActivityItem> items;
    const std::string path = currentFile();
    if (CFileUtils::refuseLinkLeadingOutside(path)) return;
    if (!path.empty()) {
        // What is shared is a copy in tmp/, not the file itself, so the receiving side works on
        // the copy. An empty path or a failed copy leaves the list empty, and no sheet appears.
        if (auto copy = CFileUtils::copyFileToTmp(path)) {
            items.push_back(UIActivityItem::fileURL(*copy));
        } else {
            UILog::warn("share: the file could not be copied into tmp/, nothing shared");
        }
    }
    if (items.empty()) return;
    std::vector<std::shared_ptr<UIActivity>> activities;
    if (CSavetoiCloudActivity::isiCloudAvailable()) activities.push_back(std::make_shared<SaveToiCloudShareActivity>());
    activityViewController_ = std::make_shared<UIActivityViewController>(std::move(items), std::move(activities));
    std::weak_ptr<CLocalFileDetailViewController> weak = detailSelf();
    // The viewer owns the sheet and the sheet owns this handler, so the capture is weak to avoid a
    // cycle. Finishing, with or without a choice, drops the sheet.
    activityViewController_->setCompletionHandler([weak](const std::optional<std::string>&, bool) {
        if (auto s = weak.lock()) s->activityViewController_.reset();
    });
    activityViewController_->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    auto popover = activityViewController_->popoverPresentationController();
    if (toolBar_) {
        popover->setSourceView(toolBar_);
        popover->setSourceRect(toolBar_->frame());
    }
    // The toolbar is the anchor and lies at the bottom, so the arrow points down at it and the
    // sheet opens above.
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    if (!presentViewController(activityViewController_, true)) {
        UILog::warn("the share sheet could not be shown");
        // A sheet that was not shown will not report completion, so it is dropped here.
        activityViewController_.reset();
    }
}

// ---- print ----

void CLocalFileDetailViewController::printStartWithFileUrl(const std::string& path) {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    auto print = UIPrintInteractionController::makeShared();
    UIPrintInfo info;
    info.outputType = UIPrintInfo::OutputType::General;
    info.jobName = TextUtils::lastPathComponent(path);
    if (!print->printingItem()) {
        // The picture's size from its header; nothing is decoded.
        if (auto source = ImageSource::createWithPath(path)) {
            if (auto frame = source->propertiesAtIndex(0)) {
                // The header gives the stored size, and a sideways orientation swaps the sides as
                // seen. A picture stored as 4000 by 3000 and marked sideways appears as 3000 by
                // 4000, so it is not printed as landscape; without the mark it would be. A square
                // one keeps the default.
                const bool quarter = orientationIsSideways(frame->orientation);
                const int width = quarter ? frame->pixelHeight : frame->pixelWidth;
                const int height = quarter ? frame->pixelWidth : frame->pixelHeight;
                if (width > height) info.orientation = UIPrintInfo::Orientation::Landscape;
            }
        }
    }
    print->setPrintInfo(info);
    print->setPrintingItem(path);
    if (detailIsPhone()) {
        print->presentAnimatedCompletionHandler(true, {});
    } else {
        Rect from;
        if (toolBar_) {
            // The pad's print panel needs a place to point from: the Print item when the toolbar
            // has one, otherwise the default rectangle. The rectangle is measured in the toolbar,
            // which is therefore also the view passed below.
            if (auto item = toolBar_->toolBarItemWithTag(kTagPrint)) from = item->frame();
        }
        print->presentFromRectInViewAnimatedCompletionHandler(from, toolBar_ ? std::static_pointer_cast<UIView>(toolBar_)
                                                                             : view(),
                                                              true, {});
    }
}

// ---- progress ----

void CLocalFileDetailViewController::goProgress() {
    QUILL_MAIN_THREAD("CLocalFileDetailViewController");
    UIApplication::sharedApplication().setStatusBarHiddenWithAnimation(false, true);
    auto framework = detailFramework();
    if (!framework) return;
    // The progress screen is one shared controller, wrapped in a new navigation controller each
    // time. It is presented from the framework and not from this viewer, so without a framework
    // nothing is shown.
    auto progress = CNavigationController::initWithRootViewControllerNavigationStyle(
        CTaskTabVarViewController::sharedProgress(), 0);
    progress->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
    if (!framework->presentViewController(progress, true)) UILog::warn("the progress screen could not be shown");
}
