/*
 * Drives table views through their data source and delegate calls and checks what they show, what
 * they report and which cells they keep. NamesController serves a short list that changes between
 * reloads, LongList a hundred thousand rows, and StoredCells a table with no controller. A test
 * usually alters the source, reloads or touches the table, then compares the logged events, the
 * described screen or the row geometry. Cells go back to a pool at a reload or a scroll and come
 * out for other rows, so one object can stand for several rows in turn.
 */
#include "platform/ui/UITableView.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITableViewController.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {

// Records reuse and state changes. The editing flag is read inside both callbacks, so the entries
// show on which side of the change each one is called.
class CountingCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;
    void prepareForReuse() override { ++reuses; }
    void willTransitionToState(uint64_t state) override {
        transitions.push_back("will " + std::to_string(state) + (isEditing() ? " from editing" : ""));
    }
    void didTransitionToState(uint64_t state) override {
        transitions.push_back("did " + std::to_string(state) + (isEditing() ? " editing" : ""));
    }
    int reuses = 0;
    Strings transitions;
};

// A screen listing names in one section, reusing "Name" cells, and logging
// what the table tells it.
class NamesController : public UITableViewController {
public:
    // The table counts these at a reload, so a test that adds or removes a name must tell the
    // table before it looks at the rows.
    Strings names{"alpha", "beta", "gamma", "delta"};
    Strings events;
    int made = 0;
    // When set, it takes the place of any tapped row. When empty, the tapped row itself is
    // selected, so leaving it empty does not refuse a selection.
    std::optional<NSIndexPath> redirectSelection;
    bool rowsEditable = true;
    // The height and the view below are read at a reload, so setting them has no effect until
    // then.
    std::optional<double> footerHeight;
    std::shared_ptr<UIView> footer;

    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override {
        return static_cast<int64_t>(names.size());
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& ip) override {
        // Comes back null while the pool holds no "Name" cell, which is when a new one is made and
        // counted.
        auto cell = table.dequeueReusableCellWithIdentifier("Name");
        if (!cell) {
            cell = std::make_shared<CountingCell>(UITableViewCellStyle::Default, "Name");
            ++made;
        }
        // Set for new and reused cells alike, as a reused one still carries the name of its former
        // row.
        cell->textLabel()->setText(names[ip.row()]);
        return cell;
    }
    // The taller first row makes positions uneven: row n above 0 starts at 60 + (n - 1) * 40, so
    // row 1 is at 60 and row 10 at 420.
    std::optional<double> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return ip.row() == 0 ? 60.0 : 40.0;
    }
    std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return redirectSelection ? redirectSelection : std::optional<NSIndexPath>(ip);
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        events.push_back("select " + std::to_string(ip.row()));
    }
    void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        events.push_back("deselect " + std::to_string(ip.row()));
    }
    bool tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) override { return rowsEditable; }
    std::optional<double> tableViewHeightForFooterInSection(UITableView&, int64_t) override { return footerHeight; }
    std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, int64_t) override { return footer; }
    void tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table, UITableViewCellEditingStyle style,
                                                      const NSIndexPath& ip) override {
        // The first number is the editing style and the second the row, so "commit 1 1" is style 1
        // for row 1.
        events.push_back("commit " + std::to_string(static_cast<int>(style)) + " " + std::to_string(ip.row()));
        // The name goes before the row does, so that the row count already agrees with the table
        // when it is told of the deletion.
        names.erase(names.begin() + ip.row());
        table.deleteRowsAtIndexPaths({ip}, UITableViewRowAnimation::Automatic);
    }
};

}  // namespace

class UITableViewTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = showInWindow(screen);
        // Taken after the window shows the screen, when the table exists and has loaded its rows.
        table = screen->tableView();
    }
    // Describes the window and keeps just the rows and buttons, one to a line in screen order. A
    // Delete button therefore appears right after the row it belongs to, and other kinds of
    // element do not disturb the comparison.
    std::string rows() {
        std::string out;
        auto description = ScreenDescriber::describeWindow(window);
        for (auto& e : description.elements()) {
            if (e.kind == ScreenElementKind::Row || e.kind == ScreenElementKind::Button) out += e.line() + "\n";
        }
        return out;
    }

    std::shared_ptr<NamesController> screen = std::make_shared<NamesController>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(UITableViewTest, RowsAreMadeOnAppearanceAndStackedByHeight) {
    ASSERT_TRUE(table->hasLoadedData());
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 60, table->bounds().width(), 40));
    EXPECT_EQ(table->contentSize().height, 60 + 3 * 40);
    EXPECT_EQ(rows(), "row 0: alpha\nrow 1: beta\nrow 2: gamma\nrow 3: delta\n");
}

TEST_F(UITableViewTest, SectionFooterFollowsTheRowsAtTheHeightTheDelegateGives) {
    screen->footer = std::make_shared<UIView>(Rect(0, 0, 1, 1));
    screen->footerHeight = 9.0;
    table->reloadData();
    EXPECT_EQ(table->footerViewForSection(0), screen->footer);
    EXPECT_EQ(screen->footer->superview().get(), table.get());
    // The rows end at 60 + 3 * 40 = 180. The footer's own 1 by 1 size is dropped for the table's
    // width and the delegate's height of 9.
    EXPECT_EQ(screen->footer->frame(), Rect(0, 180, table->bounds().width(), 9));
    EXPECT_EQ(table->contentSize().height, 180 + 9);

    screen->footer.reset();
    screen->footerHeight.reset();
    table->reloadData();
    EXPECT_EQ(table->footerViewForSection(0), nullptr) << "the old footer is taken out at a reload";
    EXPECT_EQ(table->contentSize().height, 180);
}

TEST_F(UITableViewTest, ReloadReusesCellsByIdentifier) {
    // Holding these pointers keeps the four old cells alive, so an equal pointer later means the
    // same cell and not a new one at an old address.
    auto before = table->visibleCells();
    screen->names = {"one", "two"};
    table->reloadData();
    // The reload puts four cells in the pool and takes two out for the new names, which leaves two
    // there.
    EXPECT_EQ(screen->made, 4) << "no new cell while the pool has some";
    EXPECT_EQ(table->reusePoolSize("Name"), 2u);
    auto after = table->visibleCells();
    ASSERT_EQ(after.size(), 2u);
    for (auto& cell : after) {
        EXPECT_NE(std::find(before.begin(), before.end(), cell), before.end());
        EXPECT_EQ(std::static_pointer_cast<CountingCell>(cell)->reuses, 1);
    }
    EXPECT_EQ(rows(), "row 0: one\nrow 1: two\n");
    // Pooled cells are out of the table and answer no index path.
    EXPECT_EQ(before.size(), 4u);
    int outside = 0;
    for (auto& cell : before) {
        if (!table->indexPathForCell(*cell)) {
            ++outside;
            EXPECT_EQ(cell->superview(), nullptr);
        }
    }
    EXPECT_EQ(outside, 2);
}

// A part a row adds itself stays in front of the row's content view, which
// the row puts in only when it is first laid out or asked for its labels.
TEST_F(UITableViewTest, ARowsOwnPartsStayInFrontOfItsContentView) {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "");
    auto button = std::make_shared<UIButton>(Rect(0, 0, 80, 44));
    cell->addSubview(button);
    cell->layoutSubviews();
    cell->textLabel()->setText("row");
    ASSERT_NE(cell->contentView()->superviewPointer(), nullptr);
    // The point is the middle of the 80 by 44 button. A content view lying in front would be hit
    // in its place.
    EXPECT_EQ(cell->hitTest(Point{40, 22}), button);
}

TEST_F(UITableViewTest, CellsLeadToTheirTableAndKnowTheirIndexPath) {
    auto cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tableView(), table);
    EXPECT_EQ(table->indexPathForCell(*cell), NSIndexPath(0, 2));
    // A label inside the cell reaches the table through its superviews.
    EXPECT_TRUE(cell->textLabel()->isDescendantOfView(table.get()));
    // There are four rows, and a path past the last one gives null instead of a fault.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 9}), nullptr);
}

