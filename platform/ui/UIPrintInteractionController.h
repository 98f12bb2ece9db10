#pragma once
#include <memory>

namespace platform {

// The shared print sheet. There is a shared one only while a sheet was asked
// for (present); dismissing closes it and lets it go.
class UIPrintInteractionController {
public:
    // The sheet on screen, or nothing.
    static std::shared_ptr<UIPrintInteractionController> sharedPrintController();
    // Puts up the shared sheet (made when there is none) and answers it.
    static std::shared_ptr<UIPrintInteractionController> present();
    void dismissAnimated(bool animated);
    bool isPresented() const { return presented_; }
    // No sheet (tests).
    static void reset();

private:
    bool presented_ = false;
};

}  // namespace platform
