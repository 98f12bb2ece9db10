/*
 * Checks when view controllers load, appear, present, dismiss and hold children, by comparing the
 * calls they receive with an expected sequence. The recording controllers of a test write into one
 * shared log, so the calls of two controllers can be compared in order; a test clears it after its
 * set-up to judge a single step. A presenting root goes into a window first, because a controller
 * outside a window is refused. Animated transitions stay open until the main loop is turned, so a
 * test can look at the state in between.
 */
#include "platform/ui/UIViewController.h"

#include <gtest/gtest.h>

#include <functional>

#include "UITestSupport.h"
#include "platform/ui/UINavigationController.h"

using namespace platform;
using quilltest::appearanceCalls;
using quilltest::RecordingController;
using Strings = std::vector<std::string>;

class UIViewControllerTest : public quilltest::UITest {
protected:
    std::shared_ptr<Strings> log = std::make_shared<Strings>();
    // The name is both the prefix of the log entries and the controller's title, which is how the
    // tests recognise a controller in a warning or through presentedViewController().
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, log);
    }
};

TEST_F(UIViewControllerTest, ViewLoadsOnceOnFirstUseAndAppearsWithItsWindow) {
    auto root = make("Root");
    EXPECT_FALSE(root->isViewLoaded());
    auto window = showInWindow(root);
    // The window has already loaded the view. Asking once more would show a second viewDidLoad in
    // the log below if loading were repeated.
    root->view();
    EXPECT_EQ(*log, (Strings{"Root.viewDidLoad", "Root.viewWillAppear", "Root.viewDidAppear"}));
    EXPECT_EQ(root->appearanceState(), UIViewController::AppearanceState::Appeared);
    window->setHidden(true);
    EXPECT_EQ(log->back(), "Root.viewDidDisappear");
}

TEST_F(UIViewControllerTest, PresentAndDismissCallTheLifeCycleInOrder) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto sheet = make("Sheet");
    log->clear();
    bool presented = false, dismissed = false;
    ASSERT_TRUE(root->presentViewController(sheet, true, [&] { presented = true; }));
    EXPECT_FALSE(presented) << "an animated presentation completes on the run loop";
    EXPECT_TRUE(sheet->isBeingPresented());
    finishAnimations();
    EXPECT_TRUE(presented);
    // Both sides hear of the start before either hears of the end, and the sheet comes first in
    // each pair. In the dismissal below it is first again, this time as the one that leaves.
    EXPECT_EQ(*log, (Strings{"Sheet.viewDidLoad", "Sheet.viewWillAppear", "Root.viewWillDisappear",
                             "Sheet.viewDidAppear", "Root.viewDidDisappear"}));
    EXPECT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(sheet->presentingViewController(), root);

    log->clear();
    // Without animation the whole dismissal, completion included, happens inside the call, so the
    // loop is not turned before the checks.
    sheet->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*log, (Strings{"Sheet.viewWillDisappear", "Root.viewWillAppear", "Sheet.viewDidDisappear",
                             "Root.viewDidAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->viewIfLoaded()->superview(), nullptr);
}

// An animated transition plays no slide: it finishes on the loop's next turn
// (after the call that started it has returned), with the clock standing
// still, so that nothing on screen waits for it.
TEST_F(UIViewControllerTest, AnimatedTransitionsFinishOnTheNextTurnWithoutTime) {
    auto root = make("Root");
    auto nav = std::make_shared<UINavigationController>(root);
    auto window = showInWindow(nav);
    auto second = make("Second"), sheet = make("Sheet");
    auto& loop = RunLoop::main();
    const double start = loop.now();
    bool presented = false, dismissed = false;
    struct Step {
        const char* what;
        std::function<void()> start;
        std::function<bool()> finished;
        Strings calls;
    };
    // The steps run in this order on the same controllers, and each needs the state left by the
    // one before: Second is pushed over Root, Sheet covers Second, then both are taken away again.
    // The expected calls name Second and not the navigation controller, which writes no log. Only
    // the presentation tells the incoming controller first; push, dismiss and pop begin with the
    // one that leaves.
    const Step steps[] = {
        {"push", [&] { nav->pushViewController(second, true); },
         [&] { return second->appearanceState() == UIViewController::AppearanceState::Appeared; },
         {"Root.viewWillDisappear", "Second.viewWillAppear", "Root.viewDidDisappear", "Second.viewDidAppear"}},
        {"present", [&] { nav->presentViewController(sheet, true, [&] { presented = true; }); },
         [&] { return presented; },
         {"Sheet.viewWillAppear", "Second.viewWillDisappear", "Sheet.viewDidAppear", "Second.viewDidDisappear"}},
        {"dismiss", [&] { sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; }); },
         [&] { return dismissed; },
         {"Sheet.viewWillDisappear", "Second.viewWillAppear", "Sheet.viewDidDisappear", "Second.viewDidAppear"}},
        {"pop", [&] { nav->popViewControllerAnimated(true); },
         [&] { return root->appearanceState() == UIViewController::AppearanceState::Appeared; },
         {"Second.viewWillDisappear", "Root.viewWillAppear", "Second.viewDidDisappear", "Root.viewDidAppear"}},
    };
    for (const auto& step : steps) {
        log->clear();
        step.start();
        EXPECT_FALSE(step.finished()) << step.what << ": not inside the call";
        EXPECT_EQ(UIViewAnimation::inFlight(), 1) << step.what;
        // Runs what is due without advancing the driven clock, unlike finishAnimations(), which
        // would hide a transition that waits for time.
        loop.runUntilIdle();
        EXPECT_TRUE(step.finished()) << step.what;
        EXPECT_EQ(UIViewAnimation::inFlight(), 0) << step.what;
        EXPECT_EQ(appearanceCalls(*log), step.calls) << step.what;
    }
    EXPECT_EQ(loop.now(), start);
}

