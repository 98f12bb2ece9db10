#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UITableViewController.h"

class CNavigationController;

// The base of the list screens: a table whose rows share one fixed height,
// whose frame is fitted again (adjustViewFrame) when it appears and each time
// its view is laid out, the load cycle of its rows with pull to refresh, and
// the small helpers every list screen uses. Main thread only.
class CListTableViewController : public platform::UITableViewController {
public:
    explicit CListTableViewController(double rowHeight,
                                      platform::UITableViewStyle style = platform::UITableViewStyle::Plain);

    // The tags of the items of a list screen's bottom toolbar, one value per
    // operation on every list screen.
    static constexpr uint64_t kTagUpload = 0, kTagDownload = 1, kTagOpenIn = 2, kTagNewFolder = 3, kTagDelete = 4,
                              kTagRename = 5, kTagMove = 6, kTagShare = 13, kTagSelectAll = 15;

    double rowHeight() const { return rowHeight_; }
    // The texts of the list screens ("InfoPlist").
    static std::string localized(const std::string& key);

    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return rowHeight_;
    }

    // The load cycle: refresh marks the rows loading and starts; startLoading
    // shows the refresh control and reads the rows (reloadDataSource);
    // stopLoading, called when they are read, lets the screen settle its
    // marks (listLoaded), redraws the table and hides the control. A screen
    // with its own rules for a step replaces that step.
    virtual void refresh();
    virtual void startLoading();
    // Reads the rows, now or on a worker, and calls stopLoading when done;
    // nothing here.
    virtual void reloadDataSource() {}
    virtual void stopLoading();
    // Between refresh and stopLoading.
    bool isLoadingData() const { return isLoadingData_; }

protected:
    // Fits the table to the room the bars leave; nothing here.
    virtual void adjustViewFrame() {}
    // What a screen resets when its rows were read, before they are redrawn;
    // nothing here.
    virtual void listLoaded() {}
    // Pulling the table down refreshes the screen while it lives.
    void installPullToRefresh();
    // The rows of a list whose empty state is one notice row: the items; or,
    // with none, nothing while loading and else the notice. Rows can be
    // tapped only while there are items.
    int64_t rowsOrNotice(platform::UITableView& table, int64_t items) const;
    // The navigation controller the screen is in, when it is one of ours.
    std::shared_ptr<CNavigationController> navigation() const;
    // The row of the listed cell that holds the view (a button on a row);
    // none when no cell of the table holds it.
    std::optional<platform::NSIndexPath> rowHolding(const platform::UIView& view);

private:
    double rowHeight_;
    bool isLoadingData_ = false;
};
