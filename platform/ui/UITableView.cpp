#include "platform/ui/UITableView.h"

#include <algorithm>

#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UILog.h"

namespace platform {

namespace {
// The header of a section that has a title and no view of its own.
class SectionTitleView : public UILabel {
public:
    void describeSelf(ScreenDescription& description) const override {
        if (text().empty()) return;
        ScreenElement e;
        e.kind = ScreenElementKind::Section;
        e.text = text();
        description.add(std::move(e));
    }
};
}  // namespace

UITableView::UITableView(const Rect& frame, UITableViewStyle style) : UIScrollView(frame), style_(style) {
    setBackgroundColor(Color::whiteColor());
    if (style == UITableViewStyle::Grouped) headerHeight_ = 28.0;
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    delegate_ = delegate;
    setScrollDelegate(delegate);
}

void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(view);
    if (tableHeader_) addSubview(tableHeader_);
    placeRows();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(view);
    if (tableFooter_) addSubview(tableFooter_);
    placeRows();
}

int64_t UITableView::numberOfRowsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int64_t>(rows_[section].size());
}

bool UITableView::isValid(const NSIndexPath& ip) const {
    return ip.section() >= 0 && ip.section() < numberOfSections() && ip.row() >= 0 &&
           ip.row() < numberOfRowsInSection(ip.section());
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) const {
    return isValid(ip) ? rows_[ip.section()][ip.row()] : nullptr;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    for (size_t s = 0; s < rows_.size(); ++s) {
        for (size_t r = 0; r < rows_[s].size(); ++r) {
            if (rows_[s][r].get() == &cell) return NSIndexPath(static_cast<int64_t>(s), static_cast<int64_t>(r));
        }
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> out;
    for (auto& section : rows_) out.insert(out.end(), section.begin(), section.end());
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> out;
    for (size_t s = 0; s < rows_.size(); ++s) {
        for (size_t r = 0; r < rows_[s].size(); ++r) out.emplace_back(s, r);
    }
    return out;
}

Rect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) const {
    auto cell = cellForRowAtIndexPath(ip);
    return cell ? cell->frame() : Rect();
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void UITableView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    if (factory) factories_[identifier] = std::move(factory);
    else factories_.erase(identifier);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifierForIndexPath(
    const std::string& identifier, const NSIndexPath&) {
    if (auto cell = dequeueReusableCellWithIdentifier(identifier)) return cell;
    auto it = factories_.find(identifier);
    if (it == factories_.end()) {
        UILog::warn("no cell is registered for the reuse identifier \"" + identifier + "\"");
        return nullptr;
    }
    return it->second();
}

size_t UITableView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell) return;
    cell->setShowingDeleteConfirmation(false);
    cell->setSelected(false, false);
    cell->setHighlighted(false, false);
    if (cell->superviewPointer() == this) cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) {
        auto& list = pool_[cell->reuseIdentifier()];
        if (std::find(list.begin(), list.end(), cell) == list.end()) list.push_back(cell);
    }
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(UITableViewDataSource& source, const NSIndexPath& ip) {
    auto cell = source.tableViewCellForRowAtIndexPath(*this, ip);
    if (!cell) {
        UILog::warn("the table's data source answered no cell for row " + std::to_string(ip.row()) +
                    " of section " + std::to_string(ip.section()));
        cell = std::make_shared<UITableViewCell>();
    }
    // A data source that keeps its own cells hands back a cell that may
    // still be in the pool.
    if (!cell->reuseIdentifier().empty()) {
        auto& list = pool_[cell->reuseIdentifier()];
        std::erase(list, cell);
    }
    return cell;
}

double UITableView::heightForRow(const NSIndexPath& ip) {
    if (auto d = delegate()) {
        if (auto h = d->tableViewHeightForRowAtIndexPath(*this, ip)) return std::max(0.0, *h);
    }
    return rowHeight_;
}

std::vector<int64_t> UITableView::askRowCounts() {
    std::vector<int64_t> counts;
    auto source = dataSource();
    if (!source) return counts;
    int64_t sections = std::max<int64_t>(0, source->numberOfSectionsInTableView(*this));
    for (int64_t s = 0; s < sections; ++s) {
        counts.push_back(std::max<int64_t>(0, source->tableViewNumberOfRowsInSection(*this, s)));
    }
    return counts;
}

