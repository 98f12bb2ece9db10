/*
 * Switches a row between its two layouts as the table's editing state changes, and turns a tap on
 * a label into a row selection.
 */
#include "remote/CTwoLayoutCell.h"

#include "platform/imaging/UIImage.h"
#include "platform/ui/UITableView.h"

using namespace platform;

void CTwoLayoutCell::didTransitionToState(uint64_t state) {
    UITableViewCell::didTransitionToState(state);
    // Weak, so a pending animation does not keep a discarded row alive.
    std::weak_ptr<UIView> weak = weak_from_this();
    // Compared for equality, not by bit, so a combined state matches neither branch.
    if (state == UITableViewCellStateDefaultMask) {
        UIView::animateWithDuration(kLayoutAnimation, [weak] {
            if (auto self = std::static_pointer_cast<CTwoLayoutCell>(weak.lock())) self->defaultLayout();
        });
    } else if (state == UITableViewCellStateShowingEditControlMask) {
        UIView::animateWithDuration(kLayoutAnimation, [weak] {
            if (auto self = std::static_pointer_cast<CTwoLayoutCell>(weak.lock())) self->editLayout();
        });
    }
}

void CTwoLayoutCell::scroolLabelTaped(CScrollLabel&) {
    auto table = std::dynamic_pointer_cast<UITableView>(superview());
    if (!table) return;
    auto indexPath = table->indexPathForCell(*this);
    auto delegate = table->delegate();
    if (!indexPath || !delegate) return;
    // The delegate may reload the table and release this row during the call, so the row holds
    // itself until then.
    auto keep = shared_from_this();
    delegate->tableViewDidSelectRowAtIndexPath(*table, *indexPath);
}

void CTwoLayoutCell::describeRowStates(std::vector<std::string>& states) const {
    auto mark = markImage();
    if (mark && !mark->isHidden() && mark->image() && mark->image()->name() == "cell_selected") {
        states.push_back("marked");
    }
}