TEST_F(UIViewControllerTest, SecondPresentationIsRefusedAndLogged) {
    auto root = make("Root");
    auto window = showInWindow(root);
    ASSERT_TRUE(root->presentViewController(make("First"), false));
    bool completed = false;
    // A refusal returns false without calling the completion, so a caller that does its follow-up
    // there must check the result.
    EXPECT_FALSE(root->presentViewController(make("Second"), false, [&] { completed = true; }));
    EXPECT_FALSE(completed);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("already presenting \"First\""), std::string::npos) << warnings[0];
    EXPECT_EQ(root->presentedViewController()->title(), "First");
}

TEST_F(UIViewControllerTest, PresentationIsRefusedWhileADismissalRuns) {
    auto root = make("Root");
    auto window = showInWindow(root);
    root->presentViewController(make("First"), false);
    // Animated, so the dismissal is still under way when the next presentation is tried. Nothing
    // turns the loop in between.
    root->dismissViewControllerAnimated(true);
    EXPECT_FALSE(root->presentViewController(make("Second"), false));
    EXPECT_FALSE(warnings.empty());
    finishAnimations();
    EXPECT_TRUE(root->presentViewController(make("Third"), false));
}

// A second dismissal asked for while the first runs does nothing more, and
// its completion runs once the first has ended (a caller tidies up there).
TEST_F(UIViewControllerTest, ASecondDismissalWhileOneRunsCompletesWhenItEnds) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto sheet = make("Sheet");
    root->presentViewController(sheet, false);
    Strings completions;
    // The two calls go to different controllers but mean the same presentation: the sheet asks to
    // be taken away, the root drops what it presents.
    sheet->dismissViewControllerAnimated(true, [&] { completions.push_back("first"); });
    root->dismissViewControllerAnimated(true, [&] { completions.push_back("second"); });
    EXPECT_TRUE(completions.empty());
    // Throws away the calls made at the start of the dismissal; what remains shows that the end is
    // reported once, not once per request.
    log->clear();
    finishAnimations();
    EXPECT_EQ(completions, (Strings{"first", "second"}));
    EXPECT_EQ(appearanceCalls(*log), (Strings{"Sheet.viewDidDisappear", "Root.viewDidAppear"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(UIViewControllerTest, PresentingFromAControllerOutsideAWindowIsRefused) {
    auto loose = make("Loose");
    EXPECT_FALSE(loose->presentViewController(make("Sheet"), false));
    EXPECT_NE(warnings.at(0).find("not in the window hierarchy"), std::string::npos);
}

TEST_F(UIViewControllerTest, DismissingAtThePresenterRemovesTheWholeChainAbove) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto a = make("A"), b = make("B"), c = make("C");
    ASSERT_TRUE(root->presentViewController(a, false));
    ASSERT_TRUE(a->presentViewController(b, false));
    ASSERT_TRUE(b->presentViewController(c, false));
    log->clear();
    a->dismissViewControllerAnimated(false);  // a presents b: b and c go, a stays
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), a);
    EXPECT_EQ(c->presentingViewController(), nullptr);
    // B is not in the list because C already covered it: it had disappeared before and goes
    // without a further call. C is on screen and A is uncovered, so only these two are told.
    EXPECT_EQ(appearanceCalls(*log),
              (Strings{"C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"}));
    for (auto& gone : {b, c}) EXPECT_EQ(gone->viewIfLoaded()->superview(), nullptr);
    EXPECT_EQ(a->viewIfLoaded()->window(), window);
}

