/*
 * Runs the table side of a list screen: fitting its frame, loading its rows and finding the row a
 * view lies on. A pull on the table reaches refresh, which sets the loading flag and goes through
 * startLoading to reloadDataSource. stopLoading has to follow, or the flag stays set and the
 * refresh control keeps spinning. rowsOrNotice reads the same flag to tell a list still being read
 * from an empty one.
 */
#include "shell/CListTableViewController.h"

#include "platform/services/Bundle.h"
#include "platform/services/MainThread.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "shell/CNavigationController.h"

using namespace platform;

CListTableViewController::CListTableViewController(double rowHeight, UITableViewStyle style)
    : UITableViewController(style), rowHeight_(rowHeight) {}

std::string CListTableViewController::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

void CListTableViewController::viewDidAppear(bool animated) {
    QUILL_MAIN_THREAD("CListTableViewController");
    UITableViewController::viewDidAppear(animated);
    adjustViewFrame();
}

void CListTableViewController::viewDidLayoutSubviews() {
    QUILL_MAIN_THREAD("CListTableViewController");
    UITableViewController::viewDidLayoutSubviews();
    adjustViewFrame();
}

void CListTableViewController::refresh() {
    QUILL_MAIN_THREAD("CListTableViewController");
    isLoadingData_ = true;
    startLoading();
}

void CListTableViewController::startLoading() {
    QUILL_MAIN_THREAD("CListTableViewController");
    if (auto control = tableView()->refreshControl()) control->beginRefreshing();
    reloadDataSource();
}

void CListTableViewController::stopLoading() {
    QUILL_MAIN_THREAD("CListTableViewController");
    listLoaded();
    // Cleared before reloadData because the row count depends on it: with 0 items, a redraw while
    // it was still set would give 0 rows instead of the notice row.
    isLoadingData_ = false;
    auto table = tableView();
    table->reloadData();
    if (auto control = table->refreshControl()) control->endRefreshing();
}

int64_t CListTableViewController::rowsOrNotice(UITableView& table, int64_t items) const {
    table.setAllowsSelection(items > 0);
    if (items > 0) return items;
    return isLoadingData_ ? 0 : 1;
}

void CListTableViewController::installPullToRefresh() {
    auto control = std::make_shared<UIRefreshControl>();
    control->setFrame(Rect(0, 0, 20, 20));
    // The table keeps the control and the control keeps its action, so a strong pointer in the
    // action would tie the screen into a cycle.
    std::weak_ptr<CListTableViewController> weak =
        std::static_pointer_cast<CListTableViewController>(shared_from_this());
    control->addAction(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->refresh();
        },
        UIControlEventValueChanged, this);
    tableView()->setRefreshControl(control);
}

std::shared_ptr<CNavigationController> CListTableViewController::navigation() const {
    return std::dynamic_pointer_cast<CNavigationController>(navigationController());
}

std::optional<NSIndexPath> CListTableViewController::rowHolding(const UIView& view) {
    auto table = tableView();
    if (!table) return std::nullopt;
    if (auto cell = dynamic_cast<const UITableViewCell*>(&view)) return table->indexPathForCell(*cell);
    // Ends as the outermost ancestor when the climb meets no cell; it is then compared with the
    // cells' content views below.
    std::shared_ptr<UIView> top;
    for (auto v = view.superview(); v; v = v->superview()) {
        if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(v)) return table->indexPathForCell(*cell);
        top = v;
    }
    // A cell keeps its content view apart until one of its standard parts is
    // used, so the walk can end at a content view: its cell is the one
    // holding it.
    if (!top) return std::nullopt;
    for (const auto& cell : table->visibleCells()) {
        if (cell->contentView() == top) return table->indexPathForCell(*cell);
    }
    return std::nullopt;
}
