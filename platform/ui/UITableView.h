#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITableViewCell.h"

namespace platform {

class UITableView;

enum class UITableViewStyle : int64_t { Plain = 0, Grouped = 1 };
enum class UITableViewScrollPosition : int64_t { None = 0, Top = 1, Middle = 2, Bottom = 3 };
enum class UITableViewRowAnimation : int64_t { Fade = 0, Right = 1, Left = 2, Top = 3, Bottom = 4, None = 5, Middle = 6, Automatic = 100 };

// Where a table's rows come from. The two row questions are required.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int64_t numberOfSectionsInTableView(UITableView&) { return 1; }
    virtual int64_t tableViewNumberOfRowsInSection(UITableView& tableView, int64_t section) = 0;
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                            const NSIndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(UITableView&, int64_t) { return std::nullopt; }
    virtual bool tableViewCanEditRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(UITableView&, UITableViewCellEditingStyle,
                                                              const NSIndexPath&) {}
};

// What a table asks and tells about its rows; every operation is optional.
// An empty answer means "not answered": the table's own value is used.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(UITableView&, int64_t) { return std::nullopt; }
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, int64_t) { return nullptr; }
    // A section's footer: none and no height unless the delegate gives them.
    virtual std::optional<double> tableViewHeightForFooterInSection(UITableView&, int64_t) { return std::nullopt; }
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, int64_t) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(UITableView&, UITableViewCell&, const NSIndexPath&) {}
    // The row left the screen (scrolled away or reloaded); the cell goes back
    // to the reuse pool after this.
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(UITableView&, UITableViewCell&, const NSIndexPath&) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    // Answer another row to select that one instead, or nothing to select none.
    virtual std::optional<NSIndexPath> tableViewWillSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual std::optional<NSIndexPath> tableViewWillDeselectRowAtIndexPath(UITableView&,
                                                                           const NSIndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(UITableView&, const NSIndexPath&) {
        return UITableViewCellEditingStyle::Delete;
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(UITableView&, const NSIndexPath&) { return true; }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(UITableView&,
                                                                                                 const NSIndexPath&) {
        return std::nullopt;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(UITableView&, const NSIndexPath&) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(UITableView&, const std::optional<NSIndexPath>&) {}
};

// A table of rows in sections. reloadData asks the data source for the
// number of rows and the delegate for every row's height, then for cells of
// the rows on screen only (and a few points beyond its edges); as the table
// scrolls, rows that leave give their cells back to the reuse pool (by
// reuse identifier) and rows that come are asked for. A cell knows the row
// it shows. Described as text, the table lists the rows on screen, numbered
// by their place among all its rows, and says which they are when not all
// of them show ("rows 40–59 of 100,000").
//
// Selection: in edit mode with multiple selection allowed, a tap toggles a
// row's check mark; otherwise a tap selects one row. reloadData and a change
// of edit mode clear the selection. A swipe (outside edit mode) shows a row's
// delete button when the data source lets the row be edited and the delegate
// answers the delete style; pressing it commits the delete through the data
// source.
class UITableView : public UIScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<UITableViewCell>()>;

    explicit UITableView(const Rect& frame = Rect(), UITableViewStyle style = UITableViewStyle::Plain);

    UITableViewStyle style() const { return style_; }
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<UITableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double height) { headerHeight_ = height; }
    std::shared_ptr<UIView> tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> tableFooterView() const { return tableFooter_; }
    void setTableFooterView(std::shared_ptr<UIView> view);
    int64_t separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(int64_t style) { separatorStyle_ = style; }

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { allowsMultipleSelectionDuringEditing_ = allows; }
    // Whether rows show check marks now (edit mode with multiple selection).
    bool showsCheckMarks() const { return editing_ && allowsMultipleSelectionDuringEditing_; }

    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated);

    // Rows.
    void reloadData();
    bool hasLoadedData() const { return loaded_; }
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation);
    int64_t numberOfSections() const { return static_cast<int64_t>(counts_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForCell(const UITableViewCell& cell) const;
    // The rows that have cells now, in order: those on screen and the few
    // kept ready beyond its edges.
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPath> indexPathsForVisibleRows() const;
    // A row's place among all rows of the table (sections one after another).
    int64_t flatIndexOfRow(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathOfFlatIndex(int64_t index) const;
    int64_t totalNumberOfRows() const;
    // The number a row has in the description being made, -1 outside one.
    int64_t describedRowNumber(const NSIndexPath& indexPath) const;
    // The footer view of a section as the delegate gave it at the last reload.
    std::shared_ptr<UIView> footerViewForSection(int64_t section) const;
    Rect rectForRowAtIndexPath(const NSIndexPath& indexPath) const;

    // Reuse.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    // From the pool, else made by the registered factory (empty and logged
    // when there is none).
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const std::string& identifier,
                                                                                  const NSIndexPath& indexPath);
    size_t reusePoolSize(const std::string& identifier) const;

    // Selection by code: no delegate calls.
    std::optional<NSIndexPath> indexPathForSelectedRow() const;
    std::vector<NSIndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const std::optional<NSIndexPath>& indexPath, bool animated,
                              UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated);
    void scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated);

    // What a finger does. False when the row does not exist or nothing happened.
    bool tapRowAtIndexPath(const NSIndexPath& indexPath);
    bool swipeRowAtIndexPath(const NSIndexPath& indexPath);
    bool pressDeleteConfirmation();
    void hideDeleteConfirmation();
    std::optional<NSIndexPath> rowShowingDeleteConfirmation() const { return deleteRow_; }
    std::string deleteConfirmationTitle(const NSIndexPath& indexPath);

    void layoutSubviews() override;
    void describeSelf(ScreenDescription& description) const override;
    bool describesSubview(const UIView& subview) const override;
    void describeAfterSubviews(ScreenDescription& description) const override;

    // How far beyond its edges the table keeps rows ready, in points.
    static constexpr double kRowMargin = 100.0;
    // At most this many cells wait in the pool of one reuse identifier.
    static constexpr size_t kReusePoolLimit = 64;

