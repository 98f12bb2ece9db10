#include "platform/ui/UITextView.h"

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/TextPreview.h"

namespace platform {

void UITextView::describeSelf(ScreenDescription& description) const {
    for (auto& line : TextPreview::firstLines(text_)) {
        ScreenElement e;
        e.kind = ScreenElementKind::Label;
        e.text = std::move(line);
        e.view = std::const_pointer_cast<UIView>(shared_from_this());
        description.add(std::move(e));
    }
}

}  // namespace platform
