/*
 * Shows the Box sign-in flow and turns the web page's events into screen changes. A page load adds
 * a busy indicator to the view, and the end of the load removes and drops it, so the next load
 * makes a new one. A redirect goes to CBoxClient::shared(), while a cancel tells the delegate and
 * then dismisses the screen.
 */
#include "connectors/Box/BoxAuthorizationNavigationController.h"

#include "connectors/Box/CBoxClient.h"

BoxAuthorizationNavigationController::BoxAuthorizationNavigationController(
    const std::shared_ptr<CBoxSignInViewController>& root)
    : platform::UINavigationController(root) {}

std::shared_ptr<platform::UIActivityIndicatorView> BoxAuthorizationNavigationController::activityView() {
    if (!activityView_) {
        activityView_ = std::make_shared<platform::UIActivityIndicatorView>(platform::UIActivityIndicatorViewStyle::Gray);
        activityView_->setHidesWhenStopped(true);
        activityView_->stopAnimating();
    }
    return activityView_;
}

void BoxAuthorizationNavigationController::signInViewControllerDidStartLoad(CBoxSignInViewController& controller) {
    (void)controller;
    auto indicator = activityView();
    // A second start without a finish in between, as when one page leads to another, keeps the
    // indicator already on screen.
    if (indicator->isAnimating()) return;
    auto root = view();
    const platform::Rect bounds = root->bounds();
    platform::Rect frame = indicator->frame();
    frame.origin.x = bounds.size.width / 2 - frame.size.width;
    frame.origin.y = bounds.size.height / 2 - frame.size.height;
    indicator->setFrame(frame);
    root->addSubview(indicator);
    indicator->startAnimating();
}

void BoxAuthorizationNavigationController::signInViewControllerDidFinishLoad(CBoxSignInViewController& controller) {
    (void)controller;
    // Tests the field, because calling activityView() here would create an indicator just to
    // remove it.
    if (!activityView_) return;
    activityView_->stopAnimating();
    activityView_->removeFromSuperview();
    activityView_.reset();
}

void BoxAuthorizationNavigationController::signInViewControllerDidCancel(CBoxSignInViewController& controller) {
    (void)controller;
    // The delegate is held weakly, so one that is already gone is skipped and the dismissal still
    // follows.
    if (auto delegate = vcDelegate_.lock()) delegate->boxAuthorizationNavigationControllerDidCanceled(*this);
    if (auto presenter = presentingViewController()) presenter->dismissViewControllerAnimated(true);
}

bool BoxAuthorizationNavigationController::signInViewControllerShouldLoadRedirectRequest(
    CBoxSignInViewController& controller, const platform::URLRequest& request) {
    (void)controller;
    // The session posts authenticated or authentication error; the screen
    // closes then.
    CBoxClient::shared().authorizationCodeGrant(request.url);
    return false;
}
