#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIInterfaceOrientation.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIView.h"

namespace platform {

class UINavigationController;
class UIWindow;

enum class UIModalPresentationStyle : int64_t {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};

// A screen: it owns a root view (made on first use: loadView, then
// viewDidLoad) and receives the life-cycle calls as its view comes on screen
// and goes, as containers show and hide it, and around layout passes.
//
// The platform's rules are kept so that faults surface:
//  - a controller presents at most one controller at a time; a second
//    presentation (also while a dismissal is still running) is refused and
//    logged, and its completion does not run;
//  - presenting needs a presenter whose view is in a window;
//  - dismissing at a presenter removes the whole chain presented above it;
//    dismissing at a presented controller (or a child of one) asks its
//    presenter.
// Animated transitions (push, pop, present, dismiss, popovers) finish on the
// next turn of the main run loop: after the call that started them has
// returned, in the order they were started, with the same will/did
// appearance calls; nothing waits for a slide to play. Transitions without
// animation finish at once.
class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    static constexpr double kTransitionDuration = 0.0;
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The root view, loaded on first use.
    std::shared_ptr<UIView> view();
    std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    void setView(std::shared_ptr<UIView> view);

    // The interface file the view is built from (the owner's outlets and
    // actions wired by its builder); without one, loadView makes a plain
    // full-screen view.
    const std::optional<std::string>& nibName() const { return nibName_; }
    void setNibName(std::optional<std::string> name) { nibName_ = std::move(name); }

    // Life cycle, for subclasses.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The system runs short of memory (UIApplication's memory-warning
    // notification, which the controller hears from the loading of its view).
    virtual void didReceiveMemoryWarning() {}

    // Title and bar items. Setting the title sets the navigation item's.
    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    std::shared_ptr<UINavigationItem> navigationItem();
    const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // Containment. addChildViewController calls the child's
    // willMoveToParentViewController; removeFromParentViewController calls its
    // didMoveToParentViewController(nullptr). The container places the child's
    // view and calls the other two itself, as on the platform.
    std::shared_ptr<UIViewController> parentViewController() const;
    UIViewController* parentPointer() const { return parent_; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
    // The nearest navigation controller among this controller and its parents.
    std::shared_ptr<UINavigationController> navigationController() const;

    // Presentation. Answers whether the presentation was accepted.
    bool presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // What this controller (or, for a child, its nearest ancestor that does)
    // presents.
    std::shared_ptr<UIViewController> presentedViewController() const;
    // Who presented this controller (or the nearest ancestor that was).
    std::shared_ptr<UIViewController> presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    UIModalPresentationStyle modalPresentationStyle() const { return style_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { style_ = style; }
    bool definesPresentationContext() const { return definesContext_; }
    void setDefinesPresentationContext(bool defines) { definesContext_ = defines; }
    // Whether this controller, presented, hides its presenter (full screen and
    // current context styles).
    bool coversPresenter() const;

    // Appearance. Containers call these around showing and hiding a child;
    // calls that do not change the state are ignored. They are forwarded to
    // the children whose views lie inside this controller's view.
    AppearanceState appearanceState() const { return state_; }
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Rotation: whether the screen turns with the device, the orientations it
    // supports (pad: all four, phone: all but upside down) and the older
    // per-orientation question (within the supported mask).
    virtual bool shouldAutorotate() const { return true; }
    virtual uint64_t supportedInterfaceOrientations() const;
    virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
        return (supportedInterfaceOrientations() & maskOfOrientation(orientation)) != 0;
    }
    // Status-bar style this screen asks for (0 default, 1 light content).
    virtual int64_t preferredStatusBarStyle() const { return 0; }
    // Asks the system to turn the interface to the device's orientation.
    static void attemptRotationToDeviceOrientation();
    static int64_t rotationAttemptCount();
    // The count of those requests, held by the current owner.
    struct RotationAttempts;

    // A short name for logs: the title, else "view controller".
    virtual std::string debugName() const;

private:
    friend class UIView;
    friend class UIWindow;
    void rootViewWillMoveToWindow(UIWindow* window);
    void rootViewDidMoveToWindow();
    UIViewController* presentationContext(UIModalPresentationStyle style);
    void dismissPresented(bool animated, std::function<void()> completion);
    Rect frameForPresentation(const UIView& container) const;

    std::shared_ptr<UIView> view_;
    std::optional<std::string> nibName_;
    bool loading_ = false;
    std::optional<std::string> title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems_;
    bool editing_ = false;
    UIViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    UIViewController* presenting_ = nullptr;
    UIModalPresentationStyle style_ = UIModalPresentationStyle::FullScreen;
    bool definesContext_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // Completions of dismissals asked for while this one's ran.
    std::vector<std::function<void()>> dismissalCompletions_;
    AppearanceState state_ = AppearanceState::Disappeared;
    bool stateAnimated_ = false;
    bool autoTransition_ = false;
};

}  // namespace platform
