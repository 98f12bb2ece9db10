/*
 * Answers questions about the screen for the inert placement: its orientation, the matching banner
 * size and the controller to present from. Nothing is cached, so each call reflects the state at
 * that moment. The constraint helpers just forward to CAdBannerBase, which keeps a single
 * implementation.
 */
#include "promotion/CustomAdMobBanner.h"

#include "platform/services/Device.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "promotion/CAdBannerBase.h"
#include "shell/CAppDelegate.h"

using platform::UIInterfaceOrientation;

UIInterfaceOrientation CustomAdMobBanner::orientation() {
    // This is the orientation of the status bar, that is of the interface, which can differ from
    // how the device is held.
    return platform::UIApplication::sharedApplication().statusBarOrientation();
}

platform::AdSize CustomAdMobBanner::orientationAdSize() {
    const auto current = orientation();
    const bool landscape =
        current == UIInterfaceOrientation::LandscapeLeft || current == UIInterfaceOrientation::LandscapeRight;
    const bool portrait =
        current == UIInterfaceOrientation::Portrait || current == UIInterfaceOrientation::PortraitUpsideDown;
    const bool pad = platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Pad;
    if (pad && landscape) return platform::AdSize::fixed(728, 90);
    if (!pad && portrait) return platform::AdSize::fixed(320, 50);
    // Reached by a pad in portrait, a phone in landscape and an orientation that is none of the
    // four, so callers must expect a zero size.
    return platform::AdSize::fixed(0, 0);
}

std::shared_ptr<platform::UIViewController> CustomAdMobBanner::viewControllerForPresentingModalView() {
    // A missing delegate, window or root controller each leads to an empty result. Otherwise the
    // presented chain is followed to its end: if the root presents A and A presents B, the result
    // is B.
    auto delegate = CAppDelegate::sharedAppDelegate();
    auto window = delegate ? delegate->window() : nullptr;
    auto top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

void CustomAdMobBanner::removeConstraintForCustomViewFromView(const std::shared_ptr<platform::UIView>& view,
                                                              const std::shared_ptr<platform::UIView>& superview) {
    CAdBannerBase::removeConstraintForCustomViewFromView(view, superview);
}

void CustomAdMobBanner::constraintsVisualFormatToSuperViewWithViews(
    const std::string& format, const std::shared_ptr<platform::UIView>& superview,
    const std::map<std::string, std::shared_ptr<platform::UIView>>& views) {
    CAdBannerBase::constraintsVisualFormatToSuperViewWithViews(format, superview, views);
}
