/*
 * Keeps a scrolling table's row layout in step with its data source and delegate, and makes cells
 * just for rows near the visible band. A reload gathers counts, headers, footers and heights;
 * placeRows turns these into positions and a content size; tileRows then trades cells between the
 * rows and the reuse pool. Scrolling runs the tiling step alone, while a layout pass or a new
 * header or footer repeats the placing. Selection and the open delete button are stored by index
 * path, so they hold for rows that have no cell. Flags stop reloads and tiling from nesting when a
 * callback reaches back into the table.
 */
#include "platform/ui/UITableView.h"

#include <algorithm>

#include "platform/services/MainThread.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UILabel.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UILog.h"

namespace platform {

namespace {
// The header of a section that has a title and no view of its own.
class SectionTitleView : public UILabel {
public:
    // Adds the title as a section element instead of the label's own description. An empty text
    // adds nothing.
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
    // Grouped tables start with 28-point section headers in place of the 22 set in the class;
    // setSectionHeaderHeight can still change it.
    if (style == UITableViewStyle::Grouped) headerHeight_ = 28.0;
}

// The same object also becomes the scroll view's delegate. The table's own reference is weak, so
// the caller has to keep the delegate alive, and each use locks it and copes with null.
void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    QUILL_MAIN_THREAD("UITableView");
    delegate_ = delegate;
    setScrollDelegate(delegate);
}

// The old view leaves before the new one is added, and passing null just removes it. Every row top
// depends on this view's height, so the whole table is placed again.
void UITableView::setTableHeaderView(std::shared_ptr<UIView> view) {
    QUILL_MAIN_THREAD("UITableView");
    if (tableHeader_) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(view);
    if (tableHeader_) addSubview(tableHeader_);
    placeRows();
}

void UITableView::setTableFooterView(std::shared_ptr<UIView> view) {
    QUILL_MAIN_THREAD("UITableView");
    if (tableFooter_) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(view);
    if (tableFooter_) addSubview(tableFooter_);
    placeRows();
}

// Answers from the counts taken at the last reload, not from the data source, so it can lag behind
// the data until the next reload. A section out of range has 0 rows.
int64_t UITableView::numberOfRowsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return counts_[static_cast<size_t>(section)];
}

bool UITableView::isValid(const NSIndexPath& ip) const {
    return ip.section() >= 0 && ip.section() < numberOfSections() && ip.row() >= 0 &&
           ip.row() < numberOfRowsInSection(ip.section());
}

// Looks up existing cells and makes none: null means that the row has no cell now, whether it is
// out of reach or does not exist.
std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& ip) const {
    auto it = cells_.find(ip);
    return it == cells_.end() ? nullptr : it->second;
}

// The parent check rejects cells of other tables and cells that have been recycled, since recycle
// takes them out of this view.
std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const {
    if (cell.superviewPointer() != this) return std::nullopt;
    return cell.indexPath_;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> out;
    out.reserve(cells_.size());
    for (const auto& [ip, cell] : cells_) out.push_back(cell);
    return out;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPath> out;
    out.reserve(cells_.size());
    for (const auto& [ip, cell] : cells_) out.push_back(ip);
    return out;
}

// With counts of 3, 0 and 2 the section starts are 0, 3 and 3, so row 1 of section 2 has flat
// index 4. A row that does not exist gives -1.
int64_t UITableView::flatIndexOfRow(const NSIndexPath& ip) const {
    if (!isValid(ip)) return -1;
    return sectionStarts_[static_cast<size_t>(ip.section())] + ip.row();
}