void UITableView::reloadData() {
    if (reloading_) {
        UILog::warn("reloadData called while the table is reloading; ignored");
        return;
    }
    reloading_ = true;
    auto keep = shared_from_this();
    loaded_ = true;
    hideDeleteConfirmation();
    for (auto& section : rows_) {
        for (auto& cell : section) recycle(cell);
    }
    for (auto& h : headers_) {
        if (h) h->removeFromSuperview();
    }
    for (auto& f : footers_) {
        if (f) f->removeFromSuperview();
    }
    rows_.clear();
    heights_.clear();
    headers_.clear();
    footers_.clear();
    selected_.clear();

    auto source = dataSource();
    auto counts = askRowCounts();
    auto d = delegate();
    for (size_t s = 0; s < counts.size(); ++s) {
        auto section = static_cast<int64_t>(s);
        std::shared_ptr<UIView> header = d ? d->tableViewViewForHeaderInSection(*this, section) : nullptr;
        if (!header && source) {
            if (auto title = source->tableViewTitleForHeaderInSection(*this, section); title && !title->empty()) {
                auto label = std::make_shared<SectionTitleView>();
                label->setText(*title);
                header = label;
            }
        }
        headers_.push_back(header);
        if (header) addSubview(header);
        rows_.emplace_back();
        heights_.emplace_back();
        for (int64_t r = 0; r < counts[s]; ++r) {
            NSIndexPath ip(section, r);
            heights_[s].push_back(heightForRow(ip));
            auto cell = makeCell(*source, ip);
            rows_[s].push_back(cell);
        }
        std::shared_ptr<UIView> footer = d ? d->tableViewViewForFooterInSection(*this, section) : nullptr;
        footers_.push_back(footer);
        if (footer) addSubview(footer);
    }
    placeRows();
    for (size_t s = 0; s < rows_.size(); ++s) {
        for (size_t r = 0; r < rows_[s].size(); ++r) {
            auto& cell = rows_[s][r];
            if (cell->superviewPointer() != this) addSubview(cell);
            cell->setEditing(editing_, false);
            if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, NSIndexPath(s, r));
        }
    }
    reloading_ = false;
}

void UITableView::placeRows() {
    double width = bounds().width();
    double y = 0.0;
    if (tableHeader_) {
        tableHeader_->setFrame(Rect(0, 0, width, tableHeader_->frame().height()));
        y = tableHeader_->frame().height();
    }
    auto d = delegate();
    for (size_t s = 0; s < rows_.size(); ++s) {
        double headerHeight = 0.0;
        std::optional<double> asked = d ? d->tableViewHeightForHeaderInSection(*this, static_cast<int64_t>(s))
                                        : std::nullopt;
        if (asked) headerHeight = std::max(0.0, *asked);
        else if (s < headers_.size() && headers_[s]) headerHeight = headerHeight_;
        if (s < headers_.size() && headers_[s]) headers_[s]->setFrame(Rect(0, y, width, headerHeight));
        y += headerHeight;
        for (size_t r = 0; r < rows_[s].size(); ++r) {
            double h = r < heights_[s].size() ? heights_[s][r] : rowHeight_;
            rows_[s][r]->setFrame(Rect(0, y, width, h));
            y += h;
        }
        std::optional<double> footerAsked =
            d ? d->tableViewHeightForFooterInSection(*this, static_cast<int64_t>(s)) : std::nullopt;
        double footerHeight = footerAsked ? std::max(0.0, *footerAsked) : 0.0;
        if (s < footers_.size() && footers_[s]) footers_[s]->setFrame(Rect(0, y, width, footerHeight));
        y += footerHeight;
    }
    if (tableFooter_) {
        tableFooter_->setFrame(Rect(0, y, width, tableFooter_->frame().height()));
        y += tableFooter_->frame().height();
    }
    setContentSize(Size{width, y});
}

std::shared_ptr<UIView> UITableView::footerViewForSection(int64_t section) const {
    if (section < 0 || static_cast<size_t>(section) >= footers_.size()) return nullptr;
    return footers_[static_cast<size_t>(section)];
}

void UITableView::layoutSubviews() {
    if (!loaded_) reloadData();
    else placeRows();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    if (!loaded_) {
        reloadData();
        return;
    }
    auto counts = askRowCounts();
    bool same = counts.size() == rows_.size();
    for (size_t s = 0; same && s < counts.size(); ++s) same = counts[s] == static_cast<int64_t>(rows_[s].size());
    if (!same) {
        UILog::warn("invalid row reload: the number of rows changed; the table is reloaded whole");
        reloadData();
        return;
    }
    auto source = dataSource();
    auto d = delegate();
    for (const auto& ip : indexPaths) {
        if (!isValid(ip) || !source) continue;
        auto old = rows_[ip.section()][ip.row()];
        bool wasSelected = selected_.count(ip) > 0;
        if (deleteRow_ == ip) hideDeleteConfirmation();
        recycle(old);
        heights_[ip.section()][ip.row()] = heightForRow(ip);
        auto cell = makeCell(*source, ip);
        rows_[ip.section()][ip.row()] = cell;
        if (cell->superviewPointer() != this) addSubview(cell);
        cell->setEditing(editing_, false);
        cell->setSelected(wasSelected, false);
        if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
    }
    placeRows();
}

