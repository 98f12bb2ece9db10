/*
 * Keeps a navigation stack whose screens share a toolbar holder near the bottom edge and a
 * transfer progress display made of a bar and a text strip. Pushing a screen empties the holder,
 * and layout keeps it at the bottom at full width. The display starts in showProgressView, which
 * runs two timers: one counts down and then removes the strip, the other polls the transfer
 * summary and takes down the whole display once that is empty. After either removal the top screen
 * is told, so it can adjust its frame. Installed hooks supply the bottom offset, the progress
 * screen and its presenter.
 */
#include "shell/CNavigationController.h"
#include "shell/CTransferSummary.h"

#include <mutex>

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIWindow.h"
#include "shell/ShellLayerHooks.h"
#include "shell/CToolBarControl.h"
#include "transfer/CTaskCenter.h"

using namespace platform;

namespace {

// Asked anew on each use, so hooks installed later take effect; the returned pointer keeps the set
// alive while a caller works with it.
std::shared_ptr<const ShellLayerHooks> installedHooks() { return ShellLayerHooks::installed(); }

float bottomOffset() {
    const auto hooks = installedHooks();
    return hooks->navigation.bottomOffset ? hooks->navigation.bottomOffset() : 0.0f;
}

// An installed hook decides alone: if it returns null, the key window's root controller is not
// tried. Callers must handle null in both cases.
std::shared_ptr<UIViewController> frameworkController() {
    const auto hooks = installedHooks();
    if (hooks->navigation.frameworkController) return hooks->navigation.frameworkController();
    auto window = UIWindow::keyWindow();
    return window ? window->rootViewController() : nullptr;
}

std::string navigationLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

}  // namespace

// The style argument is accepted but has no effect.
CNavigationController::CNavigationController(const std::shared_ptr<UIViewController>& root, uint64_t)
    : UINavigationController(root) {}

std::shared_ptr<CNavigationController> CNavigationController::initWithRootViewControllerNavigationStyle(
    const std::shared_ptr<UIViewController>& root, uint64_t style) {
    return std::make_shared<CNavigationController>(root, style);
}

CNavigationController::~CNavigationController() {
    // The run loop keeps scheduled timers; their callbacks hold this
    // controller only weakly, but they need not fire for nothing.
    if (progressTextTimer_) progressTextTimer_->invalidate();
    if (progressUpdateTimer_) progressUpdateTimer_->invalidate();
}

// Works only while a shared_ptr owns this object, so it must not be called from the constructor or
// destructor.
std::shared_ptr<CNavigationController> CNavigationController::self() {
    return std::static_pointer_cast<CNavigationController>(shared_from_this());
}

void CNavigationController::viewDidLoad() {
    UINavigationController::viewDidLoad();
    auto bar = navigationBar();
    bar->setTintColor(Color::whiteColor());
    bar->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
    TitleTextAttributes attributes;
    attributes.foregroundColor = Color::whiteColor();
    attributes.strokeWidth = static_cast<double>(-1.0f);
    attributes.font = Font::fontWithNameSize("Helvetica", 23.0);
    bar->setTitleTextAttributes(attributes);

    auto v = view();
    // The size given here is provisional: the frame set below widens the holder to the view, and
    // viewDidLayoutSubviews later replaces the fixed 34 with the hook's bottom offset.
    toolbarBannerView_ = std::make_shared<UIView>(Rect(0, 0, 320, kHolderHeight));
    toolbarBannerView_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                            UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleBottomMargin);
    v->addSubview(toolbarBannerView_);
    toolbarBannerView_->setAutoresizesSubviews(true);
    Rect bounds = v->bounds();
    toolbarBannerView_->setFrame(
        Rect(toolbarBannerView_->frame().x(), bounds.height() - kHolderHeight - 34, bounds.width(), kHolderHeight));
    toolbarBannerView_->setBackgroundColor(Color::clearColor());
    unUseToolbarBanner();
    v->setClipsToBounds(true);
}

void CNavigationController::viewDidLayoutSubviews() {
    UINavigationController::viewDidLayoutSubviews();
    auto v = viewIfLoaded();
    // Layout must neither force the view to load nor run before viewDidLoad has made the holder.
    if (!v || !toolbarBannerView_) return;
    Rect frame = toolbarBannerView_->frame();
    Rect bounds = v->bounds();
    // For example, a view 800 high with a holder 49 high and an offset of 34 puts the holder at y
    // = 717.
    toolbarBannerView_->setFrame(Rect(frame.x(), bounds.height() - frame.height() - bottomOffset(), bounds.width(),
                                      frame.height()));
    // A screen may have made its toolbar before this view had its size (the
    // pad's panes and sheets are laid out after their screens load): each
    // toolbar of the holder spans it, its items laid out again.
    for (const auto& subview : toolbarBannerView_->subviews()) {
        if (auto toolbar = std::dynamic_pointer_cast<CToolBarControl>(subview)) toolbar->fitToWidth(bounds.width());
    }
}

