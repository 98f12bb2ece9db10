#pragma once
#include <memory>

#include "platform/ui/UIViewController.h"

// What a screen asks of the full-screen advertisement policy at an occasion
// the review prompt declined: it counts the occasion and answers whether an
// advertisement was asked for over the presenting controller.
class CInterstitialPrompt {
public:
    virtual ~CInterstitialPrompt() = default;
    virtual bool askForFulliAD(const std::shared_ptr<platform::UIViewController>& controller) = 0;
};