protected:
    void contentOffsetDidChange() override;

private:
    bool isValid(const NSIndexPath& indexPath) const;
    std::shared_ptr<UITableViewCell> makeCell(UITableViewDataSource& source, const NSIndexPath& indexPath);
    void recycle(const std::shared_ptr<UITableViewCell>& cell);
    double heightForRow(const NSIndexPath& indexPath);
    void placeRows();
    // Makes cells for the rows that came into reach and gives back those of
    // rows that left it.
    void tileRows();
    void endDisplaying(const std::shared_ptr<UITableViewCell>& cell, const NSIndexPath& indexPath);
    void dropAllCells();
    // The rows whose frames meet the band from `top` to `bottom`.
    std::vector<NSIndexPath> rowsBetween(double top, double bottom) const;
    bool showsOnScreen(const Rect& frame) const;
    std::vector<int64_t> askRowCounts();
    void setRowSelected(const NSIndexPath& indexPath, bool selected);

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    double rowHeight_ = 44.0;
    double headerHeight_ = 22.0;
    std::shared_ptr<UIView> tableHeader_;
    std::shared_ptr<UIView> tableFooter_;
    int64_t separatorStyle_ = 1;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelection_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;
    bool loaded_ = false;
    bool reloading_ = false;
    bool tiling_ = false;

    std::vector<int64_t> counts_;
    std::vector<int64_t> sectionStarts_;  // flat index of each section's first row
    std::vector<std::vector<double>> heights_;
    std::vector<std::vector<double>> tops_;  // each row's top, set by placeRows
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> cells_;  // the rows that have cells
    mutable int64_t describedBase_ = -1;
    std::vector<std::shared_ptr<UIView>> headers_;  // per section; may be empty
    std::vector<std::shared_ptr<UIView>> footers_;  // per section; may be empty
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> pool_;
    std::map<std::string, CellFactory> factories_;
    std::set<NSIndexPath> selected_;
    std::optional<NSIndexPath> deleteRow_;
};

}  // namespace platform
