/*
 * Runs a screen's life: it builds the view on first use, keeps the tree of parents and children,
 * presents and dismisses controllers, and sends the appearance calls. Shared pointers run
 * downwards, to the view, the children and the presented controller, while the links back up are
 * plain pointers that have to be cleared by hand. Presenting and dismissing have the same shape:
 * begin the appearance transitions, then end them in a finish step that runs at once or, when
 * animated, through UIViewAnimation.
 */
#include "platform/ui/UIViewController.h"

#include <algorithm>

#include "platform/services/Device.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UILog.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIWindow.h"

namespace platform {

UIViewController::UIViewController() = default;

// Clears the plain pointers that lead back here, each only if it still names this controller, so
// that a child or a view since taken over by another controller keeps its new link.
UIViewController::~UIViewController() {
    for (auto& child : children_) {
        if (child && child->parent_ == this) child->parent_ = nullptr;
    }
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
}

std::shared_ptr<UIView> UIViewController::view() {
    // A call from inside loadView gets whatever view_ holds, possibly null, instead of starting a
    // second load.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // A subclass's loadView may set no view; the base version, called by its qualified name,
        // then supplies one, so view_ is set before viewDidLoad.
        if (!view_) UIViewController::loadView();
        loading_ = false;
        // A controller with a view hears of memory warnings, on screen or not.
        if (std::weak_ptr<UIViewController> weak = weak_from_this(); !weak.expired()) {
            // The block holds the controller weakly, so it does not keep it alive. A controller
            // not yet owned by a shared_ptr, as when view() is called in a constructor, gets no
            // observer.
            NotificationCenter::defaultCenter().addObserver(
                weak, UIApplication::kDidReceiveMemoryWarningNotification, [weak](const Notification&) {
                    if (auto controller = weak.lock()) controller->didReceiveMemoryWarning();
                });
        }
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void UIViewController::loadView() {
    if (nibName_) {
        // What counts is whether the load left view_ set; if not, the plain view below takes its
        // place.
        InterfaceFile::load(*nibName_, InterfaceFileOwner(this));
        if (view_) return;
        UILog::warn("interface file \"" + *nibName_ + "\" gave its owner no view");
    }
    auto& device = Device::currentDevice();
    auto v = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
    v->setBackgroundColor(Color::whiteColor());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(std::move(v));
}

void UIViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    navigationItem()->setTitle(std::move(title));
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

void UIViewController::setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool) {
    std::erase(items, nullptr);
    toolbarItems_ = std::move(items);
    if (auto nav = navigationController()) {
        // The toolbar is refreshed only when this controller is itself the top one, not when it is
        // a child of the top one.
        if (nav->topViewController().get() == this) nav->updateToolbarItems();
    }
}

void UIViewController::setEditing(bool editing, bool) { editing_ = editing; }

std::shared_ptr<UIViewController> UIViewController::parentViewController() const {
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    // Adding an ancestor would close a loop: walks along parent_ would not end, and the shared
    // pointers in children_ would keep the whole ring alive.
    for (auto* p = parent_; p; p = p->parent_) {
        if (p == child.get()) {
            UILog::warn("refused to add a controller as a child of its own descendant");
            return;
        }
    }
    // Leaving the old parent first keeps the child in one children_ list at a time.
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void UIViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's list may hold the last reference; without this one, the erase could destroy the
    // controller while it still has work to do here.
    auto keep = weak_from_this().lock();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const std::shared_ptr<UIViewController>& c) { return c.get() == this; }),
                   siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // The walk starts at the parent, so a navigation controller gets the one around it, not
    // itself.
    for (auto* p = parent_; p; p = p->parent_) {
        if (auto* nav = dynamic_cast<UINavigationController*>(p)) {
            return std::static_pointer_cast<UINavigationController>(nav->weak_from_this().lock());
        }
    }
    return nullptr;
}

struct UIViewController::RotationAttempts {
    int64_t count = 0;
};

uint64_t UIViewController::supportedInterfaceOrientations() const {
    return Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad ? UIInterfaceOrientationMaskAll
                                                                            : UIInterfaceOrientationMaskAllButUpsideDown;
}

void UIViewController::attemptRotationToDeviceOrientation() { ++InstanceOwner::shared<RotationAttempts>()->count; }
int64_t UIViewController::rotationAttemptCount() {
    const auto attempts = InstanceOwner::installed<RotationAttempts>();
    return attempts ? attempts->count : 0;
}

std::string UIViewController::debugName() const {
    if (title_ && !title_->empty()) return "\"" + *title_ + "\"";
    return "view controller";
}

// Decides whether the presenter gets disappear and appear calls around a presentation. Sheets
// cover it except on a pad, and the styles that fall to the default leave it as it is.
bool UIViewController::coversPresenter() const {
    switch (style_) {
        case UIModalPresentationStyle::FullScreen:
        case UIModalPresentationStyle::CurrentContext:
            return true;
        case UIModalPresentationStyle::PageSheet:
        case UIModalPresentationStyle::FormSheet:
            return Device::currentDevice().userInterfaceIdiom() != DeviceIdiom::Pad;
        default:
            return false;
    }
}

