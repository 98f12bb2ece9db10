#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIAlertAction.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"

namespace platform {

enum class UIAlertControllerStyle : int64_t { ActionSheet = 0, Alert = 1 };

// An alert or action sheet that is presented like any controller (over the
// screen, which stays visible beneath it). A press on an action dismisses the
// alert, animated, and runs the action's handler once the dismissal is done.
// At most one cancel action is accepted; text fields only in the alert style
// (both refusals are logged).
class UIAlertController : public UIViewController {
public:
    UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                      UIAlertControllerStyle style);
    static std::shared_ptr<UIAlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       UIAlertControllerStyle style);

    std::optional<std::string> message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    UIAlertControllerStyle preferredStyle() const { return style_; }

    bool addAction(const std::shared_ptr<UIAlertAction>& action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    std::shared_ptr<UIAlertAction> preferredAction() const { return preferred_; }
    void setPreferredAction(std::shared_ptr<UIAlertAction> action) { preferred_ = std::move(action); }

    // An action sheet on the pad idiom shows as a popover: where it points.
    // Empty for alerts and on the phone, where the sheet shows as usual.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController() const { return popover_; }

    bool addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure = {});
    const std::vector<std::shared_ptr<UITextField>>& textFields() const { return fields_; }

    // A finger on an action; false when it is disabled or unknown.
    bool pressAction(const std::shared_ptr<UIAlertAction>& action);
    bool pressActionWithTitle(const std::string& title);

    void loadView() override;
    void viewDidAppear(bool animated) override;
    std::string debugName() const override;

private:
    std::optional<std::string> message_;
    UIAlertControllerStyle style_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::shared_ptr<UIAlertAction> preferred_;
    std::vector<std::shared_ptr<UITextField>> fields_;
    std::shared_ptr<UIPopoverPresentationController> popover_;
};

}  // namespace platform
