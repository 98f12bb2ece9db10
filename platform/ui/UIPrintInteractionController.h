#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/Geometry.h"

namespace platform {

class UIView;

// What a print job is: its kind of output, its name and the page orientation.
struct UIPrintInfo {
    enum class OutputType { General, Photo, Grayscale, PhotoGrayscale };
    enum class Orientation { Portrait, Landscape };
    OutputType outputType = OutputType::General;
    std::string jobName;
    Orientation orientation = Orientation::Portrait;
};

// The shared print sheet. There is a shared one from the moment a screen
// asks for it (makeShared or present) until it is dismissed, which closes it
// and lets it go; it keeps its job and item until then.
class UIPrintInteractionController {
public:
    // The sheet on screen, held by the current owner.
    struct PrintSheetHolder;
    // The shared one, or nothing.
    static std::shared_ptr<UIPrintInteractionController> sharedPrintController();
    // The shared one, made when there is none.
    static std::shared_ptr<UIPrintInteractionController> makeShared();
    // Puts up the shared sheet (made when there is none) and answers it.
    static std::shared_ptr<UIPrintInteractionController> present();
    void dismissAnimated(bool animated);
    bool isPresented() const { return presented_; }

    const std::optional<UIPrintInfo>& printInfo() const { return printInfo_; }
    void setPrintInfo(UIPrintInfo info) { printInfo_ = std::move(info); }
    // The file to print (its path).
    const std::optional<std::string>& printingItem() const { return printingItem_; }
    void setPrintingItem(std::string path) { printingItem_ = std::move(path); }

    using Completion = std::function<void(UIPrintInteractionController&, bool completed)>;
    // The phone's sheet over the whole screen.
    void presentAnimatedCompletionHandler(bool animated, Completion completion);
    // The pad's popover pointing at the rectangle of the view.
    void presentFromRectInViewAnimatedCompletionHandler(const Rect& rect, const std::shared_ptr<UIView>& view,
                                                        bool animated, Completion completion);
    // Where the pad's popover points; absent for the phone's sheet.
    const std::optional<Rect>& presentedFromRect() const { return presentedFromRect_; }

private:
    bool presented_ = false;
    std::optional<UIPrintInfo> printInfo_;
    std::optional<std::string> printingItem_;
    std::optional<Rect> presentedFromRect_;
    Completion completion_;
};

}  // namespace platform
