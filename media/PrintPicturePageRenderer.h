#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/UIPrintPageRenderer.h"

namespace platform {
class UIImage;
}

// Prints one picture on one page: fitted whole within the printable area of
// a sheet with margins, filling and cut on a borderless sheet, centred on the
// paper either way. No screen of the application creates it.
class PrintPicturePageRenderer : public platform::UIPrintPageRenderer {
public:
    std::shared_ptr<platform::UIImage> imageToPrint() const { return imageToPrint_.load(); }
    void setImageToPrint(std::shared_ptr<platform::UIImage> image) { imageToPrint_.store(std::move(image)); }

    int64_t numberOfPages() const override { return 1; }
    void drawPageAtIndexInRect(int64_t index, const platform::Rect& rect) override;

private:
    std::atomic<std::shared_ptr<platform::UIImage>> imageToPrint_;
};
