/*
 * Keeps one print sheet in a slot held through InstanceOwner and tracks whether it is presented.
 * Presenting records the completion and, for the popover form, the rectangle; dismissing empties
 * the slot and reports the job as not completed. No sheet is drawn here.
 */
#include "platform/ui/UIPrintInteractionController.h"

#include "platform/services/InstanceOwner.h"

namespace platform {

struct UIPrintInteractionController::PrintSheetHolder {
    std::shared_ptr<UIPrintInteractionController> sheet;
};

namespace {
// Returns a reference to the slot itself, so callers can fill or empty it.
std::shared_ptr<UIPrintInteractionController>& shared() {
    return InstanceOwner::shared<UIPrintInteractionController::PrintSheetHolder>()->sheet;
}
}  // namespace

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::sharedPrintController() {
    // Uses installed() and allows for a null holder, so asking for the sheet does not create one.
    auto holder = InstanceOwner::installed<UIPrintInteractionController::PrintSheetHolder>();
    return holder ? holder->sheet : nullptr;
}

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::makeShared() {
    if (!shared()) shared() = std::make_shared<UIPrintInteractionController>();
    return shared();
}

std::shared_ptr<UIPrintInteractionController> UIPrintInteractionController::present() {
    auto sheet = makeShared();
    sheet->presented_ = true;
    return sheet;
}

void UIPrintInteractionController::presentAnimatedCompletionHandler(bool, Completion completion) {
    presented_ = true;
    // Drops the rectangle of an earlier popover, since its absence is what marks the whole-screen
    // form.
    presentedFromRect_.reset();
    completion_ = std::move(completion);
}

void UIPrintInteractionController::presentFromRectInViewAnimatedCompletionHandler(const Rect& rect,
                                                                                const std::shared_ptr<UIView>&, bool,
                                                                                Completion completion) {
    presented_ = true;
    presentedFromRect_ = rect;
    completion_ = std::move(completion);
}

void UIPrintInteractionController::dismissAnimated(bool) {
    const bool wasPresented = presented_;
    presented_ = false;
    // The slot may hold the last reference to this sheet; keep holds it through the completion
    // call. A sheet that is not the shared one leaves the slot alone.
    auto keep = shared().get() == this ? shared() : nullptr;
    if (keep) shared().reset();
    // A sheet closed without printing.
    if (auto completion = std::move(completion_); completion && wasPresented) completion(*this, false);
}

}  // namespace platform
