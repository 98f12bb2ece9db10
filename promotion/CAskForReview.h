#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/UIAlertView.h"
#include "shell/CReviewPrompt.h"

// Decides when the system's review sheet is requested: it counts occasions
// in the keychain value store and requests the sheet at the counts the
// maker's service chose (first at "Quillmere_FirstAskForReviewTime", then
// every "Quillmere_NextAskForReviewTime" counts, 30 each when absent), at most
// once per application version. Main thread.
class CAskForReview : public CReviewPrompt, public platform::UIAlertViewDelegate {
public:
    static constexpr const char* kCountKey = "Quillmere_ReviewLaunchCount";
    static constexpr const char* kFirstKey = "Quillmere_FirstAskForReviewTime";
    static constexpr const char* kNextKey = "Quillmere_NextAskForReviewTime";
    static constexpr const char* kReviewedVersionKey = "Quillmere_ReviewedVersion";
    static constexpr int64_t kDefaultThreshold = 30;

    // The running version comes from the main bundle unless given.
    explicit CAskForReview(std::function<std::string()> runningVersion = {});

    // Counts the occasion; true when the review sheet was requested.
    bool askForReview() override;
    void addReviewCount();
    bool shouldAskForReview() const;
    bool shouldAskForReviewAtLaunch();

    // Answers of a three-button rating alert (no screen presents one).
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;

    std::shared_ptr<platform::UIAlertView> alertView() const { return alertView_; }
    void setAlertView(std::shared_ptr<platform::UIAlertView> alert) { alertView_ = std::move(alert); }

private:
    std::string runningVersion() const;

    std::function<std::string()> runningVersion_;
    std::shared_ptr<platform::UIAlertView> alertView_;
};
