#include "platform/ui/ScreenDescriber.h"

#include <algorithm>

#include "platform/ui/DialogView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace platform {

namespace {
bool screenDescriberShown(const UIView& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Whether `top`, a later sibling, hides `under` completely.
bool covers(const UIView& top, const UIView& under) {
    if (!screenDescriberShown(top) || top.frame().isEmpty() || !top.frame().containsRect(under.frame())) return false;
    const UIViewController* c = top.viewControllerPointer();
    if (c && c->viewIfLoaded().get() == &top && c->presentingViewController() && c->coversPresenter()) return true;
    return top.backgroundColor().alpha >= 1.0 && top.alpha() >= 1.0;
}

std::vector<const UIView*> orderedVisibleChildren(const UIView& view) {
    std::vector<const UIView*> kids;
    for (auto& sub : view.subviews()) {
        if (screenDescriberShown(*sub)) kids.push_back(sub.get());
    }
    std::vector<const UIView*> kept;
    for (size_t i = 0; i < kids.size(); ++i) {
        bool hidden = false;
        for (size_t j = i + 1; j < kids.size() && !hidden; ++j) hidden = covers(*kids[j], *kids[i]);
        if (!hidden) kept.push_back(kids[i]);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const UIView* a, const UIView* b) {
        if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
        return a->frame().x() < b->frame().x();
    });
    return kept;
}

void collectLabels(const UIView& view, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && !label->text().empty()) out.push_back(label->text());
    if (dynamic_cast<const UIControl*>(&view)) return;
    for (const UIView* c : orderedVisibleChildren(view)) collectLabels(*c, out);
}

void collectControls(const UIView& view, ScreenDescription& description) {
    for (const UIView* c : orderedVisibleChildren(view)) {
        if (dynamic_cast<const UIControl*>(c)) {
            c->describeSelf(description);
        } else {
            collectControls(*c, description);
        }
    }
}
}  // namespace

void ScreenDescriber::describeTree(const UIView& view, ScreenDescription& description) {
    if (!screenDescriberShown(view)) return;
    view.describeSelf(description);
    if (!view.describesSubviews()) return;
    for (const UIView* c : orderedVisibleChildren(view)) describeTree(*c, description);
}

ScreenDescription ScreenDescriber::describeWindow(const std::shared_ptr<UIWindow>& window) {
    ScreenDescription description;
    if (window) {
        window->layoutIfNeeded();
        describeTree(*window, description);
    }
    if (auto dialog = DialogView::topDialog()) dialog->describeSelf(description);
    return description;
}

ScreenDescription ScreenDescriber::describeView(const std::shared_ptr<UIView>& view) {
    ScreenDescription description;
    if (view) {
        view->layoutIfNeeded();
        describeTree(*view, description);
    }
    return description;
}

void ScreenDescriber::describeBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item,
                                            ScreenDescription& description) {
    if (!item || item->isSpace()) return;
    if (auto custom = item->customView()) {
        describeTree(*custom, description);
        return;
    }
    std::string text = item->displayText();
    if (text.empty()) return;
    ScreenElement e;
    e.kind = ScreenElementKind::BarButton;
    e.text = text;
    if (!item->isEnabled()) e.states.push_back("disabled");
    std::weak_ptr<UIBarButtonItem> weak = item;
    e.activate = [weak] {
        auto i = weak.lock();
        return i && i->perform();
    };
    description.add(std::move(e));
}

std::string ScreenDescriber::joinedLabelTexts(const UIView& view, const std::string& separator) {
    std::vector<std::string> texts;
    collectLabels(view, texts);
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += separator;
        out += texts[i];
    }
    return out;
}

void ScreenDescriber::describeControlsIn(const UIView& view, ScreenDescription& description) {
    collectControls(view, description);
}

}  // namespace platform