// Inverse of flatIndexOfRow. With starts 0, 3 and 3, index 3 makes upper_bound return the end; one
// step back is section 2, and 3 - 3 gives row 0.
std::optional<NSIndexPath> UITableView::indexPathOfFlatIndex(int64_t index) const {
    if (index < 0 || index >= totalNumberOfRows()) return std::nullopt;
    auto it = std::upper_bound(sectionStarts_.begin(), sectionStarts_.end(), index);
    // Empty sections share their start with the next one: the last section
    // starting at or before the index that has rows holds it.
    auto section = static_cast<int64_t>(it - sectionStarts_.begin()) - 1;
    while (section > 0 && counts_[static_cast<size_t>(section)] == 0) --section;
    return NSIndexPath(section, index - sectionStarts_[static_cast<size_t>(section)]);
}

int64_t UITableView::totalNumberOfRows() const {
    // The last section's start already sums all the sections before it, so adding its own count
    // gives the total without a loop.
    return counts_.empty() ? 0 : sectionStarts_.back() + counts_.back();
}

// Works between describeSelf, which sets the base, and describeAfterSubviews, which puts it back
// to -1. With a base of 10, the row at flat index 2 is number 12.
int64_t UITableView::describedRowNumber(const NSIndexPath& ip) const {
    if (describedBase_ < 0) return -1;
    const int64_t flat = flatIndexOfRow(ip);
    return flat < 0 ? -1 : describedBase_ + flat;
}

Rect UITableView::rectForRowAtIndexPath(const NSIndexPath& ip) const {
    if (!isValid(ip)) return Rect();
    const auto s = static_cast<size_t>(ip.section());
    const auto r = static_cast<size_t>(ip.row());
    // The counts are replaced early in a reload but the tops only at its end, so a callback in
    // between can ask for a row that has no top yet. It gets an empty rectangle.
    if (s >= tops_.size() || r >= tops_[s].size()) return Rect();
    return Rect(0, tops_[s][r], bounds().width(), heights_[s][r]);
}

// Takes the cell pooled last. The pool flag must be cleared here, because recycle refuses a cell
// that still carries it and the cell could then never return to the pool.
std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->inReusePool_ = false;
    cell->prepareForReuse();
    return cell;
}

void UITableView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    // An empty factory removes the registration, so a later call to it cannot fail on an empty
    // function.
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
    // Nothing here gives the new cell its identifier. The factory has to do that, or recycle will
    // drop the cell instead of pooling it.
    return it->second();
}

