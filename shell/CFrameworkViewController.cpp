/*
 * Holds the application's outermost screen in two layouts: on a phone one content view with
 * modally presented flows over it, on a pad an icon column, a centre pane and a detail pane. An
 * initialiser only stores the given controllers and names an interface file; the builder
 * registered under that name makes the panes, and viewDidLoad then places the stored controllers
 * in them. Showing and dismissing go to the modal presentation on a phone, with the open flows
 * kept in a list, and to the centre and right panes on a pad. The builders must be registered
 * before the first view is loaded.
 */
#include "shell/CFrameworkViewController.h"

#include <algorithm>

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "shell/CAppDelegate.h"
#include "shell/CThemeSettingViewController.h"

using platform::InterfaceFile;
using platform::InterfaceFileContents;
using platform::InterfaceFileOwner;
using platform::Rect;
using platform::UIView;
using platform::UIViewController;

namespace {
Rect screenBounds() {
    const auto& device = platform::Device::currentDevice();
    return Rect(0, 0, device.screenWidth(), device.screenHeight());
}

// Fits the child's view into the area and makes the child a child of the
// area's controller.
void embed(UIViewController& parent, const std::shared_ptr<UIViewController>& child,
           const std::shared_ptr<UIView>& area) {
    // A missing child or area is skipped, so callers can pass an optional controller or outlet
    // without testing it.
    if (!child || !area) return;
    // The area's bounds, not its frame: the child's view is placed in the area's own coordinates.
    child->view()->setFrame(area->bounds());
    child->view()->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                       platform::UIViewAutoresizingFlexibleHeight);
    // The order is the one view controller containment asks for: the child is added, its view goes
    // into the area, and only then is it told that it has moved.
    parent.addChildViewController(child);
    area->addSubview(child->view());
    child->didMoveToParentViewController(&parent);
}
}  // namespace

// The two interface files of the framework controller: its panes, outlets and
// the theme icon's action.
struct CFrameworkInterfaceFiles {
    static constexpr double kIconColumnWidth = 64.0;

