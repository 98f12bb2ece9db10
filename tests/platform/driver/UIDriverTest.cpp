#include "platform/driver/UIDriver.h"

#include <gtest/gtest.h>

#include "DemoScreens.h"
#include "platform/ui/UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISlider.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITapGestureRecognizer.h"

using namespace platform;

namespace {
class Refusing : public UIGestureRecognizerDelegate {
public:
    bool allow = false;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return allow; }
};
}  // namespace

class UIDriverTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = quilltest::showDemo(list);
    }
    std::shared_ptr<quilltest::DemoDetail> openDetail() {
        EXPECT_TRUE(driver.tapRow(0));
        driver.settle();
        return std::dynamic_pointer_cast<quilltest::DemoDetail>(
            std::static_pointer_cast<UINavigationController>(window->rootViewController())->topViewController());
    }
    std::shared_ptr<quilltest::DemoList> list;
    std::shared_ptr<UIWindow> window;
    UIDriver driver;
};

TEST_F(UIDriverTest, FingerOnACaptionReachesTheButtonAboveIt) {
    auto detail = openDetail();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(driver.tap("Upload"));
    EXPECT_EQ(detail->events, (std::vector<std::string>{"upload"}));
}

// A bar button's own view is described but lies outside the window: a
// finger on its caption still reaches the button laid over it.
TEST_F(UIDriverTest, FingerOnACaptionOfABarButtonsOwnViewReachesItsButton) {
    auto detail = openDetail();
    ASSERT_TRUE(detail);
    auto custom = std::make_shared<UIView>(Rect(0, 0, 65, 30));
    auto caption = std::make_shared<UILabel>(Rect(20, 5, 40, 20));
    caption->setText("Return");
    custom->addSubview(caption);
    auto button = std::make_shared<UIButton>(UIButtonType::Custom);
    button->setFrame(Rect(0, 0, 65, 30));
    int taps = 0;
    button->addAction([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside, nullptr);
    custom->addSubview(button);
    detail->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(custom));
    EXPECT_TRUE(driver.tap("Return")) << driver.lastError() << driver.screenText();
    EXPECT_EQ(taps, 1);
}

TEST_F(UIDriverTest, TapOnAPlainLabelDoesNothing) {
    openDetail();
    EXPECT_FALSE(driver.tap("Passive mode"));
    EXPECT_EQ(driver.lastError(), "nothing there reacts to a tap");
}

