/*
 * Describes the text view as Label elements, one for each line that TextPreview picks from its
 * text.
 */
#include "platform/ui/UITextView.h"

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextPreview.h"

namespace platform {

void UITextView::describeSelf(ScreenDescription& description) const {
    for (auto& line : TextPreview::firstLines(text_)) {
        description.add(screenElement(ScreenElementKind::Label, std::move(line)));
    }
}

}  // namespace platform
