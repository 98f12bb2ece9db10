/*
 * Drives a full-screen movie screen around one player, which the constructor creates so that a URL
 * can be set before a view exists. loadView then stacks a text view describing the player and a
 * Done button on a black root, and appearance and the button turn into play and stop calls on that
 * same player. The layout callback uses the button that loadView made, so loadView has to run
 * before it.
 */
#include "platform/ui/MPMoviePlayerViewController.h"

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIButton.h"

namespace platform {

namespace {
constexpr double kMovieDoneBarHeight = 44.0;

// The movie area: reads, as text, the movie and whether it plays.
class MovieStateView : public UIView {
public:
    MovieStateView(const Rect& frame, std::weak_ptr<MPMoviePlayerController> movie)
        : UIView(frame), movie_(std::move(movie)) {}
    // The player's state is read afresh at each description, so no notification has to reach this
    // view. A released player and one without a URL both read "No movie".
    void describeSelf(ScreenDescription& description) const override {
        ScreenElement e = screenElement(ScreenElementKind::Label);
        auto movie = movie_.lock();
        if (!movie || !movie->contentURL()) {
            e.text = "No movie";
        } else {
            const bool playing = movie->playbackState() == MPMoviePlaybackState::Playing;
            e.text = std::string(playing ? "Movie playing: " : "Movie stopped: ") + *movie->contentURL();
        }
        description.add(std::move(e));
    }

private:
    std::weak_ptr<MPMoviePlayerController> movie_;
};
}  // namespace

std::shared_ptr<MPMoviePlayerViewController> MPMoviePlayerViewController::initWithContentURL(
    std::optional<std::string> url) {
    auto screen = std::make_shared<MPMoviePlayerViewController>();
    screen->moviePlayer_->setContentURL(url);
    return screen;
}

MPMoviePlayerViewController::MPMoviePlayerViewController() : moviePlayer_(std::make_shared<MPMoviePlayerController>()) {
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    moviePlayer_->setControlStyle(MPMovieControlStyle::Fullscreen);
}

void MPMoviePlayerViewController::loadView() {
    // The size is only a starting value; the flexible masks on the root and the movie view let
    // both follow the size they are later given.
    auto root = std::make_shared<UIView>(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::blackColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto movieView = std::make_shared<MovieStateView>(root->bounds(), moviePlayer_);
    movieView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(movieView);
    doneButton_ = UIButton::buttonWithType(UIButtonType::System);
    doneButton_->setTitleForState("Done", UIControlStateNormal);
    // shared_from_this needs a shared_ptr that already owns this object, so this wiring could not
    // be done in the constructor.
    auto self = std::static_pointer_cast<MPMoviePlayerViewController>(shared_from_this());
    doneButton_->addTarget(self, &MPMoviePlayerViewController::doneTapped, UIControlEventTouchUpInside);
    root->addSubview(doneButton_);
    setView(root);
}

void MPMoviePlayerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    moviePlayer_->play();
}

void MPMoviePlayerViewController::viewDidLayoutSubviews() { doneButton_->setFrame(Rect(0, 0, 80, kMovieDoneBarHeight)); }

void MPMoviePlayerViewController::doneTapped(UIControl&) {
    // Playback is stopped first, so the movie does not run on while the screen is being dismissed.
    moviePlayer_->stop();
    dismissViewControllerAnimated(true);
}

}  // namespace platform