Rect UIViewController::frameForPresentation(const UIView& container) const {
    Rect b = container.bounds();
    bool pad = Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad;
    if (pad && (style_ == UIModalPresentationStyle::FormSheet || style_ == UIModalPresentationStyle::Popover)) {
        // In a container of 1024 by 768 at the origin, this gives 540 by 620 at (242, 74). A
        // smaller container caps the size.
        double w = std::min(540.0, b.width()), h = std::min(620.0, b.height());
        return Rect(b.x() + (b.width() - w) / 2.0, b.y() + (b.height() - h) / 2.0, w, h);
    }
    if (pad && style_ == UIModalPresentationStyle::PageSheet) {
        // Centred across but full height: a container 1024 wide gives a width of 768 at x 128.
        double w = std::min(768.0, b.width());
        return Rect(b.x() + (b.width() - w) / 2.0, b.y(), w, b.height());
    }
    return b;
}

// Picks who really presents. The two context styles take the nearest controller, this one
// included, that defines a context; without one, and for the other styles, it is the topmost
// parent.
UIViewController* UIViewController::presentationContext(UIModalPresentationStyle style) {
    if (style == UIModalPresentationStyle::CurrentContext || style == UIModalPresentationStyle::OverCurrentContext) {
        for (auto* p = this; p; p = p->parent_) {
            if (p->definesContext_) return p;
        }
    }
    UIViewController* root = this;
    while (root->parent_) root = root->parent_;
    return root;
}

bool UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    if (!controller) {
        UILog::warn("refused to present an empty controller on " + debugName());
        return false;
    }
    if (controller.get() == this || controller->presenting_ || controller->parent_) {
        UILog::warn("refused to present " + controller->debugName() +
                    ": it is already presented or is the child of another controller");
        return false;
    }
    UIViewController* presenter = presentationContext(controller->style_);
    // A dismissal resets presented_ only in its finish step, so one still running also leads to a
    // refusal here.
    if (presenter->presented_) {
        UILog::warn("Attempt to present " + controller->debugName() + " on " + presenter->debugName() +
                    " which is already presenting " + presenter->presented_->debugName());
        return false;
    }
    auto presenterView = presenter->view();
    UIWindow* window = presenterView->windowPointer();
    if (!window) {
        UILog::warn("Attempt to present " + controller->debugName() + " on " + presenter->debugName() +
                    " whose view is not in the window hierarchy");
        return false;
    }
    auto keepPresenter = presenter->shared_from_this();
    // The links are set before the controller's view is loaded, so its viewDidLoad can already
    // find who presents it.
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    controller->beingPresented_ = true;

    auto view = controller->view();
    bool inContext = controller->style_ == UIModalPresentationStyle::CurrentContext ||
                     controller->style_ == UIModalPresentationStyle::OverCurrentContext;
    UIView* container = inContext ? presenterView.get() : static_cast<UIView*>(window);
    view->setFrame(controller->frameForPresentation(*container));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    bool covers = controller->coversPresenter();

    // Begun before the view enters the container: the state is then Appearing, and
    // rootViewWillMoveToWindow, which acts only on settled states, starts no transition of its
    // own.
    controller->beginAppearanceTransition(true, animated);
    if (covers) presenter->beginAppearanceTransition(false, animated);
    container->addSubview(view);

    // The shared pointers keep both controllers alive until the transition has ended, and covers
    // is stored so that the presenter's did call matches its will call.
    auto finish = [controller, keepPresenter, covers, completion = std::move(completion)] {
        controller->beingPresented_ = false;
        controller->endAppearanceTransition();
        if (covers) keepPresenter->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) UIViewAnimation::runAfter(kTransitionDuration, std::move(finish));
    else finish();
    return true;
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    for (auto* c = this; c; c = c->parent_) {
        if (c->presented_) return c->presented_;
    }
    return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    for (auto* c = this; c; c = c->parent_) {
        if (c->presenting_) return c->presenting_->weak_from_this().lock();
    }
    return nullptr;
}