TEST_F(UITableViewTest, SingleSelectionMovesAndTellsTheDelegate) {
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 1}));
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 3}));
    // The old row is deselected before the new one is reported as selected.
    EXPECT_EQ(screen->events, (Strings{"select 1", "deselect 1", "select 3"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 3));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    table->reloadData();
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "a reload clears the selection";
}

TEST_F(UITableViewTest, DelegateCanRedirectOrRefuseASelection) {
    screen->redirectSelection = NSIndexPath(0, 0);
    // The tap is on row 2, but the delegate's answer, row 0, is the one selected.
    table->tapRowAtIndexPath({0, 2});
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 0));
    table->setAllowsSelection(false);
    EXPECT_FALSE(table->tapRowAtIndexPath({0, 1}));
}

TEST_F(UITableViewTest, EditModeTogglesCheckMarks) {
    table->setAllowsMultipleSelectionDuringEditing(true);
    table->tapRowAtIndexPath({0, 0});  // selected before edit mode: cleared by it
    screen->setEditing(true, false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    table->tapRowAtIndexPath({0, 1});
    table->tapRowAtIndexPath({0, 3});
    table->tapRowAtIndexPath({0, 1});
    // Row 1 was tapped twice, which turned it on and off again, so row 3 is left.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<NSIndexPath>{{0, 3}}));
    EXPECT_EQ(rows(), "row 0: [ ] alpha\nrow 1: [ ] beta\nrow 2: [ ] gamma\nrow 3: [x] delta\n");
    // Row 0 has no "deselect" entry: entering edit mode clears the selection without telling the
    // delegate.
    EXPECT_EQ(screen->events, (Strings{"select 0", "select 1", "select 3", "deselect 1"}));
    screen->setEditing(false, false);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    EXPECT_EQ(rows(), "row 0: alpha\nrow 1: beta\nrow 2: gamma\nrow 3: delta\n");
}

TEST_F(UITableViewTest, EditModeWithoutSelectionDuringEditingIgnoresTaps) {
    screen->setEditing(true, false);
    // Edit mode has a switch of its own for selection, so a tap that works outside it is refused
    // here until that switch is on.
    EXPECT_FALSE(table->tapRowAtIndexPath({0, 1}));
    table->setAllowsSelectionDuringEditing(true);
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 1}));
    EXPECT_EQ(rows().find("[x]"), std::string::npos) << "single selection shows no check marks";
}

TEST_F(UITableViewTest, SwipeShowsDeleteAndPressingItCommits) {
    EXPECT_TRUE(table->swipeRowAtIndexPath({0, 1}));
    EXPECT_EQ(rows(), "row 0: alpha\nrow 1: beta\nbutton: Delete\nrow 2: gamma\nrow 3: delta\n");
    // Pressing the button calls the controller's commit method, which removes the name and then
    // the row, so "beta" is gone from the next description.
    EXPECT_TRUE(table->pressDeleteConfirmation());
    EXPECT_EQ(screen->events, (Strings{"commit 1 1"}));
    EXPECT_EQ(rows(), "row 0: alpha\nrow 1: gamma\nrow 2: delta\n");
    EXPECT_TRUE(warnings.empty());
}

TEST_F(UITableViewTest, SwipeIsRefusedInEditModeOrForRowsThatCannotBeEdited) {
    screen->setEditing(true, false);
    EXPECT_FALSE(table->swipeRowAtIndexPath({0, 1}));
    // Edit mode is left again so that the second refusal can come from rowsEditable alone.
    screen->setEditing(false, false);
    screen->rowsEditable = false;
    EXPECT_FALSE(table->swipeRowAtIndexPath({0, 1}));
    // Both swipes were refused, so no button is showing and there is nothing to press.
    EXPECT_FALSE(table->pressDeleteConfirmation());
}

