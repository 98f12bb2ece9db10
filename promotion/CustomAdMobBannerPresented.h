#pragma once
#include <memory>

#include "promotion/CAdBannerBase.h"

// The remote browsers' banner: one shared instance of its own, always of the
// anchored adaptive size for the screen's width.
class CustomAdMobBannerPresented : public CAdBannerBase {
public:
    explicit CustomAdMobBannerPresented(platform::AdSize size) : CAdBannerBase(size) {}

    static std::shared_ptr<CustomAdMobBannerPresented> sharedBanner() { return sharedOf<CustomAdMobBannerPresented>(); }
    static std::shared_ptr<CustomAdMobBannerPresented> makeBanner();
    static void clearADBanner() { clearOf<CustomAdMobBannerPresented>(); }
    void loadAd() { loadBanner(); }
};
