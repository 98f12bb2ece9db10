#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The share sheet's "Save to iCloud" action: copies the shared files into
// the Documents folder of the application's iCloud container. Main thread.
class CSavetoiCloudActivity {
public:
    // Whether the application has an iCloud container now.
    static bool isiCloudAvailable();

    std::string activityType() const;
    std::string activityTitle() const;
    // "save_to_icloud_iphone" on a phone, "save_to_icloud_ipad" otherwise.
    std::string activityImage() const;
    bool canPerformWithActivityItems(const std::vector<std::string>& items) const {
        (void)items;
        return true;
    }
    // The items: local file paths; anything else is passed over.
    void prepareWithActivityItems(std::vector<std::string> items) { items_ = std::move(items); }
    const std::vector<std::string>& items() const { return items_; }

    // Copies each file into the container's "Documents/" under its own name,
    // never replacing a file there: a name already taken leaves that file as
    // it was and counts as saved. Ends with activityDidFinish, true unless a
    // copy failed or there is no container.
    void performActivity();

    // The share sheet learns the outcome through this handler.
    using FinishHandler = std::function<void(bool completed)>;
    void setFinishHandler(FinishHandler handler) { finishHandler_ = std::move(handler); }
    void activityDidFinish(bool completed);

private:
    std::vector<std::string> items_;
    FinishHandler finishHandler_;
};