TEST_F(UITableViewTest, RowsAreToldOfEveryStateChangeOnceAroundIt) {
    // Looks the cell up afresh at each call, because a reload may give the row another cell. The
    // cast gives null for a missing row, which the assertion below catches.
    auto row = [&](int64_t r) { return std::dynamic_pointer_cast<CountingCell>(table->cellForRowAtIndexPath({0, r})); };
    ASSERT_TRUE(row(1));
    EXPECT_TRUE(row(1)->transitions.empty()) << "a row handed out in the default state hears nothing";

    table->swipeRowAtIndexPath({0, 1});
    table->hideDeleteConfirmation();
    // The swipe takes the row to state 2 and hiding the button takes it back to 0, each step with
    // a call before and after it.
    EXPECT_EQ(row(1)->transitions, (Strings{"will 2", "did 2", "will 0", "did 0"}));
    EXPECT_TRUE(row(2)->transitions.empty());

    // Emptied so that the entries that follow come from edit mode alone.
    row(1)->transitions.clear();
    screen->setEditing(true, true);
    screen->setEditing(true, true);
    // The flag is off in "will 1" and on in "did 1 editing", so it changes between the two calls.
    EXPECT_EQ(row(1)->transitions, (Strings{"will 1", "did 1 editing"})) << "the same mode again is no change";
    table->reloadData();
    // This holds whichever cell row 1 now has: the emptied one and the others have each heard just
    // the two calls for edit mode.
    EXPECT_EQ(row(1)->transitions.size(), 2u) << "a reload in the same mode is no change";
    screen->setEditing(false, true);
    EXPECT_EQ(row(1)->transitions.back(), "did 0");
}

TEST_F(UITableViewTest, TapWhileDeleteShowsOnlyHidesIt) {
    table->swipeRowAtIndexPath({0, 2});
    // The tap counts as handled, yet selects nothing: it is spent on hiding the button, so the log
    // stays empty.
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 0}));
    EXPECT_FALSE(table->rowShowingDeleteConfirmation());
    EXPECT_TRUE(screen->events.empty());
}

TEST_F(UITableViewTest, ReloadRowsReplacesOnlyThoseRows) {
    auto untouched = table->cellForRowAtIndexPath({0, 0});
    screen->names[2] = "GAMMA";
    table->reloadRowsAtIndexPaths({{0, 2}}, UITableViewRowAnimation::None);
    // The same object must still serve row 0, not merely one with the same text.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), untouched);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "GAMMA");
    // A row reload after the count changed is a fault: logged, and the table reloads whole.
    screen->names.push_back("epsilon");
    table->reloadRowsAtIndexPaths({{0, 0}}, UITableViewRowAnimation::None);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
}

TEST_F(UITableViewTest, ScrollToRowKeepsWithinTheContent) {
    screen->names.assign(30, "row");
    // Thirty rows are 60 + 29 * 40 = 1220 high. With the height of 200 set next, the offset can go
    // from 0 to 1020.
    table->reloadData();
    table->setFrame(Rect(0, 0, 320, 200));
    struct Case {
        int64_t row;
        UITableViewScrollPosition position;
        double offset;
    } cases[] = {
        {0, UITableViewScrollPosition::Top, 0},
        {10, UITableViewScrollPosition::Top, 60 + 9 * 40},
        {10, UITableViewScrollPosition::Middle, 60 + 9 * 40 + 20 - 100},
        {10, UITableViewScrollPosition::Bottom, 60 + 10 * 40 - 200},
        {29, UITableViewScrollPosition::Top, 60 + 29 * 40 - 200},  // clamped to the end
        {1, UITableViewScrollPosition::Bottom, 0},                 // clamped to the start
    };
    // For the clamped cases, row 29 starts at 1180 but the offset stops at 1020, and row 1 ends at
    // 100, which would need an offset of -100 and gets 0.
    for (const auto& c : cases) {
        table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset) << "row " << c.row;
    }
    // A row that does not exist is reported as a warning.
    table->scrollToRowAtIndexPath({0, 99}, UITableViewScrollPosition::Top, false);
    EXPECT_EQ(warnings.size(), 1u);
}

