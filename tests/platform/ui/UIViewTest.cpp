/*
 * Exercises UIView on its own and in small trees: the order of subviews, frames under resizing and
 * rotation, layout passes, touch targets, animations and text sizes. Trees are built from tagged
 * views where an order is to be compared as a list of numbers, back to front. Tables hold the
 * geometry and text cases, each with the result its numbers lead to. A window is made only where
 * touches or visibility depend on one, and animations end only when a test moves the driven main
 * loop or ends them itself.
 */
#include "platform/ui/UIView.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "UITestSupport.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"

using namespace platform;

namespace {
std::shared_ptr<UIView> tagged(int64_t tag, Rect frame = Rect(0, 0, 10, 10)) {
    auto v = std::make_shared<UIView>(frame);
    v->setTag(tag);
    return v;
}
std::vector<int64_t> tags(const UIView& v) {
    std::vector<int64_t> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

class CountingLayoutView : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override { ++passes; }
    int passes = 0;
};
}  // namespace

class UIViewTest : public quilltest::UITest {};

TEST_F(UIViewTest, SubviewsKeepTheirOrder) {
    auto root = tagged(0);
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewAtIndex(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{3, 1, 2}));
    root->insertSubviewBelowSubview(d, b);
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{3, 1, 4, 2}));
    root->bringSubviewToFront(c);
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{1, 4, 2, 3}));
    root->addSubview(a);  // re-adding brings to the front
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{4, 2, 3, 1}));
    root->exchangeSubviewAtIndexWithSubviewAtIndex(0, 3);
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{1, 2, 3, 4}));
    // The index is taken after the view has left its old place. From {1, 2, 3, 4}, removing 1
    // leaves {2, 3, 4}, and the place above 3 is index 2, which gives {2, 3, 1, 4}; an index
    // computed before the removal would put it after 4 in the list.
    root->insertSubviewAboveSubview(a, c);  // moving within the same superview
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{2, 3, 1, 4}));
    b->removeFromSuperview();
    EXPECT_EQ(tags(*root), (std::vector<int64_t>{3, 1, 4}));
    EXPECT_EQ(b->superview(), nullptr);
}

TEST_F(UIViewTest, MovingAViewTakesItFromItsOldSuperview) {
    auto first = tagged(1), second = tagged(2), child = tagged(3);
    first->addSubview(child);
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second);
}

