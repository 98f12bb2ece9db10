/*
 * Implements an alert as a view controller whose view describes itself as a modal layer instead of
 * drawing buttons. Actions and fields are gathered first and shown through that view; a press from
 * the description or by title ends in pressAction, which checks it, dismisses the alert and runs
 * the handler afterwards. Actions are matched by identity there, so only those added to this alert
 * can be pressed.
 */
#include "platform/ui/UIAlertController.h"

#include <algorithm>

#include "platform/services/Device.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UILog.h"

namespace platform {

namespace {
// The alert's own view: a see-through layer over the screen that describes
// the alert as a modal layer.
class AlertControllerView : public UIView {
public:
    // Keeps a plain reference to the controller that makes it in loadView, so it must not be
    // described after that controller is gone.
    explicit AlertControllerView(UIAlertController& owner, const Rect& frame) : UIView(frame), owner_(owner) {}

    void describeSelf(ScreenDescription& description) const override {
        description.beginModal();
        // A missing title and an empty one are treated alike: neither adds an element. The message
        // follows the same rule.
        if (owner_.title() && !owner_.title()->empty()) {
            ScreenElement e;
            e.kind = ScreenElementKind::Alert;
            e.text = *owner_.title();
            description.add(std::move(e));
        }
        if (owner_.message() && !owner_.message()->empty()) {
            ScreenElement e;
            e.kind = ScreenElementKind::Message;
            e.text = *owner_.message();
            description.add(std::move(e));
        }
        // Fields are described here by hand, between message and buttons, which is why
        // describesSubviews answers false; otherwise they would appear twice.
        for (auto& field : owner_.textFields()) field->describeSelf(description);
        std::weak_ptr<UIViewController> weak = owner_.weak_from_this();
        for (auto& action : owner_.actions()) {
            ScreenElement e;
            e.kind = ScreenElementKind::AlertButton;
            e.text = action->title();
            if (action->style() == UIAlertActionStyle::Cancel) e.states.push_back("cancel");
            if (action->style() == UIAlertActionStyle::Destructive) e.states.push_back("destructive");
            if (!action->isEnabled()) e.states.push_back("disabled");
            std::weak_ptr<UIAlertAction> weakAction = action;
            // A description may outlive the alert, so the closure holds weak pointers and answers
            // false once either is gone. The press goes through pressAction, so an action disabled
            // since then is still refused.
            e.activate = [weak, weakAction] {
                auto alert = std::static_pointer_cast<UIAlertController>(weak.lock());
                auto a = weakAction.lock();
                return alert && a && alert->pressAction(a);
            };
            description.add(std::move(e));
        }
    }
    bool describesSubviews() const override { return false; }

private:
    UIAlertController& owner_;
};
}  // namespace

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                                     UIAlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(std::move(title));
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
    // Only an action sheet on a pad gets a popover; in every other case popover_ is left unset.
    if (style == UIAlertControllerStyle::ActionSheet &&
        Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad) {
        popover_ = std::make_shared<UIPopoverPresentationController>();
    }
}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                              std::optional<std::string> message,
                                                                              UIAlertControllerStyle style) {
    return std::make_shared<UIAlertController>(std::move(title), std::move(message), style);
}

// Refuses null silently and a second cancel action with a warning, so an alert has at most one
// cancel button as long as styles stay fixed.
bool UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
    if (!action) return false;
    if (action->style() == UIAlertActionStyle::Cancel &&
        std::any_of(actions_.begin(), actions_.end(),
                    [](const auto& a) { return a->style() == UIAlertActionStyle::Cancel; })) {
        UILog::warn("refused a second cancel action on alert " + debugName());
        return false;
    }
    actions_.push_back(action);
    return true;
}

bool UIAlertController::addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure) {
    if (style_ != UIAlertControllerStyle::Alert) {
        UILog::warn("refused a text field on action sheet " + debugName());
        return false;
    }
    auto field = std::make_shared<UITextField>(Rect(0, 0, 240, 30));
    // The caller sets the field up before it joins the alert, so it enters the list and the view
    // already configured.
    if (configure) configure(*field);
    fields_.push_back(field);
    // Asks only for a view that exists, so adding a field does not force loading. Fields added
    // earlier are put in by loadView.
    if (auto v = viewIfLoaded()) v->addSubview(field);
    return true;
}

void UIAlertController::loadView() {
    auto& d = Device::currentDevice();
    auto v = std::make_shared<AlertControllerView>(*this, Rect(0, 0, d.screenWidth(), d.screenHeight()));
    v->setBackgroundColor(Color::white(0.0, 0.4));
    for (auto& f : fields_) v->addSubview(f);
    setView(v);
}

void UIAlertController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The first field gets the focus once the alert is on screen, so typing can start without a
    // tap.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

std::string UIAlertController::debugName() const {
    return "alert " + (title() ? "\"" + *title() + "\"" : std::string("(untitled)"));
}

bool UIAlertController::pressAction(const std::shared_ptr<UIAlertAction>& action) {
    if (!action || !action->isEnabled() || std::find(actions_.begin(), actions_.end(), action) == actions_.end()) {
        return false;
    }
    // A second press while the alert is closing is refused, so it cannot queue another handler.
    if (isBeingDismissed()) return false;
    // Dismissal may drop the last other reference to the alert; this one keeps it alive until the
    // method returns.
    auto keep = shared_from_this();
    // Captures the action by value, so it lives until its handler has run even if the alert is
    // already gone.
    auto run = [action] {
        if (action->handler()) action->handler()(*action);
    };
    // Shown alerts run the handler as the completion of the dismissal, which lets it present
    // something else; an alert nobody presents runs it right away.
    if (presentingViewController()) dismissViewControllerAnimated(true, run);
    else run();
    return true;
}

// The first action with this title decides: if it is disabled the answer is false, and a later one
// with the same title is not tried.
bool UIAlertController::pressActionWithTitle(const std::string& title) {
    for (auto& a : actions_) {
        if (a->title() == title) return pressAction(a);
    }
    return false;
}

}  // namespace platform