namespace {
// A data source that keeps one cell per row and hands back the same ones.
class StoredCells : public UITableViewDataSource {
public:
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return static_cast<int64_t>(cells.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return cells[ip.row()];
    }
};
}  // namespace

TEST_F(UITableViewTest, DataSourceThatReturnsStoredCellsWorksAcrossReloads) {
    auto source = std::make_shared<StoredCells>();
    for (int i = 0; i < 3; ++i) {
        source->cells.push_back(std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Stored"));
        source->cells.back()->textLabel()->setText("cell " + std::to_string(i));
    }
    auto stored = std::make_shared<UITableView>(Rect(0, 0, 320, 400));
    stored->setDataSource(source);
    stored->reloadData();
    // The first reload put the cells in the table; the second has to take them out and accept the
    // same objects back. One left in the pool could be handed out for another row while still in
    // use.
    stored->reloadData();
    EXPECT_EQ(stored->reusePoolSize("Stored"), 0u) << "handed-back cells leave the pool";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored->cellForRowAtIndexPath({0, i}), source->cells[i]);
        EXPECT_EQ(source->cells[i]->superview(), stored);
    }
}

TEST_F(UITableViewTest, RegisteredFactoryMakesCellsWhenThePoolIsEmpty) {
    auto t = std::make_shared<UITableView>();
    // With neither a pooled cell nor a factory for the name, the result is null and a warning is
    // logged.
    EXPECT_EQ(t->dequeueReusableCellWithIdentifierForIndexPath("Unknown", {0, 0}), nullptr);
    EXPECT_EQ(warnings.size(), 1u);
    t->registerCellFactory("Made", [] { return std::make_shared<UITableViewCell>(UITableViewCellStyle::Subtitle, "Made"); });
    // Nothing named "Made" is in the pool, so the factory runs, and the Subtitle style shows that
    // the cell is its own.
    auto cell = t->dequeueReusableCellWithIdentifierForIndexPath("Made", {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->style(), UITableViewCellStyle::Subtitle);
    EXPECT_TRUE(cell->detailTextLabel());
}

namespace {

// A long list of 44-point rows that counts the cells it makes and hears
// which rows leave the screen.
class LongList : public UITableViewController {
public:
    int64_t count = 100000;
    // When false, the pool is not asked and each request builds a new cell, while the cells of
    // rows that leave still go back to the table.
    bool reuse = true;
    int made = 0;
    int64_t asked = 0;
    // Rows in the order in which they left the screen, as the table reports them.
    std::vector<int64_t> ended;

    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return count; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& ip) override {
        ++asked;
        auto cell = reuse ? table.dequeueReusableCellWithIdentifier("Item") : nullptr;
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Item");
            ++made;
        }
        cell->textLabel()->setText("item " + std::to_string(ip.row()));
        return cell;
    }
    void tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView&, UITableViewCell&,
                                                        const NSIndexPath& ip) override {
        ended.push_back(ip.row());
    }
};

}  // namespace

class UITableViewLongListTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = showInWindow(list);
        table = list->tableView();
        // Which rows get cells depends on the table's height, so the layout is settled before a
        // test counts them.
        window->layoutIfNeeded();
    }
    std::string screenText() { return ScreenDescriber::describeWindow(window).text(); }
    // Cells that fill the table and its margins above and below.
    size_t reach() const {
        // The division gives the rows that fit whole, and the 2 allows for one cut off at each
        // end. A span of 100 points gives 2 + 2 = 4, as it can touch the end of one row, two whole
        // rows and the start of a fourth.
        return static_cast<size_t>((table->bounds().height() + 2 * UITableView::kRowMargin) / 44.0) + 2;
    }

    std::shared_ptr<LongList> list = std::make_shared<LongList>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

