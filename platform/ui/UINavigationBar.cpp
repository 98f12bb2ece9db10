/*
 * Works out from the item stack what the bar shows, and lists it for the screen description in the
 * order back button, left items, title, right items. The last item supplies the content and the
 * one before it the back title. Pressing back runs the stored action and leaves the items to
 * whoever set it.
 */
#include "platform/ui/UINavigationBar.h"

#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

// With items A, B and C this is B; a single item has nothing to go back to.
std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    return items_.size() >= 2 ? items_[items_.size() - 2] : nullptr;
}

bool UINavigationBar::showsBackButton() const {
    auto top = topItem();
    if (!top || !backItem() || top->hidesBackButton()) return false;
    return top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton();
}

std::string UINavigationBar::backButtonTitle() const {
    auto back = backItem();
    if (!back) return {};
    if (auto item = back->backBarButtonItem()) return item->title();
    // The fallback applies when no title is set; a title set to an empty string stays empty.
    return back->title().value_or("Back");
}

bool UINavigationBar::pressBack() {
    if (!showsBackButton() || !backAction_) return false;
    // The action may release the bar or replace backAction_, so both the bar and a copy of the
    // action are held while it runs.
    auto keep = shared_from_this();
    auto action = backAction_;
    action();
    return true;
}

void UINavigationBar::describeSelf(ScreenDescription& description) const {
    auto top = topItem();
    if (!top) return;
    if (showsBackButton()) {
        ScreenElement e;
        e.kind = ScreenElementKind::Back;
        e.text = backButtonTitle();
        std::weak_ptr<UINavigationBar> weak =
            std::static_pointer_cast<UINavigationBar>(std::const_pointer_cast<UIView>(shared_from_this()));
        // The element can outlive the bar, so it holds a weak reference and answers false once the
        // bar is gone.
        e.activate = [weak] {
            auto bar = weak.lock();
            return bar && bar->pressBack();
        };
        description.add(std::move(e));
    }
    for (auto& item : top->leftBarButtonItems()) ScreenDescriber::describeBarButtonItem(item, description);
    // A title view takes the place of the title text, even when both are set.
    if (top->titleView()) {
        ScreenDescriber::describeTree(*top->titleView(), description);
    } else if (top->title() && !top->title()->empty()) {
        ScreenElement e;
        e.kind = ScreenElementKind::Title;
        e.text = *top->title();
        description.add(std::move(e));
    }
    for (auto& item : top->rightBarButtonItems()) ScreenDescriber::describeBarButtonItem(item, description);
}

}  // namespace platform
