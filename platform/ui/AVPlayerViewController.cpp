/*
 * Builds a black full-screen view with a video area and a Done button on top, and describes the
 * video area in words taken from the player's state at that moment. The video view reads the
 * player through the controller's layer, so a player set after the view was built shows without
 * rebuilding it.
 */
#include "platform/ui/AVPlayerViewController.h"

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIButton.h"

namespace platform {

namespace {
constexpr double kDoneBarHeight = 44.0;

// The video area: reads, as text, whether its controller's player plays.
class PlayerVideoView : public UIView {
public:
    PlayerVideoView(const Rect& frame, const AVPlayerLayer& layer) : UIView(frame), layer_(layer) {}
    void describeSelf(ScreenDescription& description) const override {
        ScreenElement e = screenElement(ScreenElementKind::Label);
        const auto& player = layer_.player();
        // A missing player and a player without an item read alike; this test comes first because
        // the next one dereferences the item.
        if (!player || !player->currentItem()) {
            e.text = "No video";
        } else if (player->currentItem()->status() == AVPlayerItemStatus::Failed) {
            e.text = "The video cannot be played";
        } else {
            e.text = player->rate() != 0.0f ? "Video playing" : "Video paused";
        }
        description.add(std::move(e));
    }

private:
    // Borrowed from the controller, whose layer must outlive every call of describeSelf.
    const AVPlayerLayer& layer_;
};
}  // namespace

AVPlayerViewController::AVPlayerViewController() { setModalPresentationStyle(UIModalPresentationStyle::FullScreen); }

void AVPlayerViewController::loadView() {
    auto root = std::make_shared<UIView>(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::blackColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto video = std::make_shared<PlayerVideoView>(root->bounds(), playerLayer_);
    video->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(video);
    doneButton_ = UIButton::buttonWithType(UIButtonType::System);
    doneButton_->setTitleForState("Done", UIControlStateNormal);
    // Needs the controller to be owned by a shared_ptr already, so loadView cannot run from the
    // constructor.
    auto self = std::static_pointer_cast<AVPlayerViewController>(shared_from_this());
    doneButton_->addTarget(self, &AVPlayerViewController::doneTapped, UIControlEventTouchUpInside);
    doneButton_->setHidden(!showsPlaybackControls_);
    root->addSubview(doneButton_);
    setView(root);
}

void AVPlayerViewController::viewDidLayoutSubviews() {
    doneButton_->setFrame(Rect(0, 0, 80, kDoneBarHeight));
    // Read again at each layout, since setShowsPlaybackControls only stores the flag and does not
    // touch the button.
    doneButton_->setHidden(!showsPlaybackControls_);
}

void AVPlayerViewController::doneTapped(UIControl&) {
    if (const auto& p = player()) p->pause();
    dismissViewControllerAnimated(true);
}

}  // namespace platform
