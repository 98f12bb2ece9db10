/*
 * Builds the banner for the screen width read at that moment, and configures it before handing it
 * out.
 */
#include "promotion/CustomAdMobBannerPresented.h"

#include "platform/services/Device.h"

std::shared_ptr<CustomAdMobBannerPresented> CustomAdMobBannerPresented::makeBanner() {
    auto banner = std::make_shared<CustomAdMobBannerPresented>(
        platform::AdSize::anchoredAdaptive(platform::Device::currentDevice().screenWidth()));
    banner->configure();
    return banner;
}