TEST_F(UIViewTest, ViewCannotBecomeItsOwnAncestor) {
    auto outer = tagged(1), inner = tagged(2);
    outer->addSubview(inner);
    inner->addSubview(outer);
    outer->addSubview(outer);
    EXPECT_EQ(outer->superview(), nullptr);
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(UIViewTest, ViewWithTagSearchesDepthFirstIncludingItself) {
    auto root = tagged(1);
    auto branch = tagged(2), deep = tagged(5), late = tagged(5);
    root->addSubview(branch);
    branch->addSubview(deep);
    root->addSubview(late);
    EXPECT_EQ(root->viewWithTag(1), root);
    // Deep and late share the tag 5. The whole branch is searched before the next sibling, so deep
    // wins although late lies one level higher.
    EXPECT_EQ(root->viewWithTag(5), deep);
    EXPECT_EQ(root->viewWithTag(9), nullptr);
}

TEST_F(UIViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    struct Case {
        const char* name;
        uint64_t mask;
        Rect expected;
    } cases[] = {
        {"fixed", UIViewAutoresizingNone, Rect(10, 10, 80, 20)},
        {"width", UIViewAutoresizingFlexibleWidth, Rect(10, 10, 180, 20)},
        {"left margin", UIViewAutoresizingFlexibleLeftMargin, Rect(110, 10, 80, 20)},
        {"both margins", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
         Rect(60, 10, 80, 20)},
        {"top margin and height", UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight,
         Rect(10, 100.0 / 3.0 * 1 + 10 - 100.0 / 3.0 + 100 * 10.0 / 30.0, 80, 20 + 100 * 20.0 / 30.0)},
    };
    for (const auto& c : cases) {
        auto parent = std::make_shared<UIView>(Rect(0, 0, 100, 100));
        auto child = std::make_shared<UIView>(Rect(10, 10, 80, 20));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Growing the parent by 100 each way sets off the resizing. The change is divided among
        // the flexible parts in proportion to their size: both side margins are 10, so each takes
        // 50 and x becomes 60; a top margin of 10 with a height of 20 takes 100 * 10 / 30, about
        // 33.3, so y becomes 43.3 and the height 86.7. With a single flexible part, that part
        // takes all 100.
        parent->setFrame(Rect(0, 0, 200, 200));
        EXPECT_NEAR(child->frame().x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(child->frame().y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(child->frame().width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(child->frame().height(), c.expected.height(), 1e-9) << c.name;
    }
}

TEST_F(UIViewTest, AQuarterTurnKeepsCentreAndBoundsAndTurnsTheFrame) {
    struct Case {
        const char* name;
        double radians;
        bool quarter;
        Rect frame;
    } cases[] = {
        {"not turned", 0, false, Rect(0, 20, 100, 40)},
        {"a quarter", M_PI / 2, true, Rect(30, -10, 40, 100)},
        {"three quarters back", -3 * M_PI / 2, true, Rect(30, -10, 40, 100)},
        {"a half", M_PI, false, Rect(0, 20, 100, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<UIView>(Rect(0, 20, 100, 40));
        // The turn goes round the centre (50, 40). A quarter turn swaps the sides to 40 by 100, so
        // the frame starts at (50 - 20, 40 - 50) = (30, -10); bounds and centre stay. Turning back
        // by three quarters ends in the same position, and a half turn covers the same box as no
        // turn.
        view->setRotation(c.radians);
        EXPECT_EQ(view->isQuarterTurned(), c.quarter);
        EXPECT_EQ(view->frame(), c.frame);
        EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 40));
        EXPECT_EQ(view->center(), (Point{50, 40}));
        // A frame given to a turned view is the box it covers.
        view->setFrame(c.frame);
        EXPECT_EQ(view->frame(), c.frame);
        EXPECT_EQ(view->bounds(), Rect(0, 0, 100, 40));
    }
}

TEST_F(UIViewTest, LayoutRunsOnlyWhenNeeded) {
    auto v = std::make_shared<CountingLayoutView>(Rect(0, 0, 100, 100));
    // A new view starts out needing layout; the first call does the pass and clears the need, so
    // the second does nothing.
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, 1);
    v->setFrame(Rect(0, 0, 100, 100));  // same size: nothing to lay out
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, 1);
    v->setFrame(Rect(5, 5, 120, 100));
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, 2);
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, 3);
}