TEST_F(UIDriverTest, GestureRecognizerAsksItsDelegate) {
    auto detail = openDetail();
    auto label = std::make_shared<UILabel>(Rect(10, 300, 200, 30));
    label->setText("Tap me");
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    int taps = 0;
    tap->addAction([&](UIGestureRecognizer& g) {
        ++taps;
        EXPECT_EQ(g.state(), UIGestureRecognizerState::Ended);
    });
    auto delegate = std::make_shared<Refusing>();
    tap->setDelegate(delegate);
    label->addGestureRecognizer(tap);
    detail->view()->addSubview(label);
    EXPECT_FALSE(driver.tap("Tap me"));
    delegate->allow = true;
    EXPECT_TRUE(driver.tap("Tap me"));
    tap->setEnabled(false);
    EXPECT_FALSE(driver.tap("Tap me"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tap->view(), label.get());
}

TEST_F(UIDriverTest, CoveredViewsAreNeitherDescribedNorReachable) {
    auto detail = openDetail();
    auto cover = std::make_shared<UIView>(window->bounds());
    cover->setBackgroundColor(Color::whiteColor());
    auto lockLabel = std::make_shared<UILabel>(Rect(0, 200, 300, 30));
    lockLabel->setText("Enter passcode");
    cover->addSubview(lockLabel);
    window->addSubview(cover);
    EXPECT_EQ(driver.screenText(), "label: Enter passcode\n");
    EXPECT_FALSE(driver.tap("Save"));
    // A see-through layer hides nothing.
    cover->setBackgroundColor(Color::white(0.0, 0.5));
    EXPECT_NE(driver.screenText().find("button: Save"), std::string::npos);
}

// Which sibling hides a label: only a later, shown, opaque one whose frame
// holds the label's whole frame.
TEST(ScreenDescriberCoverTest, OnlyALaterOpaqueSiblingHoldingTheWholeViewHidesIt) {
    const Rect labelFrame(10, 10, 100, 20);
    const struct {
        const char* name;
        Rect cover;
        Color color;
        bool coverFirst;
        bool coverHidden;
        bool labelShown;
    } cases[] = {
        {"larger, later, opaque", Rect(0, 0, 200, 100), Color::whiteColor(), false, false, false},
        {"the very same frame", labelFrame, Color::whiteColor(), false, false, false},
        {"see-through", Rect(0, 0, 200, 100), Color::white(1.0, 0.5), false, false, true},
        {"one point short", Rect(0, 0, 109, 100), Color::whiteColor(), false, false, true},
        {"same size, moved by one", Rect(10, 11, 100, 20), Color::whiteColor(), false, false, true},
        {"earlier sibling", Rect(0, 0, 200, 100), Color::whiteColor(), true, false, true},
        {"hidden cover", Rect(0, 0, 200, 100), Color::whiteColor(), false, true, true},
    };
    for (const auto& c : cases) {
        auto container = std::make_shared<UIView>(Rect(0, 0, 300, 300));
        auto label = std::make_shared<UILabel>(labelFrame);
        label->setText("under");
        auto cover = std::make_shared<UIView>(c.cover);
        cover->setBackgroundColor(c.color);
        cover->setHidden(c.coverHidden);
        if (c.coverFirst) container->addSubview(cover);
        container->addSubview(label);
        if (!c.coverFirst) container->addSubview(cover);
        EXPECT_EQ(ScreenDescriber::describeView(container).text(), c.labelShown ? "label: under\n" : "") << c.name;
    }
}

// A long list of rows of one size, some of them under a later opaque strip:
// every other row is described, in screen order, whatever the order the rows
// were added in.
TEST(ScreenDescriberCoverTest, ALongListKeepsEveryUncoveredRowInOrder) {
    constexpr int kRows = 3000;
    auto container = std::make_shared<UIView>(Rect(0, 0, 320, 44.0 * kRows));
    for (int i = kRows - 1; i >= 0; --i) {
        auto row = std::make_shared<UILabel>(Rect(0, 44.0 * i, 320, 44));
        row->setBackgroundColor(Color::whiteColor());
        row->setText("row " + std::to_string(i));
        container->addSubview(row);
    }
    // Over rows 5 to 9, and a transparent one over all of them.
    auto strip = std::make_shared<UIView>(Rect(0, 44.0 * 5, 320, 44.0 * 5));
    strip->setBackgroundColor(Color::blackColor());
    container->addSubview(strip);
    container->addSubview(std::make_shared<UIView>(container->bounds()));
    std::string expected;
    for (int i = 0; i < kRows; ++i)
        if (i < 5 || i > 9) expected += "label: row " + std::to_string(i) + "\n";
    EXPECT_EQ(ScreenDescriber::describeView(container).text(), expected);
}

TEST_F(UIDriverTest, BackAndRowsByNumber) {
    openDetail();
    EXPECT_TRUE(driver.back());
    driver.settle();
    EXPECT_FALSE(driver.back());
    EXPECT_FALSE(driver.tapRow(3));
    EXPECT_EQ(driver.lastError(), "no row 3 on screen");
    EXPECT_TRUE(driver.swipeRow(2));
    EXPECT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(list->servers.size(), 2u);
}

// A row scrolled away is reached as a finger reaches it: its list scrolls
// it into view first; `scroll` moves the list by a page of rows.
TEST_F(UIDriverTest, RowsAwayFromTheScreenAreScrolledIntoViewAndTheListScrollsByPages) {
    list->servers.clear();
    for (int i = 0; i < 500; ++i) list->servers.push_back("server " + std::to_string(i));
    list->tableView()->reloadData();
    auto text = driver.screenText();
    EXPECT_EQ(text.find("row 400:"), std::string::npos) << text;

    EXPECT_FALSE(driver.scroll("up"));
    EXPECT_EQ(driver.lastError(), "the list is at its top");
    ASSERT_TRUE(driver.scroll("down"));
    text = driver.screenText();
    EXPECT_EQ(text.find("row 0:"), std::string::npos) << text;
    EXPECT_NE(text.find(" of 500\n"), std::string::npos) << text;
    EXPECT_FALSE(driver.scroll("sideways"));

    ASSERT_TRUE(driver.swipeRow(450)) << driver.lastError();
    ASSERT_TRUE(driver.tap("Delete")) << driver.lastError();
    EXPECT_EQ(list->servers.size(), 499u);
    EXPECT_EQ(list->servers[450], "server 451");

    auto detail = openDetail();  // row 0, scrolled back to the top
    ASSERT_TRUE(detail);
    EXPECT_TRUE(driver.back());
    driver.settle();
    ASSERT_TRUE(driver.tapRow(400)) << driver.lastError();
    driver.settle();
    auto nav = std::static_pointer_cast<UINavigationController>(window->rootViewController());
    auto opened = std::dynamic_pointer_cast<quilltest::DemoDetail>(nav->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_NE(driver.screenText().find("server 400"), std::string::npos) << driver.screenText();
    EXPECT_TRUE(driver.back());
    driver.settle();
    while (driver.scroll("down")) {
    }
    EXPECT_EQ(driver.lastError(), "the list is at its end");
    EXPECT_FALSE(driver.tapRow(499));
    EXPECT_EQ(driver.lastError(), "no row 499 on screen");
}

TEST_F(UIDriverTest, DisabledButtonIsDescribedAndRefusesTheFinger) {
    auto detail = openDetail();
    auto save = std::dynamic_pointer_cast<UIButton>(detail->view()->subviews()[3]);
    ASSERT_TRUE(save);
    save->setEnabled(false);
    EXPECT_NE(driver.screenText().find("button: Save (disabled)"), std::string::npos);
    EXPECT_FALSE(driver.tap("Save"));
    EXPECT_EQ(driver.lastError(), "the control there is disabled");
}

TEST_F(UIDriverTest, PlainButtonOverItsOwnImageViewGoesByThatPicture) {
    auto detail = openDetail();
    auto button = std::make_shared<UIButton>(Rect(10, 300, 48, 48));
    auto picture = std::make_shared<UIImageView>(button->bounds());
    picture->setImage(UIImage::imageNamed("home_icon"));
    button->addSubview(picture);
    int taps = 0;
    button->addAction([&taps](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
    detail->view()->addSubview(button);
    EXPECT_NE(driver.screenText().find("button: (home_icon)"), std::string::npos) << driver.screenText();
    EXPECT_TRUE(driver.tap("(home_icon)"));
    // The picture it shows now is its name.
    picture->setImage(UIImage::imageNamed("home_icon_pressed"));
    EXPECT_TRUE(driver.tap("(home_icon_pressed)"));
    EXPECT_EQ(taps, 2);
    // A hidden picture names nothing: the button is an invisible overlay again.
    picture->setHidden(true);
    EXPECT_FALSE(driver.tap("(home_icon_pressed)"));
}

namespace {

// A view that records the drag steps its recognizer reports, in its own
// coordinates.
class DragRecorder : public UIView {
public:
    struct Step {
        UIGestureRecognizerState state;
        Point location;
        Point velocity;
    };
    std::vector<Step> steps;
};

class UIDriverDragTest : public quilltest::UITest {};

TEST_F(UIDriverDragTest, PlaysADragAsBeganChangedAndEndedSteps) {
    auto root = std::make_shared<UIViewController>();
    auto window = showInWindow(root);
    auto area = std::make_shared<DragRecorder>();
    area->setFrame(Rect(0, 100, 320, 200));
    root->view()->addSubview(area);
    auto inner = std::make_shared<UIView>(Rect(10, 10, 50, 50));
    area->addSubview(inner);
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    std::weak_ptr<DragRecorder> weak = area;
    pan->addAction([weak](UIGestureRecognizer& g) {
        auto& p = static_cast<UIPanGestureRecognizer&>(g);
        auto a = weak.lock();
        a->steps.push_back({g.state(), p.locationInView(a.get()), p.velocityInView(a.get())});
    });
    area->addGestureRecognizer(pan);

    UIDriver driver;
    // The drag starts on the inner view; the area's recognizer takes it.
    ASSERT_TRUE(driver.drag(inner, {{{5, 5}, {0, 0}}, {{5, 25}, {0, 80}}}));
    ASSERT_EQ(area->steps.size(), 3u);
    EXPECT_EQ(area->steps[0].state, UIGestureRecognizerState::Began);
    EXPECT_EQ(area->steps[0].location, (Point{15, 15}));
    EXPECT_EQ(area->steps[1].state, UIGestureRecognizerState::Changed);
    EXPECT_EQ(area->steps[1].location, (Point{15, 35}));
    EXPECT_EQ(area->steps[1].velocity, (Point{0, 80}));
    EXPECT_EQ(area->steps[2].state, UIGestureRecognizerState::Ended);
    EXPECT_EQ(pan->state(), UIGestureRecognizerState::Possible);

    // A tap is not a drag; a view without a drag recognizer refuses.
    EXPECT_FALSE(driver.tapView(area));
    EXPECT_FALSE(driver.drag(root->view(), {{{1, 1}, {0, 0}}}));
    EXPECT_FALSE(driver.drag(inner, {}));
    pan->setEnabled(false);
    EXPECT_FALSE(driver.drag(inner, {{{1, 1}, {0, 0}}}));
    EXPECT_EQ(area->steps.size(), 3u);
}

}  // namespace

// Taps at a point with their counts of taps and fingers reach only the tap
// recognizers that require exactly those; a single tap that waits for a
// double tap to fail still takes a single tap, not a double one.
TEST_F(UIDriverTest, TapsAtAPointReachTheRecognizerOfTheirKind) {
    auto detail = openDetail();
    auto area = std::make_shared<UIScrollView>(Rect(0, 100, 300, 300));
    detail->view()->addSubview(area);
    std::vector<std::string> seen;
    auto make = [&](int64_t taps, int64_t touches, const std::string& name) {
        auto g = std::make_shared<UITapGestureRecognizer>();
        g->setNumberOfTapsRequired(taps);
        g->setNumberOfTouchesRequired(touches);
        g->addAction([&seen, name, view = area.get()](UIGestureRecognizer& r) {
            Point p = r.locationInView(view);
            seen.push_back(name + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
        });
        area->addGestureRecognizer(g);
        return g;
    };
    auto single = make(1, 1, "single");
    auto twice = make(2, 1, "double");
    make(2, 2, "two-finger double");
    single->requireGestureRecognizerToFail(twice);

    EXPECT_TRUE(driver.tapAt(area, Point{10, 20}));
    EXPECT_TRUE(driver.tapAt(area, Point{30, 40}, 2, 1));
    EXPECT_TRUE(driver.tapAt(area, Point{50, 60}, 2, 2));
    EXPECT_FALSE(driver.tapAt(area, Point{50, 60}, 3, 1));
    EXPECT_EQ(driver.lastError(), "nothing there takes 3 taps of 1 finger");
    // A plain tap on the view lands at its centre.
    EXPECT_TRUE(driver.tapView(area));
    EXPECT_EQ(seen, (std::vector<std::string>{"single@10,20", "double@30,40", "two-finger double@50,60",
                                              "single@150,150"}));
    // With the double tap gone, a double tap no longer reaches anything.
    area->removeGestureRecognizer(twice);
    EXPECT_FALSE(driver.tapAt(area, Point{30, 40}, 2, 1));
}

// A finger on a picture: `touch` taps the window at its centre or at a
// point, once or twice, and goes to whatever recognizer takes that many
// taps there, as a pager's page does with its single tap.
TEST_F(UIDriverTest, TouchReachesTheTapRecognizerWhereTheFingerLands) {
    struct Case {
        const char* name;
        // What the page takes: nothing, a single tap, or a single tap that
        // waits for a double tap to fail and that double tap.
        enum { None, Single, SingleAndDouble } recognizers;
        std::optional<Point> at;
        int64_t taps;
        std::string seen;  // what reacted, at which point of the window
        std::string error;
    };
    const Point mid{window->bounds().midX(), window->bounds().midY()};
    const std::string centre = std::to_string(int(mid.x)) + "," + std::to_string(int(mid.y));
    const Case cases[] = {
        {"one tap at the centre", Case::Single, std::nullopt, 1, "single@" + centre, ""},
        {"one tap at a point", Case::Single, Point{30, 250}, 1, "single@30,250", ""},
        {"one tap that waits for a double tap", Case::SingleAndDouble, std::nullopt, 1, "single@" + centre, ""},
        {"a double tap", Case::SingleAndDouble, Point{40, 260}, 2, "double@40,260", ""},
        {"a double tap with no double-tap recognizer", Case::Single, std::nullopt, 2, "",
         "nothing there takes 2 taps of 1 finger"},
        {"a page that takes no taps", Case::None, std::nullopt, 1, "", "nothing there reacts to a tap"},
        {"a point off the screen", Case::Single, Point{-1, 250}, 1, "", "that point lies outside the screen"},
        {"a point just past the screen's edge", Case::Single, Point{mid.x, 2 * mid.y}, 1, "",
         "that point lies outside the screen"},
    };
    auto detail = openDetail();
    ASSERT_TRUE(detail);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page over the lower part of the screen, as a pager lays one.
        auto page = std::make_shared<UIScrollView>(Rect(0, 200, window->bounds().width(), 600));
        detail->view()->addSubview(page);
        std::string seen;
        auto add = [&](int64_t taps, const std::string& name) {
            auto g = std::make_shared<UITapGestureRecognizer>();
            g->setNumberOfTapsRequired(taps);
            g->addAction([&seen, name](UIGestureRecognizer& r) {
                const Point p = r.locationInView(nullptr);
                seen = name + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
            });
            page->addGestureRecognizer(g);
            return g;
        };
        if (c.recognizers != Case::None) {
            auto single = add(1, "single");
            if (c.recognizers == Case::SingleAndDouble) single->requireGestureRecognizerToFail(add(2, "double"));
        }
        EXPECT_EQ(driver.touch(c.at, c.taps), c.error.empty()) << driver.lastError();
        EXPECT_EQ(driver.lastError(), c.error);
        EXPECT_EQ(seen, c.seen);
        page->removeFromSuperview();
    }
    // While an alert is open the finger does not reach the screen under it.
    ASSERT_TRUE(driver.tap("Save"));
    driver.settle();
    EXPECT_FALSE(driver.touch());
    EXPECT_EQ(driver.lastError(), "an alert is open: answer it first");
}

namespace {
class PagerRecorder : public UIScrollViewDelegate {
public:
    std::vector<std::string> calls;
    void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("begin"); }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool d) override {
        calls.push_back(d ? "end-drag decelerating" : "end-drag");
    }
    void scrollViewDidEndDecelerating(UIScrollView& s) override {
        calls.push_back("stopped at " + std::to_string(int(s.contentOffset().y)) + "," +
                        std::to_string(int(s.contentOffset().x)));
    }
};
}  // namespace

TEST_F(UIDriverTest, PageTurnsTheFrontPagingScrollViewLikeASwipe) {
    auto detail = openDetail();
    EXPECT_FALSE(driver.page("next"));
    EXPECT_EQ(driver.lastError(), "nothing on screen turns pages");
    auto pager = std::make_shared<UIScrollView>(Rect(0, 0, 200, 100));
    pager->setPagingEnabled(true);
    pager->setContentSize(Size{200, 300});
    auto recorder = std::make_shared<PagerRecorder>();
    pager->setScrollDelegate(recorder);
    detail->view()->addSubview(pager);

    EXPECT_TRUE(driver.page("next"));
    EXPECT_TRUE(driver.page("next"));
    EXPECT_FALSE(driver.page("next"));
    EXPECT_EQ(driver.lastError(), "there is no next page");
    EXPECT_TRUE(driver.page("previous"));
    EXPECT_FALSE(driver.page("sideways"));
    EXPECT_FALSE(driver.page("left"));
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"begin", "end-drag decelerating", "stopped at 100,0", "begin",
                                        "end-drag decelerating", "stopped at 200,0", "begin",
                                        "end-drag decelerating", "stopped at 100,0"}));
    // A hidden pager is not on screen.
    pager->setHidden(true);
    EXPECT_FALSE(driver.page("previous"));
}

