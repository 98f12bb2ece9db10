#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UITableViewController.h"

class CNavigationController;

// The base of the list screens: a table whose rows share one fixed height,
// whose frame is fitted again (adjustViewFrame) when it appears and each time
// its view is laid out, and the small helpers every list screen uses. Main
// thread only.
class CListTableViewController : public platform::UITableViewController {
public:
    explicit CListTableViewController(double rowHeight,
                                      platform::UITableViewStyle style = platform::UITableViewStyle::Plain);

    double rowHeight() const { return rowHeight_; }
    // The texts of the list screens ("InfoPlist").
    static std::string localized(const std::string& key);

    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return rowHeight_;
    }

protected:
    // Fits the table to the room the bars leave; nothing here.
    virtual void adjustViewFrame() {}
    // The navigation controller the screen is in, when it is one of ours.
    std::shared_ptr<CNavigationController> navigation() const;
    // The row of the listed cell that holds the view (a button on a row);
    // none when no cell of the table holds it.
    std::optional<platform::NSIndexPath> rowHolding(const platform::UIView& view);

private:
    double rowHeight_;
};
