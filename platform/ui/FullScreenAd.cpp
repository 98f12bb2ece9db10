/*
 * Presents a placeholder advertisement on a new full-screen controller and reports the stages to
 * the delegate. The Close button leads to closeTapped, and screen_ stays set from a successful
 * presentation until its dismissal completes.
 */
#include "platform/ui/FullScreenAd.h"

#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"

namespace platform {

void FullScreenAd::presentFromRootViewController(const std::shared_ptr<UIViewController>& controller) {
    auto keep = shared_from_this();
    auto fail = [this](const std::string& error) {
        if (auto d = fullScreenContentDelegate()) d->adDidFailToPresentFullScreenContentWithError(*this, error);
    };
    // The null test must come first, as the last one dereferences the controller; a controller
    // that already presents something is refused too.
    if (!controller || AdNetwork::shared().refusesPresentation() || controller->presentedViewController()) {
        fail("the presentation was refused");
        return;
    }
    auto screen = std::make_shared<UIViewController>();
    screen->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    auto view = screen->view();
    auto label = std::make_shared<UILabel>();
    label->setText("Advertisement");
    label->setFrame(Rect(0, 40, view->frame().size.width, 40));
    view->addSubview(label);
    auto close = UIButton::buttonWithType(UIButtonType::Custom);
    close->setTitleForState(std::string("Close"), UIControlStateNormal);
    close->setFrame(Rect(10, 0, 60, 40));
    // The screen owns the button and its action, and screen_ owns the screen, so a strong capture
    // would form a cycle.
    std::weak_ptr<FullScreenAd> weak = keep;
    close->addAction([weak](UIControl&) {
        if (auto self = weak.lock()) self->closeTapped();
    }, UIControlEventTouchUpInside);
    view->addSubview(close);
    if (!controller->presentViewController(screen, true)) {
        fail("the presentation was refused");
        return;
    }
    // Set only after success, so a refused presentation leaves closeTapped nothing new to close.
    screen_ = screen;
    presenter_ = controller;
    if (auto d = fullScreenContentDelegate()) d->adDidPresentFullScreenContent(*this);
}

void FullScreenAd::closeTapped() {
    // The local copy keeps the screen alive while the delegate runs and while the completion
    // clears screen_.
    auto screen = screen_;
    if (!screen) return;
    auto keep = shared_from_this();
    if (auto d = fullScreenContentDelegate()) d->adWillDismissFullScreenContent(*this);
    std::weak_ptr<FullScreenAd> weak = keep;
    screen->dismissViewControllerAnimated(true, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the event, so a delegate that presents this advertisement again from its
        // handler does not have the new screen_ wiped.
        self->screen_.reset();
        if (auto d = self->fullScreenContentDelegate()) d->adDidDismissFullScreenContent(*self);
    });
}

}  // namespace platform
