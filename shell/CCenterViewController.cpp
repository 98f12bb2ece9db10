/*
 * Shows a flow over the centre pane and takes it down again. Each flow is presented by a clear
 * host controller that is added as a child of the master controller. A flow stays in
 * subViewControllers_ while shown and moves to trashControllerArr_ until its dismissal completes,
 * when the host is removed too. No link from flow to host is stored: lastHost finds the host by
 * its place among the master's children.
 */
#include "shell/CCenterViewController.h"

#include <algorithm>

#include "platform/ui/Color.h"

using platform::UIViewController;

namespace {
// Compares by identity and removes every entry for the controller; a controller not in the list
// changes nothing.
void eraseFrom(CCenterViewController::ControllerList& list, const UIViewController* c) {
    std::erase_if(list, [c](const std::shared_ptr<UIViewController>& e) { return e.get() == c; });
}
}  // namespace

void CCenterViewController::presentController(const std::shared_ptr<UIViewController>& controller) {
    if (!controller || !masterViewController_) return;
    // The loop below walks a copy of the list, because each dismissal erases from the list itself.
    if (!subViewControllers_) subViewControllers_ = std::make_shared<ControllerList>();
    // At most one flow over the centre: the ones there go first.
    for (const auto& old : ControllerList(*subViewControllers_)) dismissWithViewControllerAnimation(old, false);
    subViewControllers_->push_back(controller);
    const auto masterBounds = masterViewController_->view()->bounds();
    controller->view()->setFrame(masterBounds);
    controller->setModalPresentationStyle(platform::UIModalPresentationStyle::CurrentContext);
    controller->view()->setBackgroundColor(platform::Color::redColor());
    controller->setDefinesPresentationContext(true);

    auto host = std::make_shared<UIViewController>();
    host->view()->setFrame(view()->bounds());
    host->view()->setBackgroundColor(platform::Color::clearColor());
    // Containment order as in UIKit: add the child, add its view, then tell the child it has
    // moved.
    masterViewController_->addChildViewController(host);
    masterViewController_->view()->addSubview(host->view());
    host->didMoveToParentViewController(masterViewController_.get());
    // The flow's CurrentContext style covers the nearest controller that defines a context, so
    // this has to be set before presenting.
    host->setDefinesPresentationContext(true);
    host->presentViewController(controller, true);
}

void CCenterViewController::dismissCurrentViewController() {
    if (!subViewControllers_ || subViewControllers_->empty()) return;
    dismissWithViewControllerAnimation(subViewControllers_->back(), true);
}

// Searches from the newest child back: with children content, A, B it returns B, and with content
// alone it returns null. The centre content has to be set beforehand, or it would count as a host
// itself.
std::shared_ptr<UIViewController> CCenterViewController::lastHost() const {
    if (!masterViewController_) return nullptr;
    const auto content = centerContent_.lock();
    const auto& children = masterViewController_->childViewControllers();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (*it != content) return *it;
    }
    return nullptr;
}

void CCenterViewController::dismissWithViewControllerAnimation(const std::shared_ptr<UIViewController>& controller,
                                                               bool animated) {
    if (!controller) return;
    // A controller outside any presentation has no dismissal to wait for; its view and list entry
    // go at once, and viewIfLoaded avoids loading a view just to remove it.
    if (!controller->presentedViewController() && !controller->presentingViewController()) {
        if (auto v = controller->viewIfLoaded()) v->removeFromSuperview();
        if (subViewControllers_) eraseFrom(*subViewControllers_, controller.get());
        return;
    }
    if (!trashControllerArr_) trashControllerArr_ = std::make_shared<ControllerList>();
    // Leaves the list of shown flows before the animation ends, so a further dismissal does not
    // pick it again.
    if (subViewControllers_) eraseFrom(*subViewControllers_, controller.get());
    trashControllerArr_->push_back(controller);
    // The host is chosen now, not in the completion, because presentController may add a newer
    // host before the completion runs.
    std::weak_ptr<UIViewController> weakHost = lastHost();
    auto trash = trashControllerArr_;
    std::weak_ptr<UIViewController> weakMaster = masterViewController_;
    // Holds the trash list itself and not this object, so the completion can still clear its entry
    // if the pane is gone.
    auto finish = [trash, controller, weakHost, weakMaster] {
        eraseFrom(*trash, controller.get());
        auto host = weakHost.lock();
        if (!host) return;
        host->willMoveToParentViewController(nullptr);
        host->view()->removeFromSuperview();
        host->removeFromParentViewController();
    };
    if (auto host = weakHost.lock()) {
        host->dismissViewControllerAnimated(animated, finish);
    } else {
        // With no host to dismiss from, this only takes the controller off the trash list again.
        finish();
    }
}