// The holder is emptied before the base push, so a toolbar that the new screen adds while being
// pushed is not removed with the old ones.
void CNavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    clearToolbarBannerSubItem();
    UINavigationController::pushViewController(controller, animated);
}

void CNavigationController::clearToolbarBannerSubItem() {
    if (!toolbarBannerView_) return;
    // Iterates over a copy, because each removal changes the holder's own list of subviews.
    auto subviews = toolbarBannerView_->subviews();
    for (auto& subview : subviews) subview->removeFromSuperview();
}

void CNavigationController::useToolbarBanner() {
    // The holder is created in viewDidLoad, so the view has to be loaded before the pointer is
    // used.
    loadViewIfNeeded();
    toolbarBannerView_->setHidden(false);
    toolbarBannerView_->setAlpha(1.0);
    toolbarBannerView_->setUserInteractionEnabled(true);
}

void CNavigationController::unUseToolbarBanner() {
    loadViewIfNeeded();
    toolbarBannerView_->setHidden(true);
    toolbarBannerView_->setUserInteractionEnabled(false);
}

void CNavigationController::showProgressView() {
    // With no running task nothing is shown and no timer starts. Otherwise the bar is handled
    // before the strip, since putting an existing strip back places it below the bar, which must
    // already be in the view.
    if (!CTaskCenter::sharedTaskCenter()->hasRunningTask()) return;
    auto v = view();
    if (!progressBarView_) {
        showProgressBarView();
    } else if (!progressBarView_->superviewPointer()) {
        v->addSubview(progressBarView_);
    }
    if (!progressTextView_) {
        showProgressTextView();
    } else if (!progressTextView_->superviewPointer()) {
        v->insertSubviewBelowSubview(progressTextView_, progressBarView_);
    }

    std::weak_ptr<CNavigationController> weak = self();
    // Each call restarts the countdown in full. The old timer is stopped first, or two would count
    // down together and close the strip early.
    progressCloseTimeSeconds_ = kCountdownStart;
    if (progressTextTimer_) progressTextTimer_->invalidate();
    progressTextTimer_ = Timer::scheduledTimer(kCountdownSeconds, true, [weak](Timer&) {
        if (auto strong = weak.lock()) strong->hiddenProgressTextView();
    });
    auto& loop = RunLoop::main();
    // Drops a tick still waiting from an earlier call, so calls in quick succession do not use up
    // more than one count. The immediate tick itself takes a count: a start of 6 would show 5 at
    // once.
    loop.cancelPreviousPerformRequests(immediateTick_.get());
    loop.performAfterDelay(immediateTick_, 0.0, [weak] {
        if (auto strong = weak.lock()) strong->hiddenProgressTextView();
    });

    // A refresh timer that already exists is left running. hiddenProgressView clears the pointer,
    // which is what allows a new one to be made here.
    if (!progressUpdateTimer_) {
        progressUpdateTimer_ = Timer::scheduledTimer(kRefreshSeconds, true, [weak](Timer&) {
            if (auto strong = weak.lock()) strong->updateProgress();
        });
        loop.performAfterDelay(immediateRefresh_, 0.0, [weak] {
            if (auto strong = weak.lock()) strong->updateProgress();
        });
    }
}

void CNavigationController::showProgressBarView() {
    auto v = view();
    progressBarView_ = std::make_shared<UIProgressView>(UIProgressViewStyle::Bar);
    progressBarView_->setProgressTintColor(Color::rgba(250.0 / 255, 181.0 / 255, 11.0 / 255, 1.0));
    progressBarView_->setTrackTintColor(Color::white(238.0 / 255, 1.0));
    v->addSubview(progressBarView_);
    Rect frame = progressBarView_->frame();
    progressBarView_->setFrame(Rect(frame.x(), frame.y(), v->bounds().width(), frame.height()));
}

void CNavigationController::showProgressTextView() {
    auto v = view();
    // On the pad this controller's view can be narrower than the screen, so the strip takes its
    // width from the view there.
    double width = Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad
                       ? v->bounds().width()
                       : Device::currentDevice().screenWidth();
    Rect stripFrame(0, 0, width, kStripHeight);
    progressTextView_ = std::make_shared<UIView>(stripFrame);

    auto background = std::make_shared<UIImageView>(stripFrame);
    background->setImage(UIImage::imageNamed("global_progress_bar_bg"));
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    progressTextView_->addSubview(background);

    auto makeLabel = [&](const Rect& frame) {
        auto label = std::make_shared<UILabel>(frame);
        label->setFont(Font::fontWithNameSize("Helvetica Neue", 13.0));
        label->setTextColor(Color::whiteColor());
        progressTextView_->addSubview(label);
        return label;
    };
    // The members hold the labels weakly; the strip they were added to keeps them alive.
    progressTextLabel_ = makeLabel(Rect(5, 4, 180, 30));
    progressCloseLabel_ = makeLabel(Rect(190, 4, 125, 30));

    // Added last and as large as the strip, the button lies over the background and labels, so a
    // tap anywhere on the strip reaches it.
    auto button = std::make_shared<UIButton>(stripFrame, UIButtonType::Custom);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    button->addTarget(self(), &CNavigationController::progressTextViewClicked, UIControlEventTouchUpInside);
    progressTextView_->addSubview(button);

    v->addSubview(progressTextView_);
}

