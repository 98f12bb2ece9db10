#pragma once
#include <memory>
#include <string>

#include "platform/ui/FullScreenAd.h"

// Holds at most one loaded interstitial, shows it on request and loads the
// next one once it was shown or failed to show. One holder for the life of
// the application, made by the first load. Main thread.
class P_InterstitialMgr : public platform::FullScreenContentDelegate, public std::enable_shared_from_this<P_InterstitialMgr> {
public:
    static std::shared_ptr<P_InterstitialMgr> shared();

    // Starts a load; an advertisement that arrives replaces the held one.
    void loadInterstitial(const std::string& unitId);
    std::shared_ptr<platform::InterstitialAd> pVC_interstitial() const { return pVC_interstitial_; }

    void adWillDismissFullScreenContent(platform::FullScreenAd& ad) override;
    void adDidDismissFullScreenContent(platform::FullScreenAd& ad) override;
    void adDidFailToPresentFullScreenContentWithError(platform::FullScreenAd& ad, const std::string& error) override;

private:
    std::shared_ptr<platform::InterstitialAd> pVC_interstitial_;
};
