#include "platform/ui/ScreenDescriber.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/ui/DialogView.h"
#include "platform/ui/ScreenCover.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace platform {

namespace {
bool screenDescriberShown(const UIView& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// Whether `top` hides whatever lies whole inside its frame: shown, not
// empty, and opaque or a screen presented over its presenter.
bool canCover(const UIView& top, const Rect& frame) {
    if (!screenDescriberShown(top) || frame.isEmpty()) return false;
    const UIViewController* c = top.viewControllerPointer();
    if (c && c->viewIfLoaded().get() == &top && c->presentingViewController() && c->coversPresenter()) return true;
    return top.backgroundColor().alpha >= 1.0 && top.alpha() >= 1.0;
}

// The shown children of a view in screen order, less each one that a later
// sibling covers whole. Only a sibling with a larger area, or with the very
// same frame, can hold a child's frame: a child is compared with those
// alone, so a long list of rows of one size costs one look-up per row
// instead of a comparison with every later row.
std::vector<const UIView*> orderedVisibleChildren(const UIView& view) {
    struct Kid {
        const UIView* view;
        Rect frame;
        double area;
    };
    std::vector<Kid> kids;
    for (auto& sub : view.subviews()) {
        if (!screenDescriberShown(*sub)) continue;
        const Rect frame = sub->frame();
        kids.push_back({sub.get(), frame, frame.size.width * frame.size.height});
    }
    using FrameKey = std::array<double, 4>;
    auto keyOf = [](const Rect& r) { return FrameKey{r.origin.x, r.origin.y, r.size.width, r.size.height}; };
    std::vector<size_t> coversByArea;   // the kids that can cover, largest first
    std::map<FrameKey, size_t> lastCoverWithFrame;  // the latest of them per frame
    for (size_t i = 0; i < kids.size(); ++i) {
        if (!canCover(*kids[i].view, kids[i].frame)) continue;
        coversByArea.push_back(i);
        lastCoverWithFrame[keyOf(kids[i].frame)] = i;
    }
    std::stable_sort(coversByArea.begin(), coversByArea.end(),
                     [&](size_t a, size_t b) { return kids[a].area > kids[b].area; });
    std::vector<const Kid*> kept;
    for (size_t i = 0; i < kids.size(); ++i) {
        const Kid& under = kids[i];
        const auto same = lastCoverWithFrame.find(keyOf(under.frame));
        bool hidden = same != lastCoverWithFrame.end() && same->second > i;
        for (size_t k = 0; k < coversByArea.size() && !hidden; ++k) {
            const Kid& top = kids[coversByArea[k]];
            if (!(top.area > under.area)) break;
            hidden = coversByArea[k] > i && top.frame.containsRect(under.frame);
        }
        if (!hidden) kept.push_back(&under);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kid* a, const Kid* b) {
        if (a->frame.y() != b->frame.y()) return a->frame.y() < b->frame.y();
        return a->frame.x() < b->frame.x();
    });
    std::vector<const UIView*> ordered;
    ordered.reserve(kept.size());
    for (const Kid* k : kept) ordered.push_back(k->view);
    return ordered;
}

void collectLabels(const UIView& view, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && !label->text().empty()) out.push_back(label->text());
    if (dynamic_cast<const UIControl*>(&view)) return;
    for (const UIView* c : orderedVisibleChildren(view)) collectLabels(*c, out);
}

void collectControls(const UIView& view, ScreenDescription& description, const UIView* except) {
    for (const UIView* c : orderedVisibleChildren(view)) {
        if (c == except) continue;
        if (dynamic_cast<const UIControl*>(c)) {
            c->describeSelf(description);
        } else {
            collectControls(*c, description, except);
        }
    }
}
}  // namespace

namespace {
// What the presented screens cover in the window being described: left out,
// as a finger cannot reach it. Set only while describeWindow runs.
const ScreenCover* describedCover = nullptr;
}  // namespace

void ScreenDescriber::describeTree(const UIView& view, ScreenDescription& description) {
    if (!screenDescriberShown(view)) return;
    if (describedCover && describedCover->covers(view)) return;
    view.describeSelf(description);
    if (!view.describesSubviews()) return;
    for (const UIView* c : orderedVisibleChildren(view)) {
        if (view.describesSubview(*c)) describeTree(*c, description);
    }
    view.describeAfterSubviews(description);
}

ScreenDescription ScreenDescriber::describeWindow(const std::shared_ptr<UIWindow>& window) {
    ScreenDescription description;
    if (window) {
        window->layoutIfNeeded();
        const ScreenCover cover(*window);
        const ScreenCover* outer = describedCover;
        describedCover = cover.empty() ? nullptr : &cover;
        describeTree(*window, description);
        describedCover = outer;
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

void ScreenDescriber::describeControlsIn(const UIView& view, ScreenDescription& description, const UIView* except) {
    collectControls(view, description, except);
}

}  // namespace platform
