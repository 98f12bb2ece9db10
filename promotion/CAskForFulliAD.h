#pragma once
#include <cstdint>
#include <memory>

#include "shell/CInterstitialPrompt.h"

// Decides on which occasions a full-screen advertisement is asked for: it
// counts occasions in the keychain value store and is due first at
// "Quillmere_FirstAskForFulliADTime" (15, written when absent) and then every
// "Quillmere_NextAskForFulliADTime" occasions (4, written when absent).
// Main thread.
class CAskForFulliAD : public CInterstitialPrompt {
public:
    static constexpr const char* kCountKey = "Quillmere_FulliADLaunchCount";
    static constexpr const char* kFirstKey = "Quillmere_FirstAskForFulliADTime";
    static constexpr const char* kNextKey = "Quillmere_NextAskForFulliADTime";

    // Counts the occasion; true when an advertisement was asked for (it shows
    // only when one is loaded; otherwise this starts the load).
    bool askForFulliAD(const std::shared_ptr<platform::UIViewController>& controller) override;
    void addAskForCount();
    bool shouldAskForFulliAD();
    bool isNeedToShowFulliAd() { return shouldAskForFulliAD(); }
    void showFulliAd(const std::shared_ptr<platform::UIViewController>& controller);

    bool shoudShowFulliAd() const { return shoudShowFulliAd_; }
    void setShoudShowFulliAd(bool value) { shoudShowFulliAd_ = value; }

private:
    bool shoudShowFulliAd_ = false;
};