TEST_F(UIViewTest, HitTestFindsTheTopmostInteractiveViewAndSkipsOthers) {
    auto window = std::make_shared<UIWindow>(Rect(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto panel = std::make_shared<UIView>(Rect(20, 100, 200, 100));
    auto button = std::make_shared<UIButton>(Rect(10, 10, 50, 30));
    auto label = std::make_shared<UILabel>(Rect(0, 0, 100, 60));  // on top, but takes no touches
    window->addSubview(panel);
    panel->addSubview(button);
    panel->addSubview(label);
    // The panel starts at (20, 100) and the button at (10, 10) in it, so the button covers (30,
    // 110) to (80, 140) in the window and holds the point. The label lies above it there, but is
    // passed over.
    EXPECT_EQ(window->hitTest(Point{40, 120}), button);
    EXPECT_EQ(button->convertPointToView(Point{0, 0}, nullptr), (Point{30, 110}));
    EXPECT_EQ(window->convertPointFromView(Point{1, 1}, button.get()), (Point{31, 111}));
    button->setHidden(true);
    EXPECT_EQ(window->hitTest(Point{40, 120}), panel);
    panel->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest(Point{40, 120}), window);
    EXPECT_EQ(window->hitTest(Point{400, 120}), nullptr);
}

TEST_F(UIViewTest, VisibilityNeedsAVisibleWindowAndNoHiddenAncestor) {
    auto window = std::make_shared<UIWindow>();
    auto outer = tagged(1), inner = tagged(2);
    window->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_FALSE(inner->isVisibleOnScreen()) << "windows start hidden";
    window->makeKeyAndVisible();
    EXPECT_TRUE(inner->isVisibleOnScreen());
    outer->setAlpha(0.0);
    EXPECT_FALSE(inner->isVisibleOnScreen());
}

TEST_F(UIViewTest, AnimationAppliesAtOnceAndCompletesAfterItsDuration) {
    auto v = std::make_shared<UIView>(Rect(0, 0, 10, 10));
    std::vector<std::string> order;
    UIView::animateWithDuration(0.5, [&] { v->setAlpha(0.1); }, [&](bool finished) {
        order.push_back(finished ? "first" : "first cut");
    });
    // The delay counts before the duration, so this one ends at 0.3 and the first at 0.5. The
    // change itself is not delayed: the checks below see the new centre before any time has
    // passed, and the clock then stops just short of 0.3, just past it and past 0.5.
    UIView::animateWithDurationDelay(0.2, 0.1, [&] { v->setCenter(Point{50, 50}); }, [&](bool) {
        order.push_back("second");
    });
    EXPECT_EQ(v->alpha(), 0.1);
    EXPECT_EQ(v->frame(), Rect(45, 45, 10, 10));
    EXPECT_EQ(UIViewAnimation::inFlight(), 2);
    RunLoop::main().advanceBy(0.29);
    EXPECT_TRUE(order.empty());
    RunLoop::main().advanceBy(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));
    RunLoop::main().advanceBy(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(UIViewAnimation::inFlight(), 0);
}

// A view's animation ended early runs its completion at once with false and
// holds nothing up any more; the others run to their time, and the ended
// one's time passing calls nothing again.
TEST_F(UIViewTest, AnimationsOfATargetEndEarlyAndOnlyThose) {
    auto a = std::make_shared<UIView>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<UIView>(Rect(0, 0, 10, 10));
    std::vector<std::string> order;
    UIViewAnimation::animate(0.25, 0.0, [&] { a->setAlpha(0.5); }, [&](bool done) { order.push_back(done ? "a" : "a cut"); }, a);
    UIViewAnimation::animate(0.25, 0.0, [&] { b->setAlpha(0.5); }, [&](bool done) { order.push_back(done ? "b" : "b cut"); }, b);
    EXPECT_EQ(a->alpha(), 0.5);
    EXPECT_EQ(UIViewAnimation::inFlight(), 2);
    UIViewAnimation::endAnimations(a.get());
    EXPECT_EQ(order, (std::vector<std::string>{"a cut"}));
    EXPECT_EQ(UIViewAnimation::inFlight(), 1);
    RunLoop::main().advanceBy(0.3);
    EXPECT_EQ(order, (std::vector<std::string>{"a cut", "b"}));
    EXPECT_EQ(UIViewAnimation::inFlight(), 0);
    UIViewAnimation::endAnimations(b.get());
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(UIViewTest, TextIsMeasuredByTheDocumentedRule) {
    Font f = Font::systemFontOfSize(10);
    struct Case {
        std::string text;
        double maxWidth;
        // 0 sets no limit.
        size_t maxLines;
        Size expected;
    } cases[] = {
        {"", 1000, 0, {0, 0}},
        {"abcd", 1000, 0, {24, 12}},
        {"h\xC3\xA9llo", 1000, 0, {30, 12}},  // a two-byte character counts once
        {"ab\nabcdef", 1000, 0, {36, 24}},
        {"abcdefghij", 30, 0, {30, 24}},      // five characters per line
        {"abcdefghijk", 30, 2, {30, 24}},     // three lines cut to two
        {"a\n\nb", 1000, 0, {6, 36}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextMetrics::sizeOfText(c.text, f, c.maxWidth, c.maxLines), c.expected) << c.text;
    }
    auto label = std::make_shared<UILabel>();
    label->setFont(Font::boldSystemFontOfSize(20));
    label->setText("Upload");
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, (Size{72, 24}));
}

using UIViewDeathTest = UIViewTest;

// The view tree belongs to the main thread: a change from another thread ends
// the process instead of corrupting the tree.
TEST_F(UIViewDeathTest, TreeChangesOffTheMainThreadEndTheProcess) {
    // In this style the death test starts the test program afresh for the statement instead of
    // only forking, which suits a statement that starts a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto parent = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    parent->addSubview(child);
    const std::function<void()> changes[] = {
        [&] { parent->addSubview(std::make_shared<UIView>()); },
        [&] { child->removeFromSuperview(); },
        [&] { parent->bringSubviewToFront(child); },
    };
    for (const auto& change : changes) {
        // The statement runs in a child process, so the tree here stays as it was for the next
        // change. The message is matched too, so that an end for another reason does not pass.
        EXPECT_DEATH(
            {
                std::thread other(change);
                other.join();
            },
            "UIView::.* called off the main thread");
    }
}
