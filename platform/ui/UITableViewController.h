#pragma once
#include <memory>

#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

namespace platform {

// A screen whose view is a table, with itself as the table's data source and
// delegate. The table loads its rows when the screen first appears; later
// appearances clear the selection (clearsSelectionOnViewWillAppear).
class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStyle::Plain) : tableStyle_(style) {}

    std::shared_ptr<UITableView> tableView();
    void setTableView(std::shared_ptr<UITableView> tableView);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return 0; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override {
        return nullptr;
    }

private:
    UITableViewStyle tableStyle_;
    bool clearsSelection_ = true;
};

}  // namespace platform
