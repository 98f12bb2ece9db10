/*
 * Connects a controller to the table that serves as its view. loadView builds the table and hands
 * it to setTableView, which makes the controller its data source and delegate; appearance and edit
 * mode changes are then passed on to it. No separate table pointer is kept: tableView() casts the
 * view each time and gives null if it is some other kind of view.
 */
#include "platform/ui/UITableViewController.h"

#include "platform/services/Device.h"

namespace platform {

std::shared_ptr<UITableView> UITableViewController::tableView() {
    return std::dynamic_pointer_cast<UITableView>(view());
}

void UITableViewController::setTableView(std::shared_ptr<UITableView> tableView) {
    if (!tableView) return;
    // shared_from_this() needs a shared_ptr that already owns the controller, so this cannot run
    // from a constructor.
    auto self = std::static_pointer_cast<UITableViewController>(shared_from_this());
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    setView(std::move(tableView));
}

void UITableViewController::loadView() {
    auto& device = Device::currentDevice();
    auto table = std::make_shared<UITableView>(Rect(0, 0, device.screenWidth(), device.screenHeight()), tableStyle_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setTableView(std::move(table));
}

void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table) return;
    if (!table->hasLoadedData()) {
        table->reloadData();
    } else if (clearsSelection_) {
        for (const auto& ip : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(ip, animated);
    }
}

void UITableViewController::setEditing(bool editing, bool animated) {
    UIViewController::setEditing(editing, animated);
    if (auto table = tableView()) table->setEditing(editing, animated);
}

}  // namespace platform
