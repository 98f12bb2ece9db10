/*
 * Exercises a navigation controller's stack: pushing, popping and replacing screens, and what its
 * bars show for the top one. Recording controllers write their life cycle calls into one shared
 * log, which the tests clear before the step they look at and then compare as an ordered list. The
 * bars are checked through the text description of the window, so those tests have to show the
 * controller in a window first. Animated changes are run to their end with finishAnimations before
 * the results are compared.
 */
#include "platform/ui/UINavigationController.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"

using namespace platform;
using quilltest::appearanceCalls;
using quilltest::RecordingController;
using Strings = std::vector<std::string>;

class UINavigationControllerTest : public quilltest::UITest {
protected:
    // Members are initialised in the order they are declared, and make() hands this log to the
    // controller it builds. The log therefore has to stay above root, and root above nav.
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, log);
    }
    // Reads the window member, which is null until a test assigns it from showInWindow.
    std::string screen() { return ScreenDescriber::describeWindow(window).text(); }

    std::shared_ptr<RecordingController> root = make("Root");
    std::shared_ptr<UINavigationController> nav = std::make_shared<UINavigationController>(root);
    std::shared_ptr<UIWindow> window;
};

TEST_F(UINavigationControllerTest, PushAndPopCallTheLifeCycleInOrder) {
    window = showInWindow(nav);
    auto second = make("Second");
    // Showing the root has already logged its own calls; they are dropped so that the list below
    // holds those of the push alone.
    log->clear();
    nav->pushViewController(second, true);
    EXPECT_EQ(nav->topViewController(), second);
    finishAnimations();
    // The pushed view is loaded by the push, after the controller learns of its parent and before
    // any appearance call. The leaving screen is told first in both the will and the did pair, and
    // didMoveToParent closes the sequence.
    EXPECT_EQ(*log, (Strings{"Second.willMoveToParent", "Second.viewDidLoad", "Root.viewWillDisappear",
                             "Second.viewWillAppear", "Root.viewDidDisappear", "Second.viewDidAppear",
                             "Second.didMoveToParent"}));

    log->clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), second);
    finishAnimations();
    EXPECT_EQ(*log, (Strings{"Second.willMoveToNoParent", "Second.viewWillDisappear", "Root.viewWillAppear",
                             "Second.viewDidDisappear", "Root.viewDidAppear", "Second.didMoveToNoParent"}));
    EXPECT_EQ(second->parentViewController(), nullptr);
    // The popped controller keeps its loaded view, but the view has left the hierarchy.
    EXPECT_EQ(second->viewIfLoaded()->superview(), nullptr);
}

TEST_F(UINavigationControllerTest, PopToRootSkipsTheMiddleScreensAppearance) {
    window = showInWindow(nav);
    auto a = make("A"), b = make("B");
    nav->pushViewController(a, false);
    nav->pushViewController(b, false);
    log->clear();
    auto popped = nav->popToRootViewControllerAnimated(false);
    // The popped controllers come back in stack order, lowest first. A is among them, yet it gets
    // no appearance calls, because B covered it and it was not on screen.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<UIViewController>>{a, b}));
    EXPECT_EQ(appearanceCalls(*log),
              (Strings{"B.viewWillDisappear", "Root.viewWillAppear", "B.viewDidDisappear", "Root.viewDidAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root is never popped";
}

TEST_F(UINavigationControllerTest, PushingAControllerTwiceIsRefused) {
    auto a = make("A");
    nav->pushViewController(a, false);
    nav->pushViewController(a, false);
    nav->pushViewController(root, false);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Root and A stay on the stack once each, and each of the two refused pushes leaves one
    // warning.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(UINavigationControllerTest, PushWhileOffScreenSendsNoAppearanceCalls) {
    nav->pushViewController(make("A"), false);
    EXPECT_TRUE(appearanceCalls(*log).empty());
    window = showInWindow(nav);
    // The log is not cleared here, so it shows two things at once: the push off screen sent
    // nothing, and on showing the window the covered root is passed over in favour of A.
    EXPECT_EQ(appearanceCalls(*log), (Strings{"A.viewWillAppear", "A.viewDidAppear"}));
}

TEST_F(UINavigationControllerTest, BarShowsTitleBackButtonAndItemsOfTheTopScreen) {
    window = showInWindow(nav);
    auto detail = make("Detail");
    int edits = 0;
    detail->navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::itemWithTitle("Edit", UIBarButtonItemStyle::Plain, [&](UIBarButtonItem&) { ++edits; }));
    nav->pushViewController(detail, false);
    EXPECT_EQ(screen(), "back: Root\ntitle: Detail\nbar button: Edit\n");

    // The screen below decides the back button's title.
    root->navigationItem()->setBackBarButtonItem(UIBarButtonItem::itemWithTitle("", UIBarButtonItemStyle::Plain));
    EXPECT_EQ(screen(), "back\ntitle: Detail\nbar button: Edit\n");
    // Left items take the back button's place unless they supplement it.
    detail->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithTitle("All", UIBarButtonItemStyle::Plain));
    // The items change while Detail is already on top, so the bar has to pick up later changes and
    // not just what was set at the time of the push.
    EXPECT_EQ(screen(), "bar button: All\ntitle: Detail\nbar button: Edit\n");

    EXPECT_TRUE(nav->navigationBar()->items().back()->rightBarButtonItem()->perform());
    EXPECT_EQ(edits, 1);
}

TEST_F(UINavigationControllerTest, BackButtonPopsTheTopScreen) {
    window = showInWindow(nav);
    nav->pushViewController(make("Detail"), false);
    // The press starts the same kind of animated pop as code would, so the top is checked after
    // the animation has ended.
    EXPECT_TRUE(nav->navigationBar()->pressBack());
    finishAnimations();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(nav->navigationBar()->pressBack()) << "no back button on the root";
}

TEST_F(UINavigationControllerTest, ToolbarShowsTheTopScreensItemsOnlyWhenShown) {
    window = showInWindow(nav);
    root->setToolbarItems({UIBarButtonItem::itemWithTitle("Upload", UIBarButtonItemStyle::Plain),
                           UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItem::FlexibleSpace)});
    EXPECT_EQ(screen().find("Upload"), std::string::npos);
    nav->setToolbarHidden(false);
    EXPECT_NE(screen().find("bar button: Upload"), std::string::npos);
    EXPECT_EQ(nav->contentFrame().height(), window->bounds().height() - 88);
    nav->pushViewController(make("Next"), false);
    // The toolbar has not been hidden again; Upload goes because the items belong to the root and
    // the new top screen has none.
    EXPECT_EQ(screen().find("Upload"), std::string::npos);
}

TEST_F(UINavigationControllerTest, SetViewControllersReplacesTheStack) {
    window = showInWindow(nav);
    auto a = make("A"), b = make("B");
    nav->setViewControllers({a, b}, false);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(root->parentViewController(), nullptr);
    EXPECT_EQ(a->parentViewController(), nav);
    EXPECT_EQ(b->appearanceState(), UIViewController::AppearanceState::Appeared);
    // The root is not in the new list, so it loses its parent and goes through disappearance,
    // while B, the last in the list, is the one that appears.
    EXPECT_EQ(root->appearanceState(), UIViewController::AppearanceState::Disappeared);
}
