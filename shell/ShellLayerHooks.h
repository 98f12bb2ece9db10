#pragma once
#include "platform/services/LayerHooks.h"
#include "shell/CAppDelegate.h"
#include "shell/COpenURLHandler.h"
#include "shell/CRootViewController.h"

#include <functional>
#include <memory>

namespace platform {
class UIViewController;
}

// What the shell reaches of the layers above it (the screens, prompts,
// banners and menus of remote/, local/, media/ and promotion/), installed
// once by the application's owner at start-up (tests install their own). A
// missing hook does nothing. Main thread only, as the shell is.
struct ShellLayerHooks : platform::LayerHooks<ShellLayerHooks> {
    // The application delegate's: the service request, prompts, banners,
    // progress screen, app list, open-in menu.
    CAppDelegate::UpperHooks application;
    // The incoming-URL handler's: the URL classifier, the maker's overlay.
    COpenURLHandler::Hooks openURL;
    // The screens the home menu opens.
    CRootViewController::Screens screens;
    // What the navigation controllers' transfer strip needs. Until installed:
    // no bottom offset, the key window's root controller presents, and a tap
    // on the strip only dismisses.
    struct Navigation {
        std::function<float()> bottomOffset;
        std::function<std::shared_ptr<platform::UIViewController>()> frameworkController;
        std::function<std::shared_ptr<platform::UIViewController>()> progressScreen;
    };
    Navigation navigation;
};
