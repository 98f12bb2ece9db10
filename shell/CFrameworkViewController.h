#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "shell/CCenterViewController.h"
#include "shell/CLeftViewController.h"
#include "shell/CRightViewController.h"

class CThemeSettingViewController;

// The window's root controller. Every screen puts other screens up and takes
// them down through it. iPhone: one content area holding the home menu's
// navigation stack, flows presented full screen over it. iPad: the icon
// column, the centre pane (home menu, at most one flow over it) and the
// detail pane over a theme background.
class CFrameworkViewController : public platform::UIViewController, public platform::ProgressHUDDelegate {
public:
    using ControllerPtr = std::shared_ptr<platform::UIViewController>;

    // The phone form around the home menu's navigation controller.
    static std::shared_ptr<CFrameworkViewController> initWithRootViewController(const ControllerPtr& navigation);
    // The pad form.
    static std::shared_ptr<CFrameworkViewController> initWithLeftToolbarViewControllerRootViewControllerDetailViewControllerAppListView(
        const ControllerPtr& leftToolbar, const ControllerPtr& navigation, const ControllerPtr& detail,
        const std::shared_ptr<platform::UIView>& appsView);
    // Registers the builders of the two interface files.
    static void registerInterfaceFiles();

    // iPhone: flows presented full screen over the content.
    void rootViewPresentViewController(const ControllerPtr& navigation);
    // The completion runs once the dismissal has ended (at once when there is
    // nothing to dismiss, and on the pad, where this does nothing).
    void rootViewDissmisPresentedViewController(const ControllerPtr& controller, std::function<void()> completion = {});
    void presentModalViewControllerAnimated(const ControllerPtr& controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

    // iPad: the centre pane and the detail pane.
    void rootViewPresentViewControllerReserveDetailView(const ControllerPtr& navigation, bool keepDetail);
    void rootViewDissmisPresentedViewControllerAndReserveDetailView(bool keepDetail);
    void detailViewShowViewController(const ControllerPtr& controller);
    void detailViewFullScreen();
    void detailViewBackToNormalScreen();
    void detailViewDismiss();

    ControllerPtr rootViewController() const;
    ControllerPtr rootBottomViewController() const;
    ControllerPtr detailViewController() const;
    ControllerPtr toolbarViewController() const { return leftViewController_; }

    // The full-screen loading indicator.
    void fullLoadingViewShow(const std::string& text);
    void fullLoadingViewHidden();
    void hudWasHidden(platform::ProgressHUD& hud) override;
    std::shared_ptr<platform::ProgressHUD> fullLoadingView() const { return fullLoadingView_; }

    // Places the banner above a bottom toolbar of that height.
    void adjustIAdFrameForToolbar(double height);
    void themeAppClicked(platform::UIControl& sender);
    void hiddenTheme(bool hidden);

    // Properties.
    ControllerPtr centerViewController() const { return centerViewController_; }
    ControllerPtr leftViewController() const { return leftViewController_; }
    ControllerPtr rightViewController() const { return rightViewController_; }
    std::shared_ptr<platform::UIView> appsView() const { return appsView_; }
    std::shared_ptr<CLeftViewController> leftController() const { return leftController_; }
    std::shared_ptr<CCenterViewController> centerController() const { return centerController_; }
    std::shared_ptr<CRightViewController> rightController() const { return rightController_; }
    std::shared_ptr<platform::UIView> tarnAppsView() const { return tarnAppsView_.lock(); }
    std::shared_ptr<platform::UIImageView> backgroundImage() const { return backgroundImage_.lock(); }
    std::shared_ptr<platform::UIView> themeIconImageView() const { return themeIconImageView_.lock(); }
    std::shared_ptr<platform::UILabel> themeIconLabel() const { return themeIconLabel_.lock(); }
    std::shared_ptr<platform::UIView> padRootView() const { return padRootView_.lock(); }
    std::shared_ptr<platform::UIView> fullHiddenView() const { return fullHiddenView_.lock(); }
    std::shared_ptr<platform::UIView> phoneContentView() const { return phoneContentView_.lock(); }
    std::shared_ptr<CThemeSettingViewController> themeSettingController() const { return themeSettingController_; }
    const std::shared_ptr<std::vector<ControllerPtr>>& subPresentedviewControllers() const {
        return subPresentedviewControllers_;
    }
    bool allowPortraitOniPad() const { return allowPortraitOniPad_; }
    void setAllowPortraitOniPad(bool allow) { allowPortraitOniPad_ = allow; }
    // Never set: no screen places a banner in the framework.
    bool filledWithADView() const { return false; }

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation orientation) const override;
    int64_t preferredStatusBarStyle() const override { return 1; }

    static constexpr const char* kDisplayIconKey = "Quillmere_DisplayIcon";

    CFrameworkViewController() = default;

private:
    bool isPhone() const;
    void loadPadPanes();

    ControllerPtr centerViewController_;
    ControllerPtr leftViewController_;
    ControllerPtr rightViewController_;
    std::shared_ptr<platform::UIView> appsView_;
    std::shared_ptr<CLeftViewController> leftController_;
    std::shared_ptr<CCenterViewController> centerController_;
    std::shared_ptr<CRightViewController> rightController_;
    std::weak_ptr<platform::UIView> tarnAppsView_;
    std::weak_ptr<platform::UIImageView> backgroundImage_;
    std::weak_ptr<platform::UIView> themeIconImageView_;
    std::weak_ptr<platform::UILabel> themeIconLabel_;
    std::weak_ptr<platform::UIView> padRootView_;
    std::weak_ptr<platform::UIView> fullHiddenView_;
    std::weak_ptr<platform::UIView> phoneContentView_;
    std::shared_ptr<CThemeSettingViewController> themeSettingController_;
    std::shared_ptr<platform::ProgressHUD> fullLoadingView_;
    std::shared_ptr<std::vector<ControllerPtr>> subPresentedviewControllers_;
    bool allowPortraitOniPad_ = false;

    friend struct CFrameworkInterfaceFiles;
};