size_t UITableView::reusePoolSize(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

// Clears the state tied to the old row before pooling, so the next row does not inherit its
// highlight, selection or delete button. The index path goes too, which is how describesSubview
// tells a cell in use from others.
void UITableView::recycle(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell) return;
    cell->setShowingDeleteConfirmation(false);
    cell->setSelected(false, false);
    cell->setHighlighted(false, false);
    cell->indexPath_.reset();
    if (cell->superviewPointer() == this) cell->removeFromSuperview();
    // A cell without an identifier could not be asked for again, and one already in the pool must
    // not be listed twice, or two rows could receive the same cell.
    if (cell->reuseIdentifier().empty() || cell->inReusePool_) return;
    auto& list = pool_[cell->reuseIdentifier()];
    // A full list simply lets go of the cell. It has already left the view, so it lives on only if
    // someone else holds it.
    if (list.size() >= kReusePoolLimit) return;
    cell->inReusePool_ = true;
    list.push_back(cell);
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(UITableViewDataSource& source, const NSIndexPath& ip) {
    auto cell = source.tableViewCellForRowAtIndexPath(*this, ip);
    if (!cell) {
        UILog::warn("the table's data source answered no cell for row " + std::to_string(ip.row()) +
                    " of section " + std::to_string(ip.section()));
        // A blank cell stands in so that callers can rely on a non-null result; tileRows and
        // endDisplaying use the cell without checking it.
        cell = std::make_shared<UITableViewCell>();
    }
    // A data source that keeps its own cells hands back a cell that may
    // still be in the pool.
    if (cell->inReusePool_) {
        // Left in the pool, the cell could be dequeued for a second row while it shows this one.
        std::erase(pool_[cell->reuseIdentifier()], cell);
        cell->inReusePool_ = false;
    }
    return cell;
}

double UITableView::heightForRow(const NSIndexPath& ip) {
    if (auto d = delegate()) {
        // A negative answer counts as zero, so it cannot make the next row start higher up.
        // rowsBetween searches the tops by halving and needs them in ascending order.
        if (auto h = d->tableViewHeightForRowAtIndexPath(*this, ip)) return std::max(0.0, *h);
    }
    return rowHeight_;
}

// Asks the data source afresh without touching the stored counts, so callers can compare the two.
// Negative answers become 0, and without a data source the result is empty, which means no
// sections.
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

// The delegate hears first, while the cell still has its content and index path; recycle then
// clears them. Callers take the cell out of cells_ beforehand, so a lookup from the delegate no
// longer finds it.
void UITableView::endDisplaying(const std::shared_ptr<UITableViewCell>& cell, const NSIndexPath& ip) {
    if (auto d = delegate()) d->tableViewDidEndDisplayingCellForRowAtIndexPath(*this, *cell, ip);
    recycle(cell);
}

void UITableView::dropAllCells() {
    // The map is moved out before any delegate call, so a callback that looks at or changes cells_
    // cannot disturb this loop.
    auto cells = std::move(cells_);
    cells_.clear();
    for (auto& [ip, cell] : cells) endDisplaying(cell, ip);
}

void UITableView::reloadData() {
    QUILL_MAIN_THREAD("UITableView");
    // Data source and delegate calls can lead back here in the middle of a reload or of tiling,
    // when the arrays or the cell map are half updated.
    if (reloading_ || tiling_) {
        UILog::warn("reloadData called while the table is reloading; ignored");
        return;
    }
    reloading_ = true;
    // Holds the table for the length of the call, in case a callback drops the last outside
    // reference. This needs the table to be owned by a shared_ptr.
    auto keep = shared_from_this();
    loaded_ = true;
    // Must come before the cells are dropped and the counts replaced: it finds the cell by its old
    // index path and tells the delegate that editing of that row ended.
    hideDeleteConfirmation();
    dropAllCells();
    for (auto& h : headers_) {
        if (h) h->removeFromSuperview();
    }
    for (auto& f : footers_) {
        if (f) f->removeFromSuperview();
    }
    headers_.clear();
    footers_.clear();
    selected_.clear();

    auto source = dataSource();
    counts_ = askRowCounts();
    sectionStarts_.assign(counts_.size(), 0);
    heights_.assign(counts_.size(), {});
    auto d = delegate();
    int64_t start = 0;
    for (size_t s = 0; s < counts_.size(); ++s) {
        auto section = static_cast<int64_t>(s);
        // Each section starts where the rows before it end: counts of 3, 0 and 2 give 0, 3 and 3.
        sectionStarts_[s] = start;
        start += counts_[s];
        std::shared_ptr<UIView> header = d ? d->tableViewViewForHeaderInSection(*this, section) : nullptr;
        // The delegate's view wins; the data source's title is used only when there is none. An
        // empty title makes no header.
        if (!header && source) {
            if (auto title = source->tableViewTitleForHeaderInSection(*this, section); title && !title->empty()) {
                auto label = std::make_shared<SectionTitleView>();
                label->setText(*title);
                header = label;
            }
        }
        // Null is stored as well, so that the position in headers_ stays equal to the section
        // number. footers_ follows the same rule.
        headers_.push_back(header);
        if (header) addSubview(header);
        auto& heights = heights_[s];
        heights.reserve(static_cast<size_t>(counts_[s]));
        for (int64_t r = 0; r < counts_[s]; ++r) heights.push_back(heightForRow(NSIndexPath(section, r)));
        std::shared_ptr<UIView> footer = d ? d->tableViewViewForFooterInSection(*this, section) : nullptr;
        footers_.push_back(footer);
        if (footer) addSubview(footer);
    }
    // Has to be cleared before placeRows, since tileRows does nothing while it is set and the
    // table would stay without cells.
    reloading_ = false;
    placeRows();
}

// Walks down the table with a running y. With a 50-point table header, a 22-point section header
// and rows of 44, the first rows get tops 72 and 116. Row heights come from the last time they
// were asked for, but section header and footer heights are asked again on each pass.
void UITableView::placeRows() {
    double width = bounds().width();
    double y = 0.0;
    if (tableHeader_) {
        // The table's header and footer keep the height of their own frames and are only stretched
        // to the table's width.
        tableHeader_->setFrame(Rect(0, 0, width, tableHeader_->frame().height()));
        y = tableHeader_->frame().height();
    }
    auto d = delegate();
    tops_.resize(counts_.size());
    for (size_t s = 0; s < counts_.size(); ++s) {
        double headerHeight = 0.0;
        std::optional<double> asked = d ? d->tableViewHeightForHeaderInSection(*this, static_cast<int64_t>(s))
                                        : std::nullopt;
        // An answer from the delegate takes up space even if the section has no header view, and 0
        // closes the gap. The default height applies only when a view exists.
        if (asked) headerHeight = std::max(0.0, *asked);
        else if (s < headers_.size() && headers_[s]) headerHeight = headerHeight_;
        if (s < headers_.size() && headers_[s]) headers_[s]->setFrame(Rect(0, y, width, headerHeight));
        y += headerHeight;
        auto& tops = tops_[s];
        const auto& heights = heights_[s];
        tops.resize(heights.size());
        for (size_t r = 0; r < heights.size(); ++r) {
            tops[r] = y;
            y += heights[r];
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
    // Rows that went away take the offset back within the content.
    const Point offset = contentOffset();
    const double maxY = maximumContentOffset().y;
    if (loaded_ && offset.y > maxY) setContentOffset(Point{offset.x, maxY});
    tileRows();
}

// Returns rows in ascending order, section by section, which tileRows needs for its binary search.
// With tops 0, 44, 88 and 132 and a band from 100, the search stops at 132 and steps back to 88,
// whose row ends at 132 and so is included. A row that only touches an edge of the band is not.
std::vector<NSIndexPath> UITableView::rowsBetween(double top, double bottom) const {
    std::vector<NSIndexPath> rows;
    for (size_t s = 0; s < tops_.size(); ++s) {
        const auto& tops = tops_[s];
        const auto& heights = heights_[s];
        if (tops.empty() || tops.front() >= bottom) continue;
        // The last row that starts at or above `top` is the first that can reach below it.
        auto it = std::upper_bound(tops.begin(), tops.end(), top);
        size_t r = it == tops.begin() ? 0 : static_cast<size_t>(it - tops.begin()) - 1;
        for (; r < tops.size() && tops[r] < bottom; ++r) {
            if (tops[r] + heights[r] > top) rows.emplace_back(static_cast<int64_t>(s), static_cast<int64_t>(r));
        }
    }
    return rows;
}

void UITableView::tileRows() {
    if (!loaded_ || tiling_ || reloading_) return;
    // The delegate and data source are called below. The flag makes a nested tileRows return at
    // once and a nested reloadData be refused while the cell map is being changed.
    tiling_ = true;
    auto keep = shared_from_this();
    const Rect b = bounds();
    // With bounds from 0 to 480 the band runs from -100 to 580, so rows of 44 points that start at
    // 0 get cells for rows 0 to 13, the last one starting at 572.
    const auto wanted = rowsBetween(b.minY() - kRowMargin, b.maxY() + kRowMargin);
    // Rows that left are handled before new ones are made, so their cells are already in the pool
    // when the data source asks for one.
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (std::binary_search(wanted.begin(), wanted.end(), it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        const NSIndexPath ip = it->first;
        // Erased before the delegate call; the iterator comes from erase because the old one is no
        // longer valid.
        it = cells_.erase(it);
        endDisplaying(cell, ip);
    }
    auto source = dataSource();
    auto d = delegate();
    for (const auto& ip : wanted) {
        const Rect frame = rectForRowAtIndexPath(ip);
        if (auto found = cells_.find(ip); found != cells_.end()) {
            found->second->setFrame(frame);
            continue;
        }
        if (!source) break;
        auto cell = makeCell(*source, ip);
        // Registered before the delegate is told, so that cellForRowAtIndexPath finds the cell
        // from inside the will-display call.
        cells_[ip] = cell;
        cell->indexPath_ = ip;
        cell->setFrame(frame);
        if (cell->superviewPointer() != this) addSubview(cell);
        // A pooled or new cell knows nothing of the table's state, so edit mode, selection and an
        // open delete button are applied from what the table stores.
        cell->setEditing(editing_, false);
        cell->setSelected(selected_.count(ip) > 0, false);
        if (deleteRow_ == ip) cell->setShowingDeleteConfirmation(true);
        if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
    }
    tiling_ = false;
}

// A new offset moves no row within the content; only the set of rows in reach changes, so placing
// them again is not needed.
void UITableView::contentOffsetDidChange() { tileRows(); }

// Touching an edge does not count, the same rule as in rowsBetween, so the cells described agree
// with the range given in the summary.
bool UITableView::showsOnScreen(const Rect& frame) const {
    const Rect b = bounds();
    return frame.maxY() > b.minY() && frame.minY() < b.maxY();
}

void UITableView::describeSelf(ScreenDescription& description) const {
    UIScrollView::describeSelf(description);
    // The callback may run after the table is gone, so it holds a weak reference and answers false
    // when the table or the row no longer exists.
    std::weak_ptr<const UIView> weak = weak_from_this();
    describedBase_ = description.reserveRowNumbers(totalNumberOfRows(), [weak](int64_t index) {
        auto table = std::const_pointer_cast<UITableView>(std::static_pointer_cast<const UITableView>(weak.lock()));
        auto ip = table ? table->indexPathOfFlatIndex(index) : std::nullopt;
        if (!ip) return false;
        // Pending layout runs first, because the scroll below relies on row positions that it may
        // still change.
        table->layoutIfNeeded();
        table->scrollToRowAtIndexPath(*ip, UITableViewScrollPosition::None, false);
        return true;
    });
}

// Cells kept ready in the margin, and section headers or footers out of view, are left out. Other
// subviews, such as the table's own header and footer, are always described.
bool UITableView::describesSubview(const UIView& subview) const {
    if (auto* cell = dynamic_cast<const UITableViewCell*>(&subview); cell && cell->indexPath_) {
        return showsOnScreen(cell->frame());
    }
    for (size_t s = 0; s < headers_.size(); ++s) {
        if (headers_[s].get() == &subview || (s < footers_.size() && footers_[s].get() == &subview)) {
            return showsOnScreen(subview.frame());
        }
    }
    return true;
}

void UITableView::describeAfterSubviews(ScreenDescription& description) const {
    const int64_t base = describedBase_;
    // Reset before the early return below, so that no row number outlives this description.
    describedBase_ = -1;
    const int64_t total = totalNumberOfRows();
    const Rect b = bounds();
    const auto shown = rowsBetween(b.minY(), b.maxY());
    // Nothing is added when every row shows, which includes a table with no rows.
    if (static_cast<int64_t>(shown.size()) >= total) return;
    ScreenElement e;
    e.kind = ScreenElementKind::RowRange;
    // Rows of a table below another are numbered after the other's: the
    // count then names the table's numbers and says how many rows it has.
    const std::string of = base > 0 ? std::to_string(base) + "\u2013" + std::to_string(base + total - 1) + " (" +
                                          TextUtils::groupedThousands(total) + (total == 1 ? " row)" : " rows)")
                                    : TextUtils::groupedThousands(total);
    if (shown.empty()) {
        e.text = "no rows shown of " + of;
    } else {
        // With base 0, rows 40 to 59 of 100,000 read "rows 40–59 of 100,000". With base 10 and
        // five rows of which the third and fourth show, the text is "rows 12–13 of 10–14 (5
        // rows)".
        e.text = "rows " + std::to_string(base + flatIndexOfRow(shown.front())) + "\u2013" +
                 std::to_string(base + flatIndexOfRow(shown.back())) + " of " + of;
    }
    description.add(std::move(e));
}

std::shared_ptr<UIView> UITableView::footerViewForSection(int64_t section) const {
    if (section < 0 || static_cast<size_t>(section) >= footers_.size()) return nullptr;
    return footers_[static_cast<size_t>(section)];
}

void UITableView::layoutSubviews() {
    // The first layout loads the data, so a table fills itself without an explicit reloadData.
    // Later layouts only place the rows again, for instance after a change of width.
    if (!loaded_) reloadData();
    else placeRows();
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    if (!loaded_) {
        reloadData();
        return;
    }
    // The stored heights and tops are indexed by the old counts, so single rows can be refreshed
    // only while every section keeps its size.
    if (askRowCounts() != counts_) {
        UILog::warn("invalid row reload: the number of rows changed; the table is reloaded whole");
        reloadData();
        return;
    }
    auto keep = shared_from_this();
    // Rows that do not exist are skipped. One listed twice has its height asked for again, but its
    // cell is gone by then and is not ended twice.
    for (const auto& ip : indexPaths) {
        if (!isValid(ip)) continue;
        if (deleteRow_ == ip) hideDeleteConfirmation();
        heights_[ip.section()][ip.row()] = heightForRow(ip);
        // A row on screen is asked for again by the tiling below.
        if (auto it = cells_.find(ip); it != cells_.end()) {
            auto old = it->second;
            cells_.erase(it);
            endDisplaying(old, ip);
        }
    }
    placeRows();
}

// The data source must already hold the new rows: a section with 3 rows and 2 insertions has to
// answer 5. A mismatch is only logged. Either way the whole table reloads, which also clears the
// selection.
void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    QUILL_MAIN_THREAD("UITableView");
    auto counts = askRowCounts();
    std::map<int64_t, int64_t> added;
    for (const auto& ip : indexPaths) added[ip.section()]++;
    for (size_t s = 0; s < counts.size() && s < counts_.size(); ++s) {
        if (counts[s] != counts_[s] + added[static_cast<int64_t>(s)]) {
            UILog::warn("invalid row insertion: the data source's row count does not match");
            break;
        }
    }
    reloadData();
}

// Mirrors the insertion: the rows must already be gone from the data source, so 5 rows with 2
// deletions have to answer 3. Only sections present both before and after are compared.
void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation) {
    QUILL_MAIN_THREAD("UITableView");
    auto counts = askRowCounts();
    std::map<int64_t, int64_t> removed;
    for (const auto& ip : indexPaths) removed[ip.section()]++;
    for (size_t s = 0; s < counts.size() && s < counts_.size(); ++s) {
        if (counts[s] != counts_[s] - removed[static_cast<int64_t>(s)]) {
            UILog::warn("invalid row deletion: the data source's row count does not match");
            break;
        }
    }
    reloadData();
}

// The set is the record and the cell only reflects it. A row without a cell can be selected too,
// and tileRows marks its cell when it comes into reach.
void UITableView::setRowSelected(const NSIndexPath& ip, bool selected) {
    QUILL_MAIN_THREAD("UITableView");
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(selected, false);
}

std::optional<NSIndexPath> UITableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected this is the first in index path order, not the one selected last.
    return *selected_.begin();
}

std::vector<NSIndexPath> UITableView::indexPathsForSelectedRows() const {
    return std::vector<NSIndexPath>(selected_.begin(), selected_.end());
}

void UITableView::selectRowAtIndexPath(const std::optional<NSIndexPath>& ip, bool animated,
                                       UITableViewScrollPosition position) {
    bool multi = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (!ip || !multi) {
        // Works on a copy, because setRowSelected erases from selected_ and would invalidate the
        // loop. No index path clears the selection even when several rows may be selected.
        auto current = selected_;
        for (const auto& s : current) setRowSelected(s, false);
    }
    if (!ip || !isValid(*ip)) return;
    setRowSelected(*ip, true);
    if (position != UITableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& ip, bool) { setRowSelected(ip, false); }

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& ip, UITableViewScrollPosition position, bool animated) {
    QUILL_MAIN_THREAD("UITableView");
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
    // In a view 480 points high, a row from 440 to 484 gives 440 for the top, 462 - 240 = 222 for
    // the middle and 484 - 480 = 4 for the bottom. The clamp below keeps the result within the
    // scroll limits.
    double y = position == UITableViewScrollPosition::Top      ? r.minY()
               : position == UITableViewScrollPosition::Middle ? r.midY() - h / 2.0
                                                               : r.maxY() - h;
    Point min = minimumContentOffset(), max = maximumContentOffset();
    setContentOffsetAnimated(Point{contentOffset().x, std::clamp(y, min.y, max.y)}, animated);
}

void UITableView::setEditing(bool editing, bool animated) {
    QUILL_MAIN_THREAD("UITableView");
    if (editing == editing_) return;
    editing_ = editing;
    // An open delete button belongs to the mode being left, and so does the selection cleared
    // next. Rows without a cell pick up the new mode in tileRows.
    hideDeleteConfirmation();
    auto current = selected_;
    for (const auto& s : current) setRowSelected(s, false);
    for (auto& [ip, cell] : cells_) cell->setEditing(editing, animated);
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
    // In edit mode either of the two editing flags is enough to let the tap through; outside it
    // only allowsSelection_ counts.
    if (editing_ ? !allowsSelectionDuringEditing_ && !allowsMultipleSelectionDuringEditing_ : !allowsSelection_) {
        return false;
    }
    auto d = delegate();
    if (d && !d->tableViewShouldHighlightRowAtIndexPath(*this, ip)) return false;
    bool multi = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (multi && selected_.count(ip)) {
        auto target = d ? d->tableViewWillDeselectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
        // The delegate may name another row or may have changed the table during the call, so its
        // answer is checked again before use.
        if (!target || !isValid(*target)) return true;
        setRowSelected(*target, false);
        if (d) d->tableViewDidDeselectRowAtIndexPath(*this, *target);
        return true;
    }
    auto target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : std::optional<NSIndexPath>(ip);
    if (!target || !isValid(*target)) return true;
    // In single selection the other rows are deselected, and the delegate told of each, before the
    // new row is selected. A target that is already selected stays so, and the delegate hears of
    // its selection again.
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
    // Without a delegate every row counts as deletable, the same answer the delegate's default
    // gives.
    auto style = d ? d->tableViewEditingStyleForRowAtIndexPath(*this, ip) : UITableViewCellEditingStyle::Delete;
    if (style != UITableViewCellEditingStyle::Delete) return false;
    // Only one row can show the button, so the previous row's editing ends, with its delegate
    // call, before this one begins.
    hideDeleteConfirmation();
    if (d) d->tableViewWillBeginEditingRowAtIndexPath(*this, ip);
    deleteRow_ = ip;
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setShowingDeleteConfirmation(true);
    return true;
}

bool UITableView::pressDeleteConfirmation() {
    if (!deleteRow_) return false;
    auto keep = shared_from_this();
    // Copied because hideDeleteConfirmation empties deleteRow_. Hiding first also means the
    // delegate hears that editing ended before the data source changes its rows.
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
    // Emptied before the delegate is told, so a nested call from the callback returns at once and
    // the end of editing is reported a single time.
    deleteRow_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setShowingDeleteConfirmation(false);
    if (auto d = delegate()) d->tableViewDidEndEditingRowAtIndexPath(*this, ip);
}

}  // namespace platform
