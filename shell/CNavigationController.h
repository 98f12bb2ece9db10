#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/services/Timer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIProgressView.h"

// Adopted by screens that place their content around the bottom toolbar and
// the transfer strip: told to lay themselves out again when the strip closes
// or the last transfer ends.
class CNavigationControlerDelegate {
public:
    virtual ~CNavigationControlerDelegate() = default;
    virtual void updateFrame() = 0;
};

// The navigation stack of every screen. On top of the platform's stack it
// gives the bar the application's look, owns the bottom toolbar holder into
// which the top screen puts its toolbar (emptied before every push), and runs
// the transfer strip: while transfers run, a thin progress bar with a text
// strip under it that counts the transfers, refreshes every 3 seconds, closes
// its text part after a countdown and opens the progress screen when tapped.
//
// Main thread only.
class CNavigationController : public platform::UINavigationController {
public:
    static constexpr double kHolderHeight = 50.0;
    static constexpr double kStripHeight = 39.0;
    static constexpr double kRefreshSeconds = 3.0;
    static constexpr double kCountdownSeconds = 1.0;
    static constexpr int64_t kCountdownStart = 7;

    // The style is not used (callers pass 0).
    explicit CNavigationController(const std::shared_ptr<platform::UIViewController>& root, uint64_t style = 0);
    static std::shared_ptr<CNavigationController> initWithRootViewControllerNavigationStyle(
        const std::shared_ptr<platform::UIViewController>& root, uint64_t style);
    ~CNavigationController() override;

    // What the strip needs of the rest of the application comes through
    // the shell's hooks (ShellLayerHooks::navigation).

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void pushViewController(const std::shared_ptr<platform::UIViewController>& controller, bool animated) override;
    bool disablesAutomaticKeyboardDismissal() const { return false; }

    // The bottom toolbar holder.
    std::shared_ptr<platform::UIView> toolbarBannerView() const { return toolbarBannerView_; }
    void clearToolbarBannerSubItem();
    void useToolbarBanner();
    void unUseToolbarBanner();

    // The transfer strip.
    void showProgressView();
    void showProgressViewAtBottomMargin(double margin);
    void hiddenProgressView();
    bool isShowingProgressView() const;
    bool isShowingProgressTextView() const;
    void updateFrameWithTopViewController();

    // Timer and tap targets.
    void hiddenProgressTextView();
    void updateProgress();
    void progressTextViewClicked(platform::UIControl& sender);
    // Builders.
    void showProgressBarView();
    void showProgressTextView();

    // Parts, for screens that lay out around them and for tests.
    std::shared_ptr<platform::UIProgressView> progressBarView() const { return progressBarView_; }
    std::shared_ptr<platform::UIView> progressTextView() const { return progressTextView_; }
    std::shared_ptr<platform::UILabel> progressTextLabel() const { return progressTextLabel_.lock(); }
    std::shared_ptr<platform::UILabel> progressCloseLabel() const { return progressCloseLabel_.lock(); }
    int64_t progressCloseTimeSeconds() const { return progressCloseTimeSeconds_; }
    bool hasProgressTextTimer() const { return progressTextTimer_ && progressTextTimer_->isValid(); }
    bool hasProgressUpdateTimer() const { return progressUpdateTimer_ && progressUpdateTimer_->isValid(); }

private:
    std::shared_ptr<CNavigationController> self();

    std::shared_ptr<platform::UIView> toolbarBannerView_;
    std::shared_ptr<platform::UIView> progressTextView_;
    std::weak_ptr<platform::UILabel> progressTextLabel_;
    std::weak_ptr<platform::UILabel> progressCloseLabel_;
    int64_t progressCloseTimeSeconds_ = 0;
    std::shared_ptr<platform::UIProgressView> progressBarView_;
    std::shared_ptr<platform::Timer> progressTextTimer_;
    std::shared_ptr<platform::Timer> progressUpdateTimer_;
    // Keys of the immediate first ticks, so that a second show in the same
    // turn replaces a pending tick instead of adding one.
    std::shared_ptr<int> immediateTick_ = std::make_shared<int>(0);
    std::shared_ptr<int> immediateRefresh_ = std::make_shared<int>(0);
};
