/*
 * Tests a search bar and a refresh control on a live table, driven as a user would drive them: by
 * taps, typing and pulls sent through the driver or as console script lines. SearchList is screen,
 * table delegate and search bar delegate in one, and it logs each callback to one list, so a test
 * can check the order of the calls as well as their number. Showing the screen in SetUp builds the
 * bar and the control, which the tests need before their first step.
 */
#include "platform/ui/UISearchBar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "UITestSupport.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UITableViewController.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {

// A list with a search bar as its header and a refresh control, logging
// what the bar and the control tell it.
class SearchList : public UITableViewController, public UISearchBarDelegate {
public:
    // Bar and control share this one log, and the tests compare it whole, so a further push in a
    // callback changes what they expect.
    Strings events;
    std::shared_ptr<UISearchBar> bar;
    // The bar asks before it clears as well as before it takes typed text, so false refuses both.
    bool acceptTyping = true;

    void viewDidLoad() override {
        bar = std::make_shared<UISearchBar>();
        bar->setPlaceholder("Search");
        // The shared pointer is of a base class unrelated to UISearchBarDelegate, so a dynamic
        // cast is needed to cross to that other base.
        bar->setDelegate(std::dynamic_pointer_cast<UISearchBarDelegate>(shared_from_this()));
        bar->sizeToFit();
        tableView()->setTableHeaderView(bar);
        auto refresh = std::make_shared<UIRefreshControl>();
        // The table keeps the control and the control keeps its action. A strong pointer in the
        // action would make the list own itself in a ring and never be freed.
        std::weak_ptr<SearchList> weak = std::static_pointer_cast<SearchList>(shared_from_this());
        refresh->addAction([weak](UIControl&) {
            if (auto self = weak.lock()) self->events.push_back("refresh");
        }, UIControlEventValueChanged);
        tableView()->setRefreshControl(refresh);
    }
    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return 1; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        auto cell = std::make_shared<UITableViewCell>();
        cell->textLabel()->setText("report.pdf");
        return cell;
    }

    void searchBarTextDidBeginEditing(UISearchBar& b) override {
        events.push_back("begin");
        b.setShowsCancelButton(true);
    }
    bool searchBarShouldChangeTextInRangeReplacementText(UISearchBar&, size_t, size_t, const std::string&) override {
        return acceptTyping;
    }
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override { events.push_back("text " + text); }
    void searchBarSearchButtonClicked(UISearchBar& b) override {
        events.push_back("search");
        // Giving up focus ends the editing, so "end" is logged after "search".
        b.resignFirstResponder();
    }
    void searchBarCancelButtonClicked(UISearchBar& b) override {
        events.push_back("cancel");
        // Setting the text from code makes no change callback, so no "text " entry comes between
        // "cancel" and "end".
        b.setText("");
        b.setShowsCancelButton(false);
        b.resignFirstResponder();
    }
    void searchBarTextDidEndEditing(UISearchBar&) override { events.push_back("end"); }
};

}  // namespace

class UISearchBarTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = showInWindow(screen);
    }
    // Runs the script one line at a time and returns all that the console printed. Callers search
    // the result for "!" to find a command that failed.
    std::string run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        ConsoleFrontEnd console(driver, in, out);
        for (std::string line; std::getline(in, line);) console.execute(line);
        return out.str();
    }
    std::shared_ptr<SearchList> screen = std::make_shared<SearchList>();
    std::shared_ptr<UIWindow> window;
    // Scripts and direct calls use this same driver, so a field focused in run() still has the
    // focus for a later driver.type().
    UIDriver driver;
};

TEST_F(UISearchBarTest, TheFieldIsTypedIntoClearedAndSearchedLikeAnyField) {
    EXPECT_NE(driver.screenText().find("field: [Search]"), std::string::npos);
    std::string out = run("tap [Search]\ntype ab\ntype c\nclear\ntype x\nreturn\n");
    EXPECT_EQ(out.find("!"), std::string::npos) << out;
    // Typing adds to what is there, so "ab" and "c" give "abc". Clearing reports an empty text,
    // which leaves the bare "text " entry.
    EXPECT_EQ(screen->events, (Strings{"begin", "text ab", "text abc", "text ", "text x", "search", "end"}));
    EXPECT_EQ(screen->bar->text(), "x");
    EXPECT_FALSE(screen->bar->isEditing());
}

TEST_F(UISearchBarTest, CancelButtonShowsOnlyWhileTheDelegateWantsIt) {
    // Nothing has been edited yet, so there is no button to tap; the delegate turns it on when
    // editing begins.
    EXPECT_FALSE(driver.tap("Cancel"));
    run("tap [Search]\ntype q\n");
    EXPECT_NE(driver.screenText().find("button: Cancel"), std::string::npos);
    EXPECT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(screen->events.back(), "end");
    EXPECT_EQ(screen->events[screen->events.size() - 2], "cancel");
    EXPECT_EQ(screen->bar->text(), "") << "text set by code tells nobody";
    EXPECT_EQ(driver.screenText().find("button: Cancel"), std::string::npos);
}

TEST_F(UISearchBarTest, RefusedTypingAndClearingChangeNothing) {
    run("tap [Search]\ntype ab\n");
    screen->acceptTyping = false;
    EXPECT_FALSE(driver.type("c"));
    EXPECT_FALSE(driver.clear());
    EXPECT_EQ(screen->bar->text(), "ab");
    // Without focus the clear fails for another reason, before the delegate's answer matters, as
    // the error text shows.
    screen->bar->resignFirstResponder();
    EXPECT_FALSE(driver.clear());
    EXPECT_EQ(driver.lastError(), "no field has focus");
}

TEST_F(UISearchBarTest, PullBeginsRefreshingOnceUntilTheOwnerEndsIt) {
    std::string out = run("pull\n");
    EXPECT_EQ(out.find("!"), std::string::npos) << out;
    EXPECT_NE(out.find("busy"), std::string::npos) << "a refreshing list shows as busy:\n" << out;
    EXPECT_FALSE(driver.pull());
    EXPECT_EQ(driver.lastError(), "it is refreshing already");
    EXPECT_EQ(screen->events, (Strings{"refresh"}));
    screen->tableView()->refreshControl()->endRefreshing();
    screen->tableView()->setUserInteractionEnabled(false);
    EXPECT_FALSE(driver.pull()) << "a table that takes no touches cannot be pulled";
    screen->tableView()->setUserInteractionEnabled(true);
    EXPECT_TRUE(driver.pull());
    // Of the four pulls two were refused, one while refreshing and one without touches, and
    // neither reached the action.
    EXPECT_EQ(screen->events, (Strings{"refresh", "refresh"}));
}

TEST_F(UISearchBarTest, PullNeedsARefreshableListAndNoOpenAlert) {
    screen->tableView()->setRefreshControl(nullptr);
    EXPECT_FALSE(driver.pull());
    EXPECT_EQ(driver.lastError(), "nothing on screen can be pulled to refresh");
}
