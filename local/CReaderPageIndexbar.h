#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/UIView.h"

namespace platform {
class PdfDocument;
class Timer;
class UILabel;
}  // namespace platform

// The PDF reader's page index bar: a small dark bar near the bottom edge
// showing "N of M" while the user moves through the pages, hidden again three
// seconds after the last movement (0.25-second fades).
class CReaderPageIndexbar : public platform::UIView {
public:
    static constexpr double kFadeDuration = 0.25;

    CReaderPageIndexbar(const platform::Rect& frame, std::shared_ptr<platform::PdfDocument> document);
    explicit CReaderPageIndexbar(const platform::Rect& frame) : CReaderPageIndexbar(frame, nullptr) {}
    ~CReaderPageIndexbar() override;

    // Writes the document's current page.
    void updatePageIndexbar();
    // "%d of %d" from the default string table, unless the page is the one
    // written last.
    void updatePageNumberText(int64_t page);
    void showPageIndexbar();
    void hidePageIndexbar();
    // Hides the bar after that many seconds (a pending hide is replaced).
    void hiddenAfter(double seconds);

    std::shared_ptr<platform::UILabel> pageNumberLabel() const { return pageNumberLabel_; }
    bool hasPendingHide() const;

private:
    void cancelHide();

    std::shared_ptr<platform::PdfDocument> document_;
    std::shared_ptr<platform::UILabel> pageNumberLabel_;
    std::shared_ptr<platform::Timer> hiddenTimer_;
    uint64_t fade_ = 0;
};