TEST_F(UIDriverTest, PageAcrossWithoutDecelerationEndsTheDragOnTheNewPage) {
    auto detail = openDetail();
    auto pager = std::make_shared<UIScrollView>(Rect(0, 0, 200, 100));
    pager->setPagingEnabled(true);
    pager->setContentSize(Size{600, 100});
    auto recorder = std::make_shared<PagerRecorder>();
    pager->setScrollDelegate(recorder);
    detail->view()->addSubview(pager);

    EXPECT_TRUE(driver.page("right", false));
    EXPECT_EQ(pager->contentOffset().x, 200);
    EXPECT_FALSE(pager->isDragging());
    EXPECT_TRUE(driver.page("right"));
    EXPECT_FALSE(driver.page("right"));
    EXPECT_TRUE(driver.page("left", false));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"begin", "end-drag", "begin", "end-drag decelerating",
                                                         "stopped at 0,400", "begin", "end-drag"}));
}

namespace {
class WarnedController : public UIViewController {
public:
    explicit WarnedController(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void didReceiveMemoryWarning() override { log_.push_back(name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};
}  // namespace

TEST_F(UIDriverTest, MemoryWarningReachesEveryControllerWhoseViewLoaded) {
    std::vector<std::string> log;
    auto root = std::make_shared<WarnedController>("root", log);
    auto child = std::make_shared<WarnedController>("child", log);
    root->addChildViewController(child);
    auto win = showInWindow(root);
    // Off screen, as a viewer whose view another screen shows.
    auto apart = std::make_shared<WarnedController>("apart", log);
    apart->loadViewIfNeeded();
    UIDriver own(win);
    EXPECT_TRUE(own.memoryWarning());
    EXPECT_EQ(log, (std::vector<std::string>{"root", "apart"}));
    apart.reset();
    child->loadViewIfNeeded();
    log.clear();
    EXPECT_TRUE(own.memoryWarning());
    EXPECT_EQ(log, (std::vector<std::string>{"root", "child"}));
}

namespace {
// Rows that each show a "Go" button, and a select button shown in select mode.
class ButtonRowCell : public UITableViewCell {
public:
    ButtonRowCell() : UITableViewCell(UITableViewCellStyle::Default, "ButtonRow") {
        go = std::make_shared<UIButton>(Rect(200, 5, 60, 30));
        go->setTitleForState("Go", UIControlStateNormal);
        select = std::make_shared<UIButton>(Rect(0, 0, 40, 44));
        select->setTitleForState("Select", UIControlStateNormal);
        select->setHidden(true);
        select->addAction([this](UIControl&) { marked = !marked; }, UIControlEventTouchUpInside);
        contentView()->addSubview(go);
        contentView()->addSubview(select);
    }
    std::shared_ptr<UIButton> go;
    std::shared_ptr<UIButton> select;
    bool marked = false;

protected:
    std::shared_ptr<UIControl> markControl() const override { return select; }
    void describeRowStates(std::vector<std::string>& states) const override {
        if (marked) states.push_back("marked");
    }
};

class ButtonRows : public UITableViewController {
public:
    std::vector<std::shared_ptr<ButtonRowCell>> cells;
    std::vector<int64_t> gone;
    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return 3; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        auto cell = std::make_shared<ButtonRowCell>();
        cell->textLabel()->setText("file" + std::to_string(ip.row()));
        const int64_t row = ip.row();
        cell->go->addAction([this, row](UIControl&) { gone.push_back(row); }, UIControlEventTouchUpInside);
        cells.push_back(cell);
        return cell;
    }
};
}  // namespace

TEST_F(UIDriverTest, ButtonsInRowsAreNamedByTheirRowAndSelectButtonsAreTheRowsMark) {
    auto rows = std::make_shared<ButtonRows>();
    window->setRootViewController(rows);
    driver.settle();
    const std::string screen = driver.screenText();
    for (int row = 0; row < 3; ++row) {
        const std::string n = std::to_string(row);
        EXPECT_NE(screen.find("row " + n + ": file" + n + "\nrow " + n + " button: Go\n"), std::string::npos) << screen;
    }
    // Every row shows the same button: the row's name reaches each one.
    EXPECT_TRUE(driver.tap("row 2 Go")) << driver.lastError();
    EXPECT_TRUE(driver.tap("row 1 button: Go")) << driver.lastError();
    EXPECT_FALSE(driver.tap("row 7 Go"));
    EXPECT_EQ(rows->gone, (std::vector<int64_t>{2, 1}));

    // The select button is no line of its own; `mark` taps it once it shows.
    ASSERT_EQ(rows->cells.size(), 3u);
    EXPECT_FALSE(driver.markRow(1));
    EXPECT_EQ(driver.lastError(), "the select button of row 1 is not shown (tap (edit) or Select first)");
    for (auto& cell : rows->cells) cell->select->setHidden(false);
    EXPECT_EQ(driver.screenText().find("Select"), std::string::npos) << driver.screenText();
    EXPECT_TRUE(driver.markRow(1)) << driver.lastError();
    EXPECT_NE(driver.screenText().find("row 1: file1 (marked)\n"), std::string::npos) << driver.screenText();
}

namespace {
// The demo on a pad, the detail screen open with its name field focused.
class UIDriverSheetTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Pad);
        Device::currentDevice().setScreenSize(1024, 768);
        window = quilltest::showDemo(list);
        nav = std::static_pointer_cast<UINavigationController>(window->rootViewController());
        EXPECT_TRUE(driver.tapRow(0));
        driver.settle();
        EXPECT_TRUE(driver.tap("Name"));
    }
    // A list of servers in its own navigation stack, to present.
    std::shared_ptr<UINavigationController> sheet(UIModalPresentationStyle style) {
        sheetList = std::make_shared<quilltest::DemoList>();
        auto flow = std::make_shared<UINavigationController>(sheetList);
        flow->setModalPresentationStyle(style);
        return flow;
    }
    std::shared_ptr<quilltest::DemoList> list, sheetList;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> nav;
    UIDriver driver;
};
}  // namespace

