#pragma once
#include <memory>
#include <optional>

#include "platform/ui/FullScreenAd.h"

// Holds at most one loaded app-open advertisement with the time it arrived;
// a held one counts as valid for four hours. Nothing in the application
// shows one yet. Main thread.
class AppOpenAdManager : public platform::FullScreenContentDelegate, public std::enable_shared_from_this<AppOpenAdManager> {
public:
    static constexpr double kValidSeconds = 4 * 3600.0;

    static std::shared_ptr<AppOpenAdManager> shared();

    bool isValid() const;
    void loadAppOpenAd();
    // Presents the held advertisement from the window's root controller, or
    // loads one when none is held.
    void showAppOpenAd();
    std::shared_ptr<platform::AppOpenAd> appOpenAd() const { return appOpenAd_; }
    // Main run-loop seconds when the held advertisement arrived.
    std::optional<double> loadTime() const { return loadTime_; }

    void adDidDismissFullScreenContent(platform::FullScreenAd& ad) override;

private:
    std::shared_ptr<platform::AppOpenAd> appOpenAd_;
    std::optional<double> loadTime_;
};
