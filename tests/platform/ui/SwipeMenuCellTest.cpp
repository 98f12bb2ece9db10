#include "platform/ui/SwipeMenuCell.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/SwipeMenuOverlayView.h"
#include "platform/ui/UITableView.h"

using namespace platform;
using namespace quilltest;

namespace {

// A list of swipe rows whose menus offer the titles given per row; it
// records the menu's events.
class MenuList : public UIViewController,
                 public UITableViewDataSource,
                 public UITableViewDelegate,
                 public SwipeMenuCellDataSource,
                 public SwipeMenuCellDelegate {
public:
    void loadView() override {
        table = std::make_shared<UITableView>(Rect(0, 0, 320, 480));
        setView(table);
    }
    void viewDidLoad() override {
        auto self = std::dynamic_pointer_cast<MenuList>(shared_from_this());
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
        for (size_t i = 0; i < titles.size(); ++i) {
            auto cell = std::make_shared<SwipeMenuCell>();
            cell->textLabel()->setText("row" + std::to_string(i));
            cell->setSwipeDataSource(std::static_pointer_cast<SwipeMenuCellDataSource>(self));
            cell->setSwipeDelegate(std::static_pointer_cast<SwipeMenuCellDelegate>(self));
            cells.push_back(cell);
        }
    }
    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return int64_t(cells.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return cells[ip.row()];
    }
    size_t rowOf(SwipeMenuCell& cell) const {
        for (size_t i = 0; i < cells.size(); ++i) {
            if (cells[i].get() == &cell) return i;
        }
        return cells.size();
    }
    int64_t swipeMenuCellNumberOfButtons(SwipeMenuCell& cell) override {
        ++buttonQuestions;
        return int64_t(titles[rowOf(cell)].size());
    }
    std::shared_ptr<UIButton> swipeMenuCellButtonAtIndex(SwipeMenuCell& cell, int64_t index) override {
        auto button = std::make_shared<UIButton>(Rect(0, 0, 75, 50));
        button->setTitleForState(titles[rowOf(cell)][size_t(index)], UIControlStateNormal);
        return button;
    }
    void swipeMenuCellDidSelectButtonAtIndex(SwipeMenuCell& cell, int64_t index) override {
        events.push_back("tap " + std::to_string(rowOf(cell)) + ":" + std::to_string(index));
    }
    void swipeMenuCellWillShowMenu(SwipeMenuCell& c) override { events.push_back("willShow " + std::to_string(rowOf(c))); }
    void swipeMenuCellDidShowMenu(SwipeMenuCell& c) override { events.push_back("didShow " + std::to_string(rowOf(c))); }
    void swipeMenuCellWillHideMenu(SwipeMenuCell& c) override { events.push_back("willHide " + std::to_string(rowOf(c))); }
    void swipeMenuCellDidHideMenu(SwipeMenuCell& c) override { events.push_back("didHide " + std::to_string(rowOf(c))); }
    bool swipeMenuCellShouldShowMenu(SwipeMenuCell&) override { return keepOpen; }

    std::vector<std::vector<std::string>> titles;
    std::shared_ptr<UITableView> table;
    std::vector<std::shared_ptr<SwipeMenuCell>> cells;
    std::vector<std::string> events;
    int buttonQuestions = 0;
    bool keepOpen = true;
};

// Sends every touch on the overlay to a chosen view, or keeps it.
class OverlayRouter : public SwipeMenuOverlayViewDelegate {
public:
    std::shared_ptr<UIView> overlayViewDidReceiveHitTest(SwipeMenuOverlayView& overlay, Point point) override {
        asked.push_back(point);
        return target ? target : overlay.shared_from_this();
    }
    std::shared_ptr<UIView> target;
    std::vector<Point> asked;
};

class SwipeMenuCellTest : public UITest {
protected:
    void show(std::vector<std::vector<std::string>> titles) {
        list = std::make_shared<MenuList>();
        list->titles = std::move(titles);
        window = showInWindow(list);
        RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<MenuList> list;
    std::shared_ptr<UIWindow> window;
    UIDriver driver;
};

TEST_F(SwipeMenuCellTest, SwipeShowsTheDataSourcesButtonsAndReportsTheirIndex) {
    show({{"Delete", "Reload"}, {}});
    EXPECT_FALSE(driver.swipeRow(1)) << "a row without buttons does not open";
    ASSERT_TRUE(driver.swipeRow(0)) << driver.lastError();
    EXPECT_EQ(list->events, (std::vector<std::string>{"willShow 0"}));
    EXPECT_TRUE(list->cells[0]->isMenuAnimating());
    driver.settle();
    EXPECT_EQ(list->events.back(), "didShow 0");
    auto& buttons = list->cells[0]->menuButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // At the trailing edge, centred in the row's height.
    double width = list->cells[0]->bounds().width();
    EXPECT_EQ(list->cells[0]->menuView()->frame(), Rect(width - 150, 0, 150, 44));
    EXPECT_EQ(buttons[1]->frame(), Rect(75, -3, 75, 50));
    std::string screen = driver.screenText();
    EXPECT_NE(screen.find("button: Reload"), std::string::npos) << screen;
    ASSERT_TRUE(driver.tap("Reload")) << driver.lastError();
    EXPECT_EQ(list->events.back(), "tap 0:1");
    EXPECT_TRUE(list->cells[0]->isShowingMenu()) << "a tapped button leaves the menu open";
}

TEST_F(SwipeMenuCellTest, HidingReportsWillAndDidHideAtOnceOrAfterTheAnimation) {
    show({{"Delete"}});
    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    list->events.clear();
    std::vector<bool> completions;
    list->cells[0]->hideMenuOptionsAnimated(false, [&](bool hid) { completions.push_back(hid); });
    EXPECT_EQ(list->events, (std::vector<std::string>{"willHide 0", "didHide 0"}));
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(driver.screenText().find("button: Delete"), std::string::npos);

    list->cells[0]->hideMenuOptionsAnimated(true, [&](bool hid) { completions.push_back(hid); });
    EXPECT_EQ(completions, (std::vector<bool>{true, false})) << "a closed menu only runs the completion";

    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    list->events.clear();
    list->cells[0]->hideMenuOptionsAnimated(true, [&](bool hid) { completions.push_back(hid); });
    EXPECT_EQ(list->events, std::vector<std::string>{"willHide 0"});
    driver.settle();
    EXPECT_EQ(list->events, (std::vector<std::string>{"willHide 0", "didHide 0"}));
    EXPECT_EQ(completions.back(), true);
}

TEST_F(SwipeMenuCellTest, HideDuringTheShowAnimationDropsTheLateDidShow) {
    show({{"Delete"}});
    ASSERT_TRUE(driver.swipeRow(0));
    list->cells[0]->hideMenuOptionsAnimated(false);
    driver.settle();
    EXPECT_EQ(list->events, (std::vector<std::string>{"willShow 0", "willHide 0", "didHide 0"}));
    EXPECT_FALSE(list->cells[0]->isShowingMenu());
}

TEST_F(SwipeMenuCellTest, ButtonsAreAskedAgainOnlyAfterAReloadIsAsked) {
    show({{"Delete"}});
    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    list->cells[0]->hideMenuOptionsAnimated(false);
    list->titles[0] = {"Delete", "Reload"};
    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    EXPECT_EQ(list->buttonQuestions, 1);
    EXPECT_EQ(list->cells[0]->menuButtons().size(), 1u);
    list->cells[0]->hideMenuOptionsAnimated(false, [&](bool) { list->cells[0]->setNeedsButtonsReload(); });
    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    EXPECT_EQ(list->buttonQuestions, 2);
    EXPECT_EQ(list->cells[0]->menuButtons().size(), 2u);
}

TEST_F(SwipeMenuCellTest, ASwipeOnAnOpenRowAsksWhetherItStaysOpen) {
    show({{"Delete"}});
    ASSERT_TRUE(driver.swipeRow(0));
    driver.settle();
    EXPECT_TRUE(driver.swipeRow(0));
    EXPECT_TRUE(list->cells[0]->isShowingMenu());
    list->keepOpen = false;
    EXPECT_FALSE(driver.swipeRow(0));
    driver.settle();
    EXPECT_FALSE(list->cells[0]->isShowingMenu());
}

TEST_F(SwipeMenuCellTest, TheOverlayHandsTouchesToWhomItsDelegateNames) {
    show({{"Delete"}, {"Delete"}});
    driver.screenText();  // the table loads its rows
    auto router = std::make_shared<OverlayRouter>();
    auto overlay = std::make_shared<SwipeMenuOverlayView>(list->table->bounds());
    overlay->setDelegate(router);
    list->table->addSubview(overlay);
    // The overlay answers the touch (its list closes the open menu there);
    // a swipe on a row under it then goes on to open that row's menu.
    EXPECT_TRUE(driver.swipeRow(1));
    ASSERT_FALSE(router->asked.empty());
    EXPECT_EQ(router->asked.back(), (Point{list->table->bounds().width() / 2, 66}));
    driver.settle();
    EXPECT_TRUE(list->cells[1]->isShowingMenu());
    list->cells[1]->hideMenuOptionsAnimated(false);
    // Handing the touch to the row lets the swipe through too.
    router->target = list->cells[1];
    EXPECT_TRUE(driver.swipeRow(1));
    driver.settle();
    list->cells[1]->hideMenuOptionsAnimated(false);
    // Anything else laid over a row keeps the touch: the swipe does nothing.
    auto cover = std::make_shared<UIView>(list->table->bounds());
    list->table->addSubview(cover);
    EXPECT_FALSE(driver.swipeRow(0));
    EXPECT_FALSE(list->cells[0]->isShowingMenu());
    cover->removeFromSuperview();
    overlay->setDelegate(std::weak_ptr<SwipeMenuOverlayViewDelegate>());
    EXPECT_EQ(overlay->hitTest(Point{10, 10}), overlay) << "without a delegate the overlay takes the touch";
    overlay->setHidden(true);
    EXPECT_EQ(overlay->hitTest(Point{10, 10}), nullptr);
}

}  // namespace