// A sheet presented over the whole window: the screen below is neither shown
// nor reached by any verb (its button by name, its focused field by typing,
// a point beside the sheet), and the sheet's rows are numbered from 0.
TEST_F(UIDriverSheetTest, WhatAPresentedSheetCoversTakesNoCommand) {
    auto detail = std::dynamic_pointer_cast<quilltest::DemoDetail>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(nav->presentViewController(sheet(UIModalPresentationStyle::FormSheet), false));
    const std::string screen = driver.screenText();
    EXPECT_EQ(screen.find("Save"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("field:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("title: Servers\nbar button: Add\nrow 0: ftp.example.com (more)\n"), std::string::npos)
        << screen;
    EXPECT_FALSE(driver.tap("Save"));
    EXPECT_FALSE(driver.type("typed"));
    EXPECT_EQ(driver.lastError(), "the field with focus lies under an open sheet: close it first");
    EXPECT_FALSE(driver.clear());
    EXPECT_FALSE(driver.pressReturn());
    // The Save button's middle lies beside the sheet, on the screen below.
    const Rect save = detail->view()->convertRectToView(Rect(10, 150, 100, 40), nullptr);
    EXPECT_FALSE(driver.touch(Point{save.midX(), save.midY()}));
    EXPECT_EQ(driver.lastError(), "that point lies under an open sheet: close it first");
    EXPECT_EQ(detail->nameField->text(), "");
    EXPECT_TRUE(detail->events.empty());
    // Row 1 is the sheet's second.
    ASSERT_TRUE(driver.tapRow(1));
    driver.settle();
    EXPECT_NE(driver.screenText().find("title: sftp.example.org"), std::string::npos) << driver.screenText();
    EXPECT_EQ(nav->topViewController(), detail);
    // Closed, the screen below is reached again.
    nav->dismissViewControllerAnimated(false);
    EXPECT_TRUE(driver.type("typed"));
    EXPECT_EQ(detail->nameField->text(), "typed");
}

// A screen presented in the context of one pane covers that pane only: the
// pane's content under it is gone, though the presenter is a clear host
// beside that content, and the pane beside keeps its button, as a finger
// reaches it.
TEST_F(UIDriverSheetTest, AScreenPresentedInAPanesContextLeavesThePaneBeside) {
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    auto beside = std::make_shared<UIButton>(Rect(20, 100, 200, 40));
    beside->setTitleForState("Beside", UIControlStateNormal);
    int besideTaps = 0;
    beside->addAction([&besideTaps](UIControl&) { ++besideTaps; }, UIControlEventTouchUpInside);
    root->view()->addSubview(beside);
    auto pane = std::make_shared<UIView>(Rect(300, 0, 724, 768));
    root->view()->addSubview(pane);
    auto content = std::make_shared<UIView>(pane->bounds());
    auto under = std::make_shared<UIButton>(Rect(20, 100, 200, 40));
    under->setTitleForState("Under", UIControlStateNormal);
    content->addSubview(under);
    pane->addSubview(content);
    // The flow over the pane is presented by a clear host laid over its content.
    auto host = std::make_shared<UIViewController>();
    host->view()->setFrame(pane->bounds());
    host->view()->setBackgroundColor(Color::clearColor());
    root->addChildViewController(host);
    pane->addSubview(host->view());
    host->didMoveToParentViewController(root.get());
    host->setDefinesPresentationContext(true);
    ASSERT_NE(driver.screenText().find("button: Under"), std::string::npos) << driver.screenText();

    ASSERT_TRUE(host->presentViewController(sheet(UIModalPresentationStyle::CurrentContext), false));
    const std::string screen = driver.screenText();
    EXPECT_EQ(screen.find("Under"), std::string::npos) << screen;
    EXPECT_NE(screen.find("button: Beside"), std::string::npos) << screen;
    EXPECT_NE(screen.find("row 0: ftp.example.com"), std::string::npos) << screen;
    EXPECT_FALSE(driver.tap("Under"));
    EXPECT_TRUE(driver.tap("Beside"));
    EXPECT_EQ(besideTaps, 1);
}

// The pad's older popover covers the whole window with the layer under its
// box: the screen below is neither shown nor reached (its button by name,
// its switch by number, its focused field by typing), while the box's rows
// are numbered from 0; a finger's touch outside the box lands on the layer
// and closes the popover, not on what lies beneath.
TEST_F(UIDriverSheetTest, WhatAPopoverCoversTakesNoCommandAndATouchOutsideClosesIt) {
    auto detail = std::dynamic_pointer_cast<quilltest::DemoDetail>(nav->topViewController());
    ASSERT_TRUE(detail);
    auto saveButton = std::dynamic_pointer_cast<UIButton>(detail->view()->subviews()[3]);
    ASSERT_TRUE(saveButton);
    auto popover = std::make_shared<UIPopoverController>(sheet(UIModalPresentationStyle::FullScreen));
    ASSERT_TRUE(popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        saveButton->bounds(), saveButton, UIPopoverArrowDirectionUp, false));
    const std::string screen = driver.screenText();
    EXPECT_EQ(screen.find("Save"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("field:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("switch"), std::string::npos) << screen;
    EXPECT_NE(screen.find("title: Servers\nbar button: Add\nrow 0: ftp.example.com"), std::string::npos) << screen;
    EXPECT_FALSE(driver.tap("Save"));
    EXPECT_FALSE(driver.toggleSwitch(0));
    EXPECT_FALSE(driver.type("typed"));
    EXPECT_EQ(driver.lastError(), "the field with focus lies under an open sheet: close it first");
    EXPECT_FALSE(driver.back());
    ASSERT_TRUE(driver.tapRow(1));
    driver.settle();
    EXPECT_NE(driver.screenText().find("title: sftp.example.org"), std::string::npos) << driver.screenText();
    EXPECT_EQ(nav->topViewController(), detail);
    EXPECT_EQ(detail->nameField->text(), "");
    EXPECT_FALSE(detail->passive->isOn());

    // Save's middle lies outside the box: the touch closes the popover and
    // Save does not hear it.
    const Rect save = saveButton->convertRectToView(saveButton->bounds(), nullptr);
    ASSERT_FALSE(popover->popoverView()->frame().containsPoint(Point{save.midX(), save.midY()}));
    EXPECT_TRUE(driver.touch(Point{save.midX(), save.midY()})) << driver.lastError();
    driver.settle();
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(driver.screenText().find("title: Servers"), std::string::npos) << driver.screenText();
    EXPECT_FALSE(driver.describe().hasModal()) << "Save was not pressed";
    EXPECT_TRUE(driver.type("typed"));
    EXPECT_EQ(detail->nameField->text(), "typed");
    EXPECT_TRUE(driver.tap("Save"));
    EXPECT_TRUE(driver.describe().hasModal());
}