    static void phone(InterfaceFileContents&, const InterfaceFileOwner& owner) {
        // The owner gives null when it is not this controller, and then nothing is built.
        auto* framework = owner.as<CFrameworkViewController>();
        if (!framework) return;
        auto root = std::make_shared<UIView>(screenBounds());
        auto content = std::make_shared<UIView>(root->bounds());
        content->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                     platform::UIViewAutoresizingFlexibleHeight);
        root->addSubview(content);
        framework->phoneContentView_ = content;
        framework->setView(root);
    }

    static void pad(InterfaceFileContents&, const InterfaceFileOwner& owner) {
        auto* framework = owner.as<CFrameworkViewController>();
        if (!framework) return;
        const Rect bounds = screenBounds();
        const double w = bounds.width(), h = bounds.height();
        auto root = std::make_shared<UIView>(bounds);

        // Later subviews lie above earlier ones: the background at the bottom, then the apps area,
        // then the pad root with the panes. All three cover the whole screen.
        auto background = std::make_shared<platform::UIImageView>(bounds);
        root->addSubview(background);
        framework->backgroundImage_ = background;
        auto apps = std::make_shared<UIView>(bounds);
        apps->setHidden(true);
        root->addSubview(apps);
        framework->tarnAppsView_ = apps;

        auto padRoot = std::make_shared<UIView>(bounds);
        root->addSubview(padRoot);
        framework->padRootView_ = padRoot;

        auto left = std::make_shared<CLeftViewController>();
        left->view()->setFrame(Rect(0, 0, kIconColumnWidth, h));
        auto leftContent = std::make_shared<UIView>(left->view()->bounds());
        left->view()->addSubview(leftContent);
        left->setContentView(leftContent);
        padRoot->addSubview(left->view());

        auto center = std::make_shared<CCenterViewController>();
        // The centre pane fills the gap between the icon column and the detail pane, so its width
        // is the detail pane's leading edge less 64.
        center->view()->setFrame(Rect(kIconColumnWidth, 0, CRightViewController::kNormalLeading - kIconColumnWidth, h));
        auto master = std::make_shared<CMasterViewController>();
        master->view()->setFrame(center->view()->bounds());
        // The master is a child of the centre pane, not of the framework; loadPadPanes later puts
        // the navigation controller inside it.
        center->setMasterViewController(master);
        center->addChildViewController(master);
        center->view()->addSubview(master->view());
        master->didMoveToParentViewController(center.get());
        padRoot->addSubview(center->view());

        // Covers the same rectangle as the detail pane and is added just before it, so it lies
        // beneath that pane.
        auto hiddenView = std::make_shared<UIView>(Rect(CRightViewController::kNormalLeading, 0,
                                                        w - CRightViewController::kNormalLeading, h));
        padRoot->addSubview(hiddenView);
        framework->fullHiddenView_ = hiddenView;

        auto right = std::make_shared<CRightViewController>();
        right->view()->setFrame(hiddenView->frame());
        auto rightContent = std::make_shared<UIView>(right->view()->bounds());
        rightContent->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                          platform::UIViewAutoresizingFlexibleHeight);
        right->view()->addSubview(rightContent);
        right->setContentView(rightContent);
        padRoot->addSubview(right->view());
        // The constraint starts at the leading edge the frame already has, so making it moves
        // nothing.
        right->setLeadingConstraint(
            std::make_shared<platform::LeadingConstraint>(right->view(), CRightViewController::kNormalLeading));
        right->setFullHiddenView(hiddenView);

        // The icon is centred in the 64-wide column, (64 - 48) / 2 = 8. On a screen 768 high it
        // spans 684 to 732 and its label 736 to 756, which leaves 12 below.
        auto themeIcon = std::make_shared<platform::UIButton>(Rect(8, h - 84, 48, 48));
        themeIcon->setImageForState(platform::UIImage::imageNamed("theme_icon"), platform::UIControlStateNormal);
        // shared_from_this needs a framework that is owned by a shared pointer, as both
        // initialisers make it. It returns the base type, hence the cast.
        themeIcon->addTarget(std::static_pointer_cast<CFrameworkViewController>(framework->shared_from_this()),
                             &CFrameworkViewController::themeAppClicked, platform::UIControlEventTouchUpInside);
        padRoot->addSubview(themeIcon);
        framework->themeIconImageView_ = themeIcon;
        auto themeLabel = std::make_shared<platform::UILabel>(Rect(0, h - 32, kIconColumnWidth, 20));
        padRoot->addSubview(themeLabel);
        framework->themeIconLabel_ = themeLabel;

        // The pane views are already in place under the pad root; this makes their controllers
        // children of the framework.
        for (const auto& pane : std::initializer_list<std::shared_ptr<UIViewController>>{left, center, right}) {
            framework->addChildViewController(pane);
            pane->didMoveToParentViewController(framework);
        }
        // viewDidLoad relies on these three outlets, and loadPadPanes does nothing while one of
        // them is missing.
        framework->leftController_ = left;
        framework->centerController_ = center;
        framework->rightController_ = right;
        framework->setView(root);
    }
};

void CFrameworkViewController::registerInterfaceFiles() {
    // These names must match the ones the two initialisers set, or the view would find no builder.
    InterfaceFile::registerBuilder("CFrameworkViewController-iPhone5", &CFrameworkInterfaceFiles::phone);
    InterfaceFile::registerBuilder("CFrameworkViewController-iPad", &CFrameworkInterfaceFiles::pad);
}

std::shared_ptr<CFrameworkViewController> CFrameworkViewController::initWithRootViewController(
    const ControllerPtr& navigation) {
    auto framework = std::make_shared<CFrameworkViewController>();
    framework->setNibName("CFrameworkViewController-iPhone5");
    framework->centerViewController_ = navigation;
    return framework;
}

std::shared_ptr<CFrameworkViewController>
CFrameworkViewController::initWithLeftToolbarViewControllerRootViewControllerDetailViewControllerAppListView(
    const ControllerPtr& leftToolbar, const ControllerPtr& navigation, const ControllerPtr& detail,
    const std::shared_ptr<UIView>& appsView) {
    // The detail controller and the apps view may be null: loadPadPanes then hides the detail pane
    // or leaves the apps area empty.
    auto framework = std::make_shared<CFrameworkViewController>();
    framework->setNibName("CFrameworkViewController-iPad");
    framework->leftViewController_ = leftToolbar;
    framework->centerViewController_ = navigation;
    framework->rightViewController_ = detail;
    framework->appsView_ = appsView;
    return framework;
}