void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    auto counts = askRowCounts();
    std::map<int64_t, int64_t> added;
    for (const auto& ip : indexPaths) added[ip.section()]++;
    for (size_t s = 0; s < counts.size() && s < rows_.size(); ++s) {
        if (counts[s] != static_cast<int64_t>(rows_[s].size()) + added[static_cast<int64_t>(s)]) {
            UILog::warn("invalid row insertion: the data source's row count does not match");
            break;
        }
    }
    reloadData();
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    auto counts = askRowCounts();
    std::map<int64_t, int64_t> removed;
    for (const auto& ip : indexPaths) removed[ip.section()]++;
    for (size_t s = 0; s < counts.size() && s < rows_.size(); ++s) {
        if (counts[s] != static_cast<int64_t>(rows_[s].size()) - removed[static_cast<int64_t>(s)]) {
            UILog::warn("invalid row deletion: the data source's row count does not match");
            break;
        }
    }
    reloadData();
}

void UITableView::setRowSelected(const NSIndexPath& ip, bool selected) {
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(selected, false);
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const {
    return std::vector<NSIndexPath>(selected_.begin(), selected_.end());
}

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated,
                                       UITableViewScrollPosition position) {
    bool multi = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (!ip || !multi) {
        auto current = selected_;
        for (const auto& s : current) setRowSelected(s, false);
    }
    if (!ip || !isValid(*ip)) return;
    setRowSelected(*ip, true);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool) { setRowSelected(ip, false); }

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated) {
    if (!isValid(ip)) {
        UILog::warn("refused to scroll to row " + std::to_string(ip.row()) + " of section " +
                    std::to_string(ip.section()) + ": no such row");
        return;
    }
    Rect r = rectForRowAtIndexPath(ip);
    if (position == UITableViewScrollPosition::None) {
        scrollRectToVisible(r, animated);
        return;
    }
    double h = bounds().height();
    double y = position == UITableViewScrollPosition::Top      ? r.minY()
               : position == UITableViewScrollPosition::Middle ? r.midY() - h / 2.0
                                                               : r.maxY() - h;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    setContentOffsetAnimated(Point{contentOffset().x, std::clamp(y, min.y, max.y)}, animated);
}

void UITableView::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    hideDeleteConfirmation();
    auto current = selected_;
    for (const auto& s : current) setRowSelected(s, false);
    for (auto& section : rows_) {
        for (auto& cell : section) cell->setEditing(editing, animated);
    }
}

bool UITableView::tapRowAtIndexPath(const NSIndexPath& ip) {
    if (!isValid(ip)) return false;
    auto keep = shared_from_this();
    if (deleteRow_) {
        // A tap while a delete button shows only hides it.
        hideDeleteConfirmation();
        return true;
    }
    if (!isUserInteractionEnabled()) return false;
    if (editing_ ? !allowsSelectionDuringEditing_ && !allowsMultipleSelectionDuringEditing_ : !allowsSelection_) {
        return false;
    }
    auto d = delegate();
    if (d && !d->tableViewShouldHighlightRowAtIndexPath(*this, ip)) return false;
    bool multi = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (multi && selected_.count(ip)) {
        auto target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
        if (!target || !isValid(*target)) return true;
        setRowSelected(*target, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return true;
    }
    auto target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
    if (!target || !isValid(*target)) return true;
    if (!multi) {
        auto current = selected_;
        for (const auto& s : current) {
            if (s == *target) continue;
            setRowSelected(s, false);
            if (d) d->tableViewDidDeselectRowAtIndexPath(*this, s);
        }
    }
    setRowSelected(*target, true);
    if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
    return true;
}

std::string UITableView::deleteConfirmationTitle(const NSIndexPath& ip) {
    if (auto d = delegate()) {
        if (auto title = d->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip)) return *title;
    }
    return "Delete";
}

bool UITableView::swipeRowAtIndexPath(const NSIndexPath& ip) {
    if (editing_ || !isValid(ip) || !isUserInteractionEnabled()) return false;
    auto keep = shared_from_this();
    auto source = dataSource();
    if (source && !source->tableViewCanEditRowAtIndexPath(*this, ip)) return false;
    auto d = delegate();
    auto style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : UITableViewCellEditingStyle::Delete;
    if (style != UITableViewCellEditingStyle::Delete) return false;
    hideDeleteConfirmation();
    if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, ip);
    deleteRow_ = ip;
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setShowingDeleteConfirmation(true);
    return true;
}

bool UITableView::pressDeleteConfirmation() {
    if (!deleteRow_) return false;
    auto keep = shared_from_this();
    NSIndexPath ip = *deleteRow_;
    hideDeleteConfirmation();
    if (auto source = dataSource()) {
        source->tableViewCommitEditingStyleForRowAtIndexPath(*this, UITableViewCellEditingStyle::Delete, ip);
    }
    return true;
}

void UITableView::hideDeleteConfirmation() {
    if (!deleteRow_) return;
    NSIndexPath ip = *deleteRow_;
    deleteRow_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setShowingDeleteConfirmation(false);
    if (auto d = delegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, ip);
}

}  // namespace platform