TEST_F(UIViewControllerTest, ChildOfAPresentedControllerDismissesItsPresentation) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto inner = make("Inner");
    auto nav = std::make_shared<UINavigationController>(inner);
    ASSERT_TRUE(root->presentViewController(nav, false));
    // Inner was not presented itself. The question passes up to the navigation controller that
    // holds it, and the dismissal below takes the same way to reach the root.
    EXPECT_EQ(inner->presentingViewController(), root);
    inner->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(UIViewControllerTest, CurrentContextPresentationStaysInsideTheDefiningController) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto host = make("Host");
    root->addChildViewController(host);
    host->view()->setFrame(Rect(0, 100, 200, 300));
    root->view()->addSubview(host->view());
    host->didMoveToParentViewController(root.get());
    host->setDefinesPresentationContext(true);

    auto flow = make("Flow");
    flow->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
    log->clear();
    ASSERT_TRUE(host->presentViewController(flow, false));
    EXPECT_EQ(flow->viewIfLoaded()->superview(), host->view());
    // The flow fills the host's bounds, not its frame: the host sits at (0, 100) in the root with
    // size 200 by 300, so inside it the flow starts at (0, 0) with that size.
    EXPECT_EQ(flow->viewIfLoaded()->frame(), Rect(0, 0, 200, 300));
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the root still presents nothing";
    EXPECT_EQ(root->appearanceState(), UIViewController::AppearanceState::Appeared);
    EXPECT_EQ(appearanceCalls(*log), (Strings{"Flow.viewWillAppear", "Host.viewWillDisappear", "Flow.viewDidAppear",
                                              "Host.viewDidDisappear"}));
    // A second flow into the same context is refused; a full-screen one goes to the root.
    auto other = make("Other");
    other->setModalPresentationStyle(UIModalPresentationStyle::CurrentContext);
    EXPECT_FALSE(host->presentViewController(other, false));
    EXPECT_TRUE(host->presentViewController(make("Full"), false));
    EXPECT_EQ(root->presentedViewController()->title(), "Full");
}

TEST_F(UIViewControllerTest, ChildContainmentCallsAndAppearanceFollowTheView) {
    auto root = make("Root");
    auto window = showInWindow(root);
    auto child = make("Child");
    log->clear();
    // Adding the child reports willMove by itself but leaves didMove to the caller, who makes that
    // call after the view is in place. The appearance calls come from addSubview, since the root's
    // view is already in a window.
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    EXPECT_EQ(*log, (Strings{"Child.willMoveToParent", "Child.viewDidLoad", "Child.viewWillAppear",
                             "Child.viewDidAppear", "Child.didMoveToParent"}));
    EXPECT_EQ(child->parentViewController(), root);

    log->clear();
    // Removal turns this round: the caller announces it first, while the child still has its
    // parent, and removeFromParentViewController() reports didMove with no parent.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(*log, (Strings{"Child.willMoveToNoParent", "Child.viewWillDisappear", "Child.viewDidDisappear",
                             "Child.didMoveToNoParent"}));
    EXPECT_TRUE(root->childViewControllers().empty());
}

TEST_F(UIViewControllerTest, AFullScreenPresentationHidesThePresenterAndItsChildren) {
    auto root = make("Root");
    auto child = make("Child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    auto window = showInWindow(root);
    log->clear();
    root->presentViewController(make("Over"), false);
    // The child was neither presented nor removed; it follows the root, whose view the full-screen
    // controller covers.
    EXPECT_EQ(child->appearanceState(), UIViewController::AppearanceState::Disappeared);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(child->appearanceState(), UIViewController::AppearanceState::Appeared);
}

TEST_F(UIViewControllerTest, TitleIsTheNavigationItemTitle) {
    auto c = make("One");
    c->setTitle("Two");
    EXPECT_EQ(c->navigationItem()->title(), "Two");
}
