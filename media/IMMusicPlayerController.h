#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIViewController.h"

// A controller without controls that receives the system's remote-control
// events for the background song player and holds a background task while
// the application is not active, so the player keeps running. Its view is
// placed once, out of sight, below every other view; it counts as appeared
// when that view reaches a window. Main thread.
class IMMusicPlayerController : public platform::UIViewController, public platform::UIRemoteControlReceiver {
public:
    // The single instance, made on first use and kept by the current
    // instance owner.
    static std::shared_ptr<IMMusicPlayerController> sharedMusicPlayerController();
    static std::shared_ptr<IMMusicPlayerController> init();
    IMMusicPlayerController() = default;
    ~IMMusicPlayerController() override;

    void makeItDisplay();
    bool exsit() const { return exsit_; }
    void setExsit(bool exsit) { exsit_ = exsit; }
    platform::UIApplication::BackgroundTaskIdentifier oldTaskId() const { return oldTaskId_; }

    bool canBecomeFirstResponder() const { return true; }
    uint64_t supportedInterfaceOrientations() const override { return platform::UIInterfaceOrientationMaskPortrait; }
    void remoteControlReceivedWithEvent(const platform::UIEvent& event) override;

    void appWillResignActive();
    void appBecomeActive();
    // Fills the system's now-playing information (nothing calls it).
    void setBackgroudMediaInfoAndTitleAndArtistPlayDuration(const std::shared_ptr<platform::UIImage>& image,
                                                            const std::string& title, const std::string& artist,
                                                            double duration);

    void loadView() override;
    void viewDidLoad() override;
    // Its view reached a window, or left it.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void endHeldTask();
    // Becomes first responder again when nothing holds the focus (a field
    // let go of it), while its view is placed.
    void takeBackFirstResponder();

    bool exsit_ = false;
    platform::UIApplication::BackgroundTaskIdentifier oldTaskId_ = platform::UIApplication::kBackgroundTaskInvalid;
    std::shared_ptr<int> notificationKey_;
};
