#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/UIImage.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UIViewController.h"

namespace platform {

// The type of the platform's own message activity, for exclusion.
inline constexpr const char* UIActivityTypeMessage = "UIActivityTypeMessage";

// One thing handed to the share sheet: a local file (its path), a text, a
// picture or a web address.
struct UIActivityItem {
    enum class Kind { fileURL, text, image, webURL };
    Kind kind = Kind::text;
    std::string text;  // the path of a file, or the text
    std::shared_ptr<UIImage> image;

    static UIActivityItem fileURL(std::string path) { return {Kind::fileURL, std::move(path), nullptr}; }
    static UIActivityItem plainText(std::string text) { return {Kind::text, std::move(text), nullptr}; }
    static UIActivityItem picture(std::shared_ptr<UIImage> image) { return {Kind::image, {}, std::move(image)}; }
    static UIActivityItem webAddress(std::string url) { return {Kind::webURL, std::move(url), nullptr}; }
};

// An action the application offers in the share sheet. The sheet asks
// whether it can act on the items, hands them over, performs it, and learns
// the outcome from activityDidFinish.
class UIActivity {
public:
    virtual ~UIActivity() = default;
    virtual std::string activityType() const = 0;
    virtual std::string activityTitle() const = 0;
    virtual std::string activityImage() const { return {}; }
    virtual bool canPerformWithActivityItems(const std::vector<UIActivityItem>& items) const {
        (void)items;
        return true;
    }
    virtual void prepareWithActivityItems(const std::vector<UIActivityItem>& items) { (void)items; }
    virtual void performActivity() { activityDidFinish(true); }

    // Ends the activity; the sheet that runs it closes and reports.
    void activityDidFinish(bool completed);
    using FinishHandler = std::function<void(bool completed)>;
    void setFinishHandler(FinishHandler handler) { finishHandler_ = std::move(handler); }

private:
    FinishHandler finishHandler_;
};

// The share sheet, headless: it shows the number of items, one button per
// activity that can act on them (excluded types left out) and Cancel. A
// button performs its activity; the sheet then closes (animated) and the
// completion learns the activity's type and whether it completed; Cancel
// closes it and reports no type, not completed. On the pad it is shown as a
// popover whose anchor the presenter sets.
class UIActivityViewController : public UIViewController {
public:
    UIActivityViewController(std::vector<UIActivityItem> items,
                             std::vector<std::shared_ptr<UIActivity>> applicationActivities);

    const std::vector<UIActivityItem>& activityItems() const { return items_; }
    const std::vector<std::shared_ptr<UIActivity>>& applicationActivities() const { return activities_; }
    const std::vector<std::string>& excludedActivityTypes() const { return excluded_; }
    void setExcludedActivityTypes(std::vector<std::string> types) { excluded_ = std::move(types); }
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController() const { return popover_; }

    using Completion = std::function<void(const std::optional<std::string>& activityType, bool completed)>;
    void setCompletionHandler(Completion completion) { completion_ = std::move(completion); }

    // The activities shown, in order.
    std::vector<std::shared_ptr<UIActivity>> offeredActivities() const;
    // The user taps the activity of that title; false when none is offered.
    bool pickActivityWithTitle(const std::string& title);
    // The user closes the sheet without an activity.
    void cancel();

    std::string debugName() const override { return "share sheet"; }

protected:
    void viewDidLoad() override;

private:
    void finish(const std::optional<std::string>& type, bool completed);

    std::vector<UIActivityItem> items_;
    std::vector<std::shared_ptr<UIActivity>> activities_;
    std::vector<std::string> excluded_;
    std::shared_ptr<UIPopoverPresentationController> popover_;
    Completion completion_;
    bool finished_ = false;
};

}  // namespace platform