bool CFrameworkViewController::isPhone() const { return CAppDelegate::isRunningOnIPhoneDevice(); }

void CFrameworkViewController::viewDidLoad() {
    allowPortraitOniPad_ = false;
    if (isPhone()) {
        embed(*this, centerViewController_, phoneContentView());
        return;
    }
    loadPadPanes();
}

void CFrameworkViewController::loadPadPanes() {
    // The panes come from the pad interface file; without all three there is nothing to fill.
    if (!leftController_ || !centerController_ || !rightController_) return;
    if (auto picture = CThemeSettingViewController::defaultThemeImage()) {
        if (auto background = backgroundImage()) background->setImage(picture);
    }
    // The panes get a weak pointer to the framework, which owns them; a strong one would form a
    // cycle.
    std::weak_ptr<UIViewController> self = weak_from_this();
    leftController_->setParentController(self);
    centerController_->setParentController(self);
    rightController_->setParentController(self);

    // Each given controller becomes a child of its pane and not of the framework, so its parent is
    // the pane's controller.
    embed(*leftController_, leftViewController_, leftController_->contentView());
    auto master = centerController_->masterViewController();
    embed(*master, centerViewController_, master->view());
    centerController_->setCenterContent(centerViewController_);
    if (rightViewController_) {
        embed(*rightController_, rightViewController_, rightController_->contentView());
    } else {
        // Without a detail controller the whole pane is hidden, not merely left empty.
        rightController_->view()->setHidden(true);
    }
    if (appsView_) {
        if (auto area = tarnAppsView()) {
            appsView_->setFrame(area->bounds());
            area->addSubview(appsView_);
        }
    }

    auto& defaults = platform::UserDefaults::standard();
    auto display = defaults.stringForKey(kDisplayIconKey);
    // On the first run the key is absent and "YES" is stored, while display itself stays empty.
    // The test below then gives false, the same as for a stored "YES"; only the exact text "NO"
    // hides the theme icon.
    if (!display) {
        defaults.setString(kDisplayIconKey, "YES");
        defaults.synchronize();
    }
    hiddenTheme(display && *display == "NO");
    if (auto label = themeIconLabel()) label->setText(platform::Bundle::mainBundle().localizedString("MainView_Theme_Key"));
}

void CFrameworkViewController::rootViewPresentViewController(const ControllerPtr& navigation) {
    if (!isPhone() || !navigation) return;
    if (!subPresentedviewControllers_) subPresentedviewControllers_ = std::make_shared<std::vector<ControllerPtr>>();
    navigation->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
    // The completion holds the list itself and not the framework, so it can still add the flow
    // whatever has become of the framework by then.
    auto list = subPresentedviewControllers_;
    UIViewController::presentViewController(navigation, true, [list, navigation] {
        // A flow joins the list only once its presentation has completed. Until then a dismissal
        // does not find it there and goes to the controller itself.
        list->push_back(navigation);
        auto nav = std::dynamic_pointer_cast<platform::UINavigationController>(navigation);
        // For a navigation flow the screen on top is laid out, otherwise the presented
        // controller's own view.
        auto top = nav ? nav->topViewController() : navigation;
        if (top) top->view()->layoutIfNeeded();
    });
}

