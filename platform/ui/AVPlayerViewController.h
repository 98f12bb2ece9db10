#pragma once
#include <memory>

#include "platform/imaging/AVPlayer.h"
#include "platform/ui/AVPlayerLayer.h"
#include "platform/ui/UIViewController.h"

namespace platform {

class UIButton;
class UIControl;

// The platform's full-screen video screen: it shows its player's video on
// black with a "Done" button, which pauses the player and dismisses the
// screen. Presented full screen. Main thread.
class AVPlayerViewController : public UIViewController {
public:
    AVPlayerViewController();

    const std::shared_ptr<AVPlayer>& player() const { return playerLayer_.player(); }
    void setPlayer(std::shared_ptr<AVPlayer> player) { playerLayer_.setPlayer(std::move(player)); }
    const AVPlayerLayer& playerLayer() const { return playerLayer_; }
    bool showsPlaybackControls() const { return showsPlaybackControls_; }
    void setShowsPlaybackControls(bool shows) { showsPlaybackControls_ = shows; }
    const std::shared_ptr<UIButton>& doneButton() const { return doneButton_; }

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void doneTapped(UIControl&);

    AVPlayerLayer playerLayer_;
    bool showsPlaybackControls_ = true;
    std::shared_ptr<UIButton> doneButton_;
};

}  // namespace platform
