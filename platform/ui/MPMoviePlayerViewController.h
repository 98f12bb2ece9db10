#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/MPMoviePlayerController.h"
#include "platform/ui/UIViewController.h"

namespace platform {

class UIButton;
class UIControl;

// The older full-screen movie screen: it shows its movie player's view on
// black with a "Done" button, starts playing when it appears, and on Done
// stops the player and dismisses itself. Presented full screen. Main thread.
class MPMoviePlayerViewController : public UIViewController {
public:
    static std::shared_ptr<MPMoviePlayerViewController> initWithContentURL(std::optional<std::string> url);
    MPMoviePlayerViewController();

    const std::shared_ptr<MPMoviePlayerController>& moviePlayer() const { return moviePlayer_; }
    const std::shared_ptr<UIButton>& doneButton() const { return doneButton_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void doneTapped(UIControl&);

    std::shared_ptr<MPMoviePlayerController> moviePlayer_;
    std::shared_ptr<UIButton> doneButton_;
};

}  // namespace platform