void CFrameworkViewController::rootViewDissmisPresentedViewController(const ControllerPtr& controller,
                                                                      std::function<void()> completion) {
    // The completion runs even when there is nothing to dismiss here, so a caller that continues
    // in it is not left waiting.
    if (!isPhone() || !controller) {
        if (completion) completion();
        return;
    }
    ControllerPtr wanted = controller;
    // A screen inside a flow is replaced by its navigation controller, since flows are listed by
    // that. A screen in no stack gives null and takes the last branch.
    if (!std::dynamic_pointer_cast<platform::UINavigationController>(controller)) wanted = controller->navigationController();
    auto list = subPresentedviewControllers_;
    if (wanted && list && std::find(list->begin(), list->end(), wanted) != list->end()) {
        // The flow found is what leaves the list (for a screen inside a flow,
        // its navigation controller).
        UIViewController::dismissViewControllerAnimated(true, [list, wanted, completion] {
            // Erased once the dismissal has completed. The base class's dismissal was called by
            // name, which passes over this class's override and its own removal from the list.
            std::erase(*list, wanted);
            if (completion) completion();
        });
        return;
    }
    // Not a listed flow, so the controller is asked to dismiss itself and the list stays as it is.
    controller->dismissViewControllerAnimated(true, std::move(completion));
}

void CFrameworkViewController::presentModalViewControllerAnimated(const ControllerPtr& controller, bool animated) {
    // A controller shown this way does not enter the list of flows.
    UIViewController::presentViewController(controller, animated, [] {});
}

void CFrameworkViewController::dismissModalViewControllerAnimated(bool animated) {
    auto presented = presentedViewController();
    auto list = subPresentedviewControllers_;
    // Looked up before the dismissal, after which the presented controller may no longer be known.
    const bool listed = isPhone() && presented && list && std::find(list->begin(), list->end(), presented) != list->end();
    UIViewController::dismissViewControllerAnimated(animated);
    // This form has no completion, so the flow leaves the list at once and not at the end of the
    // animation.
    if (listed) std::erase(*list, presented);
}

void CFrameworkViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto presented = presentedViewController();
    auto list = subPresentedviewControllers_;
    // A listed flow leaves the list before the caller's completion runs, so that completion
    // already sees the list without it. On a pad, or for a controller that is not listed, the
    // dismissal passes straight to the base class.
    if (isPhone() && presented && list && std::find(list->begin(), list->end(), presented) != list->end()) {
        UIViewController::dismissViewControllerAnimated(animated, [list, presented, completion] {
            std::erase(*list, presented);
            if (completion) completion();
        });
        return;
    }
    UIViewController::dismissViewControllerAnimated(animated, std::move(completion));
}

void CFrameworkViewController::rootViewPresentViewControllerReserveDetailView(const ControllerPtr& navigation,
                                                                             bool keepDetail) {
    if (!navigation || !centerController_) return;
    // Unless the caller keeps it, the detail pane's current screen goes before the new flow
    // appears in the centre.
    if (!keepDetail && rightController_) rightController_->dismissCurrentViewControllerAnimation(true);
    // Sized to the master's view, so the flow takes the same area as the navigation controller it
    // is shown over.
    navigation->view()->setFrame(centerController_->masterViewController()->view()->bounds());
    centerController_->presentController(navigation);
}

void CFrameworkViewController::rootViewDissmisPresentedViewControllerAndReserveDetailView(bool keepDetail) {
    if (!centerController_) return;
    centerController_->dismissCurrentViewController();
    if (!keepDetail && rightController_) rightController_->dismissCurrentViewControllerAnimation(true);
}

void CFrameworkViewController::detailViewShowViewController(const ControllerPtr& controller) {
    if (!controller || !rightController_) return;
    // Only the sizing depends on the content view; the controller is handed to the pane in either
    // case.
    if (auto content = rightController_->contentView()) controller->view()->setFrame(content->bounds());
    rightController_->addControllerToShow(controller);
}

void CFrameworkViewController::detailViewFullScreen() {
    // The argument tells the direction: false goes to full screen, true back to the normal width.
    if (rightController_) rightController_->backOrFullScreen(false);
}

void CFrameworkViewController::detailViewBackToNormalScreen() {
    if (rightController_) rightController_->backOrFullScreen(true);
}

void CFrameworkViewController::detailViewDismiss() {
    if (!rightController_) return;
    rightController_->dismissCurrentViewControllerAnimation(true);
    if (rightViewController_) {
        // viewIfLoaded keeps a view from being created merely to be removed. The controller stays
        // stored, only its view leaves the pane.
        if (auto v = rightViewController_->viewIfLoaded()) v->removeFromSuperview();
    }
}

