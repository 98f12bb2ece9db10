/*
 * Runs a share sheet from its list of activities to one final report. A button's tap picks an
 * activity by title, the activity ends through its finish handler, and that handler or Cancel
 * leads to finish, which closes the sheet and then calls the completion. The finished_ flag makes
 * the first outcome the one that counts.
 */
#include "platform/ui/UIActivityViewController.h"

#include <algorithm>

#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

namespace platform {

void UIActivity::activityDidFinish(bool completed) {
    // The handler holds the sheet and the sheet holds this activity, so it is moved out before it
    // runs; left in place it would keep that ring alive.
    if (auto handler = std::move(finishHandler_)) handler(completed);
}

UIActivityViewController::UIActivityViewController(std::vector<UIActivityItem> items,
                                                   std::vector<std::shared_ptr<UIActivity>> applicationActivities)
    : items_(std::move(items)),
      activities_(std::move(applicationActivities)),
      popover_(std::make_shared<UIPopoverPresentationController>()) {}

// Worked out afresh on each call from the current exclusions and each activity's own answer; null
// entries are skipped.
std::vector<std::shared_ptr<UIActivity>> UIActivityViewController::offeredActivities() const {
    std::vector<std::shared_ptr<UIActivity>> out;
    for (const auto& activity : activities_) {
        if (!activity) continue;
        if (std::find(excluded_.begin(), excluded_.end(), activity->activityType()) != excluded_.end()) continue;
        if (!activity->canPerformWithActivityItems(items_)) continue;
        out.push_back(activity);
    }
    return out;
}

void UIActivityViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto screen = view();
    screen->setBackgroundColor(Color::whiteColor());
    auto heading = std::make_shared<UILabel>(Rect(10, 20, 300, 30));
    heading->setText("Share " + std::to_string(items_.size()) + (items_.size() == 1 ? " item" : " items"));
    screen->addSubview(heading);
    // The buttons belong to the sheet's own view, so a strong pointer in their actions would keep
    // the sheet alive for good.
    std::weak_ptr<UIViewController> weak = shared_from_this();
    double y = 60;
    for (const auto& activity : offeredActivities()) {
        auto button = std::make_shared<UIButton>(Rect(10, y, 300, 40));
        const std::string title = activity->activityTitle();
        button->setTitleForState(title, UIControlStateNormal);
        button->addAction(
            [weak, title](UIControl&) {
                if (auto self = std::dynamic_pointer_cast<UIActivityViewController>(weak.lock())) {
                    self->pickActivityWithTitle(title);
                }
            },
            UIControlEventTouchUpInside, this);
        screen->addSubview(button);
        // With two activities the buttons lie at 60 and 110, and Cancel follows at 160.
        y += 50;
    }
    auto cancelButton = std::make_shared<UIButton>(Rect(10, y, 300, 40));
    cancelButton->setTitleForState(std::string("Cancel"), UIControlStateNormal);
    cancelButton->addAction(
        [weak](UIControl&) {
            if (auto self = std::dynamic_pointer_cast<UIActivityViewController>(weak.lock())) self->cancel();
        },
        UIControlEventTouchUpInside, this);
    screen->addSubview(cancelButton);
}

// The title is the key: if two offered activities share one, the first is performed whichever
// button was tapped.
bool UIActivityViewController::pickActivityWithTitle(const std::string& title) {
    if (finished_) return false;
    for (const auto& activity : offeredActivities()) {
        if (activity->activityTitle() != title) continue;
        auto self = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
        const std::string type = activity->activityType();
        // Has to be set before performing, since the default performActivity finishes at once.
        activity->setFinishHandler([self, type](bool completed) { self->finish(type, completed); });
        activity->prepareWithActivityItems(items_);
        activity->performActivity();
        return true;
    }
    return false;
}

void UIActivityViewController::cancel() { finish(std::nullopt, false); }

void UIActivityViewController::finish(const std::optional<std::string>& type, bool completed) {
    if (finished_) return;
    finished_ = true;
    auto self = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    // Holds the sheet strongly so that it survives its own dismissal until the completion has been
    // told.
    auto tell = [self, type, completed] {
        if (auto completion = std::move(self->completion_)) completion(type, completed);
    };
    // A sheet that nobody presents has nothing to close, so it reports directly.
    if (presentingViewController()) dismissViewControllerAnimated(true, tell);
    else tell();
}

}  // namespace platform