TEST_F(UITableViewLongListTest, OnlyTheRowsInReachHaveCellsAndTheyAreReusedAsTheListScrolls) {
    EXPECT_EQ(table->numberOfRowsInSection(0), 100000);
    // The full height is known from the row count and height, though few of the rows have cells.
    EXPECT_EQ(table->contentSize().height, 100000 * 44.0);
    EXPECT_LE(table->visibleCells().size(), reach());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5000}), nullptr) << "no cell for a row far away";
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 5000}), Rect(0, 5000 * 44.0, table->bounds().width(), 44));

    // Thirteen jumps, from row 100 to row 95128. Each goes far past the rows in reach, so the
    // cells have to change rows every time, and the last still has enough rows below it to stand
    // at the top.
    for (int64_t row = 100; row < 100000; row += 7919) {
        table->scrollToRowAtIndexPath({0, row}, UITableViewScrollPosition::Top, false);
        auto cell = table->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->textLabel()->text(), "item " + std::to_string(row));
        EXPECT_EQ(table->indexPathForCell(*cell), NSIndexPath(0, row));
        EXPECT_LE(table->visibleCells().size(), reach());
    }
    // The count covers the first screen and all the jumps, so it stays this low only if the jumps
    // are served from the pool.
    EXPECT_LE(static_cast<size_t>(list->made), reach()) << "cells of rows that left are handed out again";
    EXPECT_LE(table->reusePoolSize("Item"), reach());
    EXPECT_FALSE(list->ended.empty()) << "the delegate hears of rows that leave";
}

TEST_F(UITableViewLongListTest, ADataSourceThatNeverReusesKeepsThePoolBounded) {
    list->reuse = false;
    table->reloadData();
    // Each step of 400 points moves about nine rows out and nine new cells in. Over 300 steps, a
    // pool without a limit would gather some 2,700 cells.
    for (int step = 0; step < 300; ++step) table->setContentOffset(Point{0, step * 400.0});
    EXPECT_LE(table->reusePoolSize("Item"), UITableView::kReusePoolLimit);
}

TEST_F(UITableViewLongListTest, ItsDescriptionListsTheRowsOnScreenNumberedByTheirPlace) {
    // Puts the top edge of row 40 exactly at the top of the table, so row 39 is just out of sight
    // though it may still have a cell.
    table->setContentOffset(Point{0, 40 * 44.0});
    const std::string text = screenText();
    EXPECT_NE(text.find("row 40: item 40\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("row 39:"), std::string::npos) << "a row kept ready above the screen is not on it\n" << text;
    // Adding 0.999 before the cut to a whole number counts a partly shown row. A height of 480
    // shows 10.9 rows, counted as 11, so the last is row 50; at 440 it is 10 rows and row 49.
    const auto last = 40 + static_cast<int64_t>(table->bounds().height() / 44.0 + 0.999) - 1;
    EXPECT_NE(text.find("rows 40\u2013" + std::to_string(last) + " of 100,000\n"), std::string::npos) << text;

    // Three rows are 132 points high, far less than the offset of 1760, so the reload has to bring
    // the offset back for them to be seen.
    list->count = 3;
    table->reloadData();
    const std::string few = screenText();
    EXPECT_NE(few.find("row 0: item 0\nrow 1: item 1\nrow 2: item 2\n"), std::string::npos)
        << "a list that shrank takes the offset back\n" << few;
    EXPECT_EQ(few.find(" of "), std::string::npos) << "all rows show: no count\n" << few;
}

TEST_F(UITableViewLongListTest, ASelectedRowKeepsItsStateWhenItScrollsAwayAndBack) {
    table->selectRowAtIndexPath(NSIndexPath(0, 2), false, UITableViewScrollPosition::None);
    // Row 2 loses its cell here, so its selection has to be kept by the table under the index path
    // and not in the cell.
    table->setContentOffset(Point{0, 50000 * 44.0});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), nullptr);
    auto reused = table->cellForRowAtIndexPath({0, 50000});
    ASSERT_TRUE(reused);
    EXPECT_FALSE(reused->isSelected()) << "a reused cell does not bring the old row's selection";
    table->setContentOffset(Point{0, 0});
    auto back = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(back);
    // The cell that returns may be another object, so the table has to mark it as selected again
    // when it gives it the row.
    EXPECT_TRUE(back->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath(0, 2));
}
