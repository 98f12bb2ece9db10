#include "platform/ui/UIPrintInteractionController.h"

namespace platform {

namespace {
std::shared_ptr<UIPrintInteractionController>& shared() {
    static std::shared_ptr<UIPrintInteractionController> sheet;
    return sheet;
}
}  // namespace

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::sharedPrintController() {
    return shared();
}

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::present() {
    if (!shared()) shared() = std::make_shared<UIPrintInteractionController>();
    shared()->presented_ = true;
    return shared();
}

void UIPrintInteractionController::dismissAnimated(bool) {
    presented_ = false;
    if (shared().get() == this) shared().reset();
}

void UIPrintInteractionController::reset() { shared().reset(); }

}  // namespace platform