CFrameworkViewController::ControllerPtr CFrameworkViewController::rootViewController() const {
    if (isPhone() || !centerController_) return centerViewController_;
    const auto& flows = centerController_->subViewControllers();
    // On a pad the flow opened last in the centre pane counts as the root; with none open it is
    // the navigation controller given at the start.
    if (flows && !flows->empty()) return flows->back();
    return centerViewController_;
}

CFrameworkViewController::ControllerPtr CFrameworkViewController::rootBottomViewController() const {
    if (!centerController_) return nullptr;
    const auto& flows = centerController_->subViewControllers();
    if (!flows || flows->empty()) return nullptr;
    // The controller just beneath the top flow: with one flow open that is the base navigation
    // controller, with three it is the flow at index 1. With none open, or on a phone, which has
    // no centre pane, the answer is null.
    if (flows->size() == 1) return centerViewController_;
    return (*flows)[flows->size() - 2];
}

CFrameworkViewController::ControllerPtr CFrameworkViewController::detailViewController() const {
    return rightController_ ? rightController_->currentController() : nullptr;
}

void CFrameworkViewController::fullLoadingViewShow(const std::string& text) {
    // An indicator still on screen is hidden without animation before a new one takes its place,
    // so that two do not overlap.
    if (fullLoadingView_) fullLoadingView_->hide(false);
    auto hud = std::make_shared<platform::ProgressHUD>(view());
    view()->addSubview(hud);
    hud->setDelegate(std::static_pointer_cast<CFrameworkViewController>(shared_from_this()));
    hud->setLabelText(text);
    // The indicator does not remove itself; hudWasHidden does that and also drops the stored
    // pointer, so both happen together.
    hud->setRemoveFromSuperViewOnHide(false);
    hud->show(true);
    fullLoadingView_ = hud;
}

void CFrameworkViewController::fullLoadingViewHidden() {
    // The pointer stays set until hudWasHidden reports the end of the animation, which keeps the
    // indicator alive meanwhile.
    if (fullLoadingView_) fullLoadingView_->hide(true);
}

void CFrameworkViewController::hudWasHidden(platform::ProgressHUD& hud) {
    // Only the indicator that finished hiding goes; a newer one stays.
    hud.removeFromSuperview();
    if (fullLoadingView_.get() == &hud) fullLoadingView_.reset();
}

void CFrameworkViewController::adjustIAdFrameForToolbar(double height) {
    if (auto delegate = CAppDelegate::sharedAppDelegate()) delegate->bannerSetPositionLength(1, height);
}

void CFrameworkViewController::themeAppClicked(platform::UIControl&) {
    // Made at the first tap and kept, so later taps show the same controller again. It is given
    // the framework's background view as its target.
    if (!themeSettingController_) {
        themeSettingController_ = std::make_shared<CThemeSettingViewController>();
        themeSettingController_->setNibName("CThemeSettingViewController-iPad");
        themeSettingController_->setTargetBgImageView(backgroundImage_);
    }
    view()->addSubview(themeSettingController_->view());
}

void CFrameworkViewController::hiddenTheme(bool hidden) {
    // The apps area is hidden whichever value is passed; only the icon and its label follow the
    // argument. Each outlet is tested because the phone layout has none of them.
    if (auto apps = tarnAppsView()) apps->setHidden(true);
    if (auto icon = themeIconImageView()) icon->setHidden(hidden);
    if (auto label = themeIconLabel()) label->setHidden(hidden);
}

uint64_t CFrameworkViewController::supportedInterfaceOrientations() const {
    if (isPhone()) {
        return platform::UIInterfaceOrientationMaskPortrait | platform::UIInterfaceOrientationMaskPortraitUpsideDown;
    }
    // A pad stays in landscape until allowPortraitOniPad_ is set, and viewDidLoad resets that flag
    // to false.
    return allowPortraitOniPad_ ? platform::UIInterfaceOrientationMaskAll : platform::UIInterfaceOrientationMaskLandscape;
}

bool CFrameworkViewController::shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation o) const {
    // Derived from the mask above, so the two answers about rotation cannot disagree.
    return (supportedInterfaceOrientations() & platform::maskOfOrientation(o)) != 0;
}
