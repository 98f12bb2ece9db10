#pragma once
#include <memory>
#include <string>

#include "platform/ui/MFMailComposeViewController.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIViewController.h"

// The pad's icon column at the left edge of the screen: home (back to the
// home menu in the centre pane), the progress screen, a new settings screen,
// the recommend menu and the about screen. It also opens the local file
// browser at a finished transfer's file when the progress screen asks for
// it. The screens it opens are found through the framework controller at the
// time of the tap. Main thread.
class CLeftToolbarViewController : public platform::UIViewController,
                                   public platform::MFMailComposeViewControllerDelegate {
public:
    static constexpr const char* kInterfaceFile = "CLeftToolbarViewController-iPad";
    static constexpr const char* kAutoEnterFolderNotification = "willAutoEnterFolderAnyWhereMessage_fg9sdfgn2";
    // How long a flow over the centre gets to go before the stack is popped.
    static constexpr double kBackToHomeDelaySeconds = 0.5;
    // The bottom group ends this far above the bottom of the screen.
    static constexpr double kBottomGroupMargin = 100.0;

    static std::shared_ptr<CLeftToolbarViewController> initFromInterfaceFile();
    static void registerInterfaceFiles();
    ~CLeftToolbarViewController() override;

    // Outlets: the pictures on the buttons, the badge and the bottom group.
    std::shared_ptr<platform::UIImageView> homeBtnImageView() const { return homeBtnImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> progressBtnImageView() const { return progressBtnImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> settingBtnImageView() const { return settingBtnImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> recommendBtnImageView() const { return recommendBtnImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> infoBtnImageView() const { return infoBtnImageView_.lock(); }
    std::shared_ptr<platform::UIImageView> versionImageView() const { return versionImageView_.lock(); }
    std::shared_ptr<platform::UIView> expandView() const { return expandView_.lock(); }

    // Whether home and info act. A screen that turns them off names itself;
    // once it is gone the next tap turns them on again.
    bool homeBtnEnable() const { return homeBtnEnable_; }
    std::shared_ptr<platform::UIViewController> homeBtnSouceControl() const { return homeBtnSouceControl_.lock(); }
    void setHomeBtnEnableSourceController(bool enable, const std::shared_ptr<platform::UIViewController>& source);

    // The next return home pushes localSeachController.
    bool autoEnterMode() const { return autoEnterMode_; }
    std::shared_ptr<platform::UIViewController> localSeachController() const { return localSeachController_; }

    // Buttons: the click actions and the finger's touches.
    void homeBtnClicked(platform::UIControl& sender);
    void progressBtnClicked(platform::UIControl& sender);
    void settingBtnClicked(platform::UIControl& sender);
    void recommendBtnClicked(platform::UIControl& sender);
    void infoBtnClicked(platform::UIControl& sender);
    void homeBtnTouchDown(platform::UIControl& sender);
    void progressBtnTouchDown(platform::UIControl& sender);
    void settingBtnTouchDown(platform::UIControl& sender);
    void recommendBtnTouchDown(platform::UIControl& sender);
    void infoBtnTouchDown(platform::UIControl& sender);
    void homeBtnTouchUpOutside(platform::UIControl& sender);
    void progressBtnTouchUpOutside(platform::UIControl& sender);
    void settingBtnTouchUpOutside(platform::UIControl& sender);
    void recommendBtnTouchUpOutside(platform::UIControl& sender);
    void infoBtnTouchUpOutside(platform::UIControl& sender);

    // A finished transfer's file (full path) to be shown in its folder.
    void receiveWillAutoEnterFolderAnyWhereMessage(const std::string& fullPath);
    // The two steps of going home.
    void goHomeStart();
    void backToHome();

    // Recommend by mail.
    // The composer when the device can send mail, else the alert that no
    // mail account is set up.
    void emailTo();
    void displayComposerSheet();
    void launchMailAppOnDevice();
    void mailComposeControllerDidFinishWithResultError(platform::MFMailComposeViewController& controller,
                                                       int64_t result, int64_t error) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // The view goes: the column stops observing.
    void viewDidUnload();

private:
    friend struct CLeftToolbarInterfaceFile;
    enum Button { kHome, kProgress, kSetting, kRecommend, kInfo, kButtonCount };
    std::shared_ptr<CLeftToolbarViewController> self();
    std::shared_ptr<platform::UIImageView> pictureOf(Button button) const;
    void showPressed(Button button);
    void showNormal(Button button);
    // The enable rule of home and info: on again once the screen that turned
    // them off is gone.
    bool homeAndInfoAct();

    std::weak_ptr<platform::UIImageView> homeBtnImageView_;
    std::weak_ptr<platform::UIImageView> progressBtnImageView_;
    std::weak_ptr<platform::UIImageView> settingBtnImageView_;
    std::weak_ptr<platform::UIImageView> recommendBtnImageView_;
    std::weak_ptr<platform::UIImageView> infoBtnImageView_;
    std::weak_ptr<platform::UIImageView> versionImageView_;
    std::weak_ptr<platform::UIView> expandView_;
    bool homeBtnEnable_ = true;
    std::weak_ptr<platform::UIViewController> homeBtnSouceControl_;
    bool autoEnterMode_ = false;
    std::shared_ptr<platform::UIViewController> localSeachController_;
    // Target of the delayed return home; replaced to drop a pending one.
    std::shared_ptr<int> pendingBackToHome_ = std::make_shared<int>(0);
};