// Something presented from here or from an ancestor goes first; only if there is none is this
// controller's own presenter asked. With A presenting B and B presenting C, a call on B removes C
// and leaves B, and a call on C removes C too.
void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    for (auto* c = this; c; c = c->parent_) {
        if (c->presented_) {
            c->dismissPresented(animated, std::move(completion));
            return;
        }
    }
    for (auto* c = this; c; c = c->parent_) {
        if (c->presenting_) {
            c->presenting_->dismissPresented(animated, std::move(completion));
            return;
        }
    }
    // Nothing to dismiss: the completion still runs, so that callers waiting
    // on it go on.
    if (completion) completion();
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
    auto top = presented_;
    if (!top) {
        if (completion) completion();
        return;
    }
    if (top->beingDismissed_) {
        // A second request while the first runs asks for nothing more; its
        // completion waits for the running dismissal's end, so that a caller
        // that tidies up after it (a host view to take away) still does.
        if (completion) top->dismissalCompletions_.push_back(std::move(completion));
        return;
    }
    // The presented controller and everything presented above it, by it or
    // by its children, lowest first.
    std::vector<std::shared_ptr<UIViewController>> chain;
    // Declared ahead of its body because it and walkChildren call each other. If this controller
    // presents B and B presents C, chain becomes B, C, and the steps that walk it in reverse treat
    // C first.
    std::function<void(const std::shared_ptr<UIViewController>&)> collect;
    std::function<void(UIViewController*)> walkChildren = [&](UIViewController* v) {
        for (auto& child : v->children_) {
            if (child->presented_) collect(child->presented_);
            walkChildren(child.get());
        }
    };
    collect = [&](const std::shared_ptr<UIViewController>& c) {
        chain.push_back(c);
        walkChildren(c.get());
        if (c->presented_) collect(c->presented_);
    };
    collect(top);
    auto self = shared_from_this();
    // The lowest controller's style alone decides whether this one reappears, whatever the styles
    // above it.
    bool uncover = top->coversPresenter();
    // All are marked before the first will call, so a repeated dismissal made from within such a
    // call is queued and does not start again.
    for (auto& c : chain) c->beingDismissed_ = true;
    // A controller already covered by the one above it is Disappeared, so this does nothing for it
    // and it gets no second round of calls.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
    if (uncover) beginAppearanceTransition(true, animated);

    auto finish = [self, chain, uncover, completion = std::move(completion)] {
        // The steps are separate loops so that all views are gone and all links cut before the
        // first did call.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if ((*it)->view_) (*it)->view_->removeFromSuperview();
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto& c = *it;
            // With presented_ reset here, viewDidDisappear or a completion can present something
            // new on the same presenter. The chain's own reference keeps c alive through the
            // reset.
            if (c->presenting_ && c->presenting_->presented_ == c) c->presenting_->presented_.reset();
            c->presenting_ = nullptr;
            c->beingDismissed_ = false;
            c->beingPresented_ = false;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearanceTransition();
        if (uncover) self->endAppearanceTransition();
        if (completion) completion();
        for (auto& c : chain) {
            // Moved out before running, since a waiting completion may ask for another dismissal
            // and add to the list. These run after the completion of the request that started the
            // dismissal.
            auto waiting = std::move(c->dismissalCompletions_);
            c->dismissalCompletions_.clear();
            for (auto& later : waiting) later();
        }
    };
    if (animated) UIViewAnimation::runAfter(kTransitionDuration, std::move(finish));
    else finish();
}

// Repeats are ignored, but a turn back midway is not: a controller that is Appearing and is told
// to disappear becomes Disappearing, and its viewDidAppear for that round is not sent.
void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    if (isAppearing && (state_ == AppearanceState::Appeared || state_ == AppearanceState::Appearing)) return;
    if (!isAppearing && (state_ == AppearanceState::Disappeared || state_ == AppearanceState::Disappearing)) return;
    auto keep = weak_from_this().lock();
    if (isAppearing) loadViewIfNeeded();
    // Set before the callback, so that the same request made again from viewWillAppear or
    // viewWillDisappear is ignored.
    state_ = isAppearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    stateAnimated_ = animated;
    if (isAppearing) viewWillAppear(animated);
    else viewWillDisappear(animated);
    // A copy, since the callbacks may add or remove children during the walk. A child whose view
    // is not loaded or lies elsewhere is left alone and is not made to load.
    auto children = children_;
    for (auto& child : children) {
        if (child->view_ && view_ && child->view_->isDescendantOfView(view_.get())) {
            child->beginAppearanceTransition(isAppearing, animated);
        }
    }
}

void UIViewController::endAppearanceTransition() {
    auto keep = weak_from_this().lock();
    if (state_ == AppearanceState::Appearing) {
        state_ = AppearanceState::Appeared;
        viewDidAppear(stateAnimated_);
    } else if (state_ == AppearanceState::Disappearing) {
        state_ = AppearanceState::Disappeared;
        viewDidDisappear(stateAnimated_);
    } else {
        return;
    }
    auto children = children_;
    for (auto& child : children) {
        // Only children that are in a transition are ended; a settled one gets no did call.
        if (child->state_ == AppearanceState::Appearing || child->state_ == AppearanceState::Disappearing) {
            child->endAppearanceTransition();
        }
    }
}

// Gives appearance calls to a root view that enters or leaves a window without a transition
// already under way. A hidden window counts as no window. The flag marks the transition as begun
// here, for rootViewDidMoveToWindow to end.
void UIViewController::rootViewWillMoveToWindow(UIWindow* window) {
    bool visible = window && !window->isHidden();
    if (visible && state_ == AppearanceState::Disappeared) {
        autoTransition_ = true;
        beginAppearanceTransition(true, false);
    } else if (!visible && state_ == AppearanceState::Appeared) {
        autoTransition_ = true;
        beginAppearanceTransition(false, false);
    }
}

void UIViewController::rootViewDidMoveToWindow() {
    // A transition begun by a container or a presentation is left for its starter to end; ending
    // it here would send the did call too early.
    if (!autoTransition_) return;
    autoTransition_ = false;
    endAppearanceTransition();
}

}  // namespace platform
