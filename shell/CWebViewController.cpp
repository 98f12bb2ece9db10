/*
 * Shows one web address in a web view that fills the screen. Making the screen registers the
 * builder and picks the interface file name; the builder later creates the views and hands the web
 * view to the screen, and viewDidLoad turns the stored address text into a request. The address
 * must therefore be set before the view loads, since setting it later starts no load. The screen
 * keeps only a weak reference to the web view, which lives as long as its parent view holds it.
 */
#include "shell/CWebViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "shell/CAppDelegate.h"
#include "shell/CCustomButtons.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"

using namespace platform;

namespace {
std::string webLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

}  // namespace

// The page view's interface file: a view filled by the web view.
struct CWebViewInterfaceFile {
    // The root goes into the contents before the owner is checked, so an owner of another type
    // still gets the views, just without the outlet, the delegate and the screen's view being set.
    static void build(InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        const auto& device = Device::currentDevice();
        auto root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        auto web = std::make_shared<UIWebView>(root->bounds());
        root->addSubview(web);
        contents.addObject(root);
        auto* screen = owner.as<CWebViewController>();
        if (!screen) return;
        screen->setView(root);
        screen->docDetailView_ = web;
        web->setDelegate(std::static_pointer_cast<UIWebViewDelegate>(screen->self()));
    }
};

std::shared_ptr<CWebViewController> CWebViewController::self() {
    return std::static_pointer_cast<CWebViewController>(shared_from_this());
}

void CWebViewController::registerInterfaceFiles() {
    // Both initViewController and loadView come through here, so repeated calls must do nothing.
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, &CWebViewInterfaceFile::build);
    // The pad name leads to the same builder, which sizes the root from the device's screen.
    InterfaceFile::registerBuilder(std::string(kInterfaceFile) + "-iPad", &CWebViewInterfaceFile::build);
}

std::shared_ptr<CWebViewController> CWebViewController::initViewController() {
    registerInterfaceFiles();
    auto screen = std::make_shared<CWebViewController>();
    screen->setNibName(InterfaceFile::nameForDevice(kInterfaceFile));
    return screen;
}

void CWebViewController::loadView() {
    // Covers a screen that was not made by initViewController; the builder has to be registered
    // before the base class loads the view.
    registerInterfaceFiles();
    UIViewController::loadView();
}

void CWebViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (CAppDelegate::isRunningOnIPhoneDevice()) {
        CCustomButtons::setBackButtonOnCurrentViewController(self());
    } else {
        // The screen owns its navigation item, which holds the button and this closure; a strong
        // pointer here would form a cycle and keep the screen alive.
        std::weak_ptr<CWebViewController> weak = self();
        navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithTitle(
            webLocalized("NavBar_Button_Close_Key"), UIBarButtonItemStyle::Plain, [weak](UIBarButtonItem&) {
                // doneButtonClick ignores its sender, so a blank control is enough.
                UIControl sender;
                if (auto screen = weak.lock()) screen->doneButtonClick(sender);
            }));
    }
    docURL_.reset();
    // Text without a scheme, such as "faq.html", leaves docURL_ empty, and the method returns
    // below without loading anything.
    if (!docURLStr_.empty() && !TextUtils::urlScheme(docURLStr_).empty()) docURL_ = docURLStr_;
    auto web = docDetailView();
    if (!docURL_ || !web) return;
    URLRequest request;
    request.url = *docURL_;
    request.cachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
    request.timeoutInterval = kLoadTimeoutSeconds;
    web->loadRequest(request);
}

void CWebViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    updateFrameForAd();
}

void CWebViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // A navigation controller of another class fails this cast and gets only the bar background
    // set below.
    if (auto navigation = std::dynamic_pointer_cast<CNavigationController>(navigationController())) {
        navigation->useToolbarBanner();
    }
    if (auto navigation = navigationController()) {
        navigation->navigationBar()->setBackgroundImage(UIImage::imageNamed("nav_bar_bg"));
    }
}

void CWebViewController::viewDidLayoutSubviews() { updateFrameForAd(); }

void CWebViewController::updateFrameForAd() {
    // Uses the parent's bounds, not its frame, because the web view is placed in the parent's own
    // coordinates.
    if (auto web = docDetailView(); web && view()) web->setFrame(view()->bounds());
}

uint64_t CWebViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

bool CWebViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return orientation == UIInterfaceOrientation::Portrait;
}

void CWebViewController::backButtonClick(UIControl&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CWebViewController::doneButtonClick(UIControl&) {
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (auto framework = delegate ? delegate->cframework() : nullptr) framework->detailViewDismiss();
}

bool CWebViewController::webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const URLRequest& request,
                                                                         UIWebViewNavigationType type) {
    // Loads that are not link taps pass here, including the first request from viewDidLoad.
    if (type != UIWebViewNavigationType::LinkClicked) return true;
    if (!UIApplication::isWebOrMailLink(request.url)) return true;
    // Opened outside only: a mail link loaded in the page as well would leave
    // the page for an address it cannot show.
    UIApplication::sharedApplication().openURL(request.url);
    return false;
}