// Stacks the display upwards from the margin, strip below and bar on top of it. With height 800,
// margin 49, strip 38 and bar 2, the strip lands at y = 713 and the bar at 711; without the strip
// the bar sits at 749.
void CNavigationController::showProgressViewAtBottomMargin(double margin) {
    auto v = viewIfLoaded();
    if (!v) return;
    double height = v->bounds().height();
    if (isShowingProgressTextView()) {
        Rect strip = progressTextView_->frame();
        progressTextView_->setFrame(Rect(strip.x(), height - margin - strip.height(), strip.width(), strip.height()));
        if (progressBarView_) {
            Rect bar = progressBarView_->frame();
            progressBarView_->setFrame(
                Rect(bar.x(), height - margin - (strip.height() + bar.height()), bar.width(), bar.height()));
        }
    } else if (isShowingProgressView()) {
        Rect bar = progressBarView_->frame();
        progressBarView_->setFrame(Rect(bar.x(), height - margin - bar.height(), bar.width(), bar.height()));
    }
}

// The views are only detached, not destroyed, so showProgressView can put the same ones back.
void CNavigationController::hiddenProgressView() {
    if (progressTextTimer_) progressTextTimer_->invalidate();
    if (progressUpdateTimer_) progressUpdateTimer_->invalidate();
    if (progressTextView_) progressTextView_->removeFromSuperview();
    if (progressBarView_) progressBarView_->removeFromSuperview();
    progressTextTimer_.reset();
    progressUpdateTimer_.reset();
}

bool CNavigationController::isShowingProgressView() const {
    return progressBarView_ && progressBarView_->superviewPointer();
}

bool CNavigationController::isShowingProgressTextView() const {
    return progressTextView_ && progressTextView_->superviewPointer();
}

void CNavigationController::updateFrameWithTopViewController() {
    auto top = topViewController();
    if (auto delegate = std::dynamic_pointer_cast<CNavigationControlerDelegate>(top)) delegate->updateFrame();
}

// One tick of the countdown. From a count of 3 it shows 2, then 1, and the third tick removes the
// strip. The bar and its refresh timer carry on.
void CNavigationController::hiddenProgressTextView() {
    auto closeLabel = progressCloseLabel_.lock();
    if (progressCloseTimeSeconds_ > 1) {
        --progressCloseTimeSeconds_;
        if (closeLabel) {
            closeLabel->setText(Bundle::format(navigationLocalized("RootView_Progress_Close_Key"), progressCloseTimeSeconds_));
        }
        return;
    }
    if (progressTextView_) progressTextView_->removeFromSuperview();
    if (progressTextTimer_) progressTextTimer_->invalidate();
    // Cleared so that a strip shown again does not open with the old number.
    if (closeLabel) closeLabel->setText("");
    updateFrameWithTopViewController();
}

void CNavigationController::updateProgress() {
    const auto summary = CTransferSummary::current();
    if (summary.isEmpty()) {
        // The display is taken down before the top screen is told, so a frame computed from the
        // isShowing methods sees the final state.
        hiddenProgressView();
        updateFrameWithTopViewController();
        return;
    }
    if (progressBarView_) progressBarView_->setProgress(summary.barProgress());
    if (auto label = progressTextLabel_.lock()) label->setText(summary.caption());
}

void CNavigationController::progressTextViewClicked(UIControl&) {
    std::shared_ptr<CNavigationController> progressNavigation;
    if (const auto hooks = installedHooks(); hooks->navigation.progressScreen) {
        if (auto progressScreen = hooks->navigation.progressScreen()) {
            // Built before the dismissal and captured by its completion, which keeps it alive
            // until then. Without a hook or a screen the pointer stays null and the tap only
            // dismisses.
            progressNavigation = std::make_shared<CNavigationController>(progressScreen, 0);
            progressNavigation->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
        }
    }
    // The platform refuses a presentation while a dismissal runs, so the
    // progress screen is presented once the dismissal has finished (at once
    // when nothing was presented).
    dismissViewControllerAnimated(true, [progressNavigation] {
        if (!progressNavigation) return;
        // The presenter is looked up after the dismissal, so it is the one current at that moment;
        // if there is none, nothing is presented.
        if (auto framework = frameworkController()) framework->presentViewController(progressNavigation, true);
    });
}
