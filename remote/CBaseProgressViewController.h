#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/SwipeMenuCell.h"
#include "platform/ui/SwipeMenuOverlayView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"
#include "transfer/CTaskCenter.h"

class CHistoryObject;
class CProgressCell;
class CTaskObject;

// One tab of the progress screen, for one direction: a running section with
// a row per unfinished task (a task's row is made when the table first asks
// for it and kept while the task is listed; until then the task centre has
// no row to drive, and the row starts from the task's state) above a finished
// section with the direction's history, newest first. One of the two
// sections is large; taps, scrolls and drags between them switch which. A
// running row's swipe menu deletes, reloads or resumes its task; history
// rows can be deleted and lead to their local file.
//
// The upload and download tabs are the two subclasses. Main thread only.
class CBaseProgressViewController : public platform::UIViewController,
                                    public platform::UITableViewDataSource,
                                    public platform::UITableViewDelegate,
                                    public platform::UIGestureRecognizerDelegate,
                                    public platform::UIAlertViewDelegate,
                                    public platform::SwipeMenuCellDataSource,
                                    public platform::SwipeMenuCellDelegate,
                                    public platform::SwipeMenuOverlayViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CBaseProgressViewController";
    static constexpr double kRowHeight = 50.0;
    static constexpr double kSectionAnimation = 0.3;
    static constexpr double kHistoryRefreshDelay = 0.3;
    static constexpr int64_t kDeleteAlertTag = 2012060501;
    static constexpr double kMenuButtonWidth = 75.0;
    // Posted with the full path of a finished transfer's local file, for the
    // local file browser to open it.
    static constexpr const char* kAutoEnterFolderNotification = "willAutoEnterFolderAnyWhereMessage_fg9sdfgn2";
    // Operation code bits.
    static constexpr uint64_t kOperationStart = 1;
    static constexpr uint64_t kOperationStop = 2;
    static constexpr uint64_t kOperationClear = 4;
    static constexpr uint64_t kOperationUploadTab = 8;
    static constexpr uint64_t kOperationDownloadTab = 16;
    static constexpr uint64_t kOperationHistory = 32;

    // The tab of one direction (kOperationUploadTab or kOperationDownloadTab):
    // its section titles, empty rows' prompts and history; 0 for none.
    explicit CBaseProgressViewController(uint64_t directionBit = 0);
    ~CBaseProgressViewController() override;
    static void registerInterfaceFile();

    // Parts from the interface file (empty until the view is loaded).
    std::shared_ptr<platform::UIView> runningSectionView() const { return running_.section.lock(); }
    std::shared_ptr<platform::UILabel> runningSectionTitleView() const { return running_.title.lock(); }
    std::shared_ptr<platform::UILabel> runningSectionCountLabel() const { return running_.count.lock(); }
    std::shared_ptr<platform::UIImageView> runningSectionHeaderBgImgView() const { return running_.background.lock(); }
    std::shared_ptr<platform::UITableView> runningTaskTableView() const { return running_.table.lock(); }
    std::shared_ptr<platform::UIView> finishedSectionView() const { return finished_.section.lock(); }
    std::shared_ptr<platform::UIView> finishedSectionHeaderView() const { return finished_.header.lock(); }
    std::shared_ptr<platform::UILabel> finishedSectionTitleView() const { return finished_.title.lock(); }
    std::shared_ptr<platform::UILabel> finishedSectionCountLabel() const { return finished_.count.lock(); }
    std::shared_ptr<platform::UIImageView> finishedSectionHeaderBgImgView() const { return finished_.background.lock(); }
    std::shared_ptr<platform::UITableView> finishedTaskTableView() const { return finished_.table.lock(); }
    // The view that takes the taps that enlarge the running section.
    std::shared_ptr<platform::UIView> runningSectionHeaderView() const { return running_.header.lock(); }

    // The unfinished tasks listed, in row order.
    const std::vector<std::shared_ptr<CTaskObject>>& runningTasks() const { return runningTasks_; }
    // How many of their rows exist so far.
    size_t madeRowCount() const { return madeRows_.size(); }
    // A listed task's row, made on the first call as the table does; empty
    // for a task this tab does not list.
    std::shared_ptr<CProgressCell> rowForTask(const std::shared_ptr<CTaskObject>& task);
    // The tab's copy of its history (oldest first), or nothing while dropped.
    const std::optional<CTaskCenter::HistoryList>& finishedTaskArr() const { return finishedTaskArr_; }
    bool mainTableIsRuningTable() const { return mainTableIsRuningTable_; }
    bool shouldChangeRunningTableToMainTable() const { return shouldChangeRunningTableToMainTable_; }
    std::shared_ptr<CProgressCell> cellDisplayingMenuOptions() const { return cellDisplayingMenuOptions_; }
    bool customEditing() const { return customEditing_; }
    bool customEditingAnimationInProgress() const { return customEditingAnimationInProgress_; }
    std::shared_ptr<platform::SwipeMenuOverlayView> overlayView() const { return overlayView_; }

    // ---- rows of unfinished tasks ----
    void addTaskCell(const std::shared_ptr<CTaskObject>& task);
    // Adds each, then shows them: the screen may be up already.
    void addTaskCells(const std::vector<std::shared_ptr<CTaskObject>>& tasks);
    void deleteTaskCell(const std::shared_ptr<CTaskObject>& task);
    std::shared_ptr<CProgressCell> getCellViewWithTask(const std::shared_ptr<CTaskObject>& task);

    // ---- history ----
    // Rebuilds the history copy (subclasses) and reloads the finished table.
    virtual void refreshDataSource();
    void refreshSectionCount();
    void enterFroeground() { refreshDataSource(); }
    void unloadHistoryObjects();
    void searchBtnTapped(platform::UIControl& sender);

    // ---- operations menu ----
    virtual void startMoreOperationWithType(uint64_t operation);
    std::string promptForEmptyRuningTask() const;
    std::string promptForEmptyFinishedTask() const;

    // ---- section sizes ----
    void runningViewTapped(platform::UIGestureRecognizer* recognizer);
    void finisheViewTapped(platform::UIGestureRecognizer* recognizer);
    void middleSectionViewTapped(platform::UIGestureRecognizer& recognizer);

    // ---- swipe menus ----
    void hideMenuOptionsAnimated(bool animated);
    void setCustomEditing(bool on);

    // ---- life cycle ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- tables ----
    int64_t tableViewNumberOfRowsInSection(platform::UITableView& tableView, int64_t section) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::UITableView&,
                                                           const platform::NSIndexPath&) override {
        return kRowHeight;
    }
    void tableViewWillDisplayCellForRowAtIndexPath(platform::UITableView& tableView, platform::UITableViewCell& cell,
                                                   const platform::NSIndexPath& indexPath) override;
    bool tableViewShouldHighlightRowAtIndexPath(platform::UITableView& tableView,
                                                const platform::NSIndexPath& indexPath) override;
    platform::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& tableView,
                                                      platform::UITableViewCellEditingStyle style,
                                                      const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;
    void scrollViewDidScroll(platform::UIScrollView& scrollView) override;

    // ---- gestures, alerts, swipe menus, overlay ----
    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&, platform::UIView& touched) override;
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    int64_t swipeMenuCellNumberOfButtons(platform::SwipeMenuCell& cell) override;
    std::shared_ptr<platform::UIButton> swipeMenuCellButtonAtIndex(platform::SwipeMenuCell& cell,
                                                                  int64_t index) override;
    void swipeMenuCellDidSelectButtonAtIndex(platform::SwipeMenuCell& cell, int64_t index) override;
    void swipeMenuCellWillShowMenu(platform::SwipeMenuCell&) override { customEditingAnimationInProgress_ = true; }
    void swipeMenuCellDidShowMenu(platform::SwipeMenuCell& cell) override;
    void swipeMenuCellWillHideMenu(platform::SwipeMenuCell&) override { customEditingAnimationInProgress_ = true; }
    void swipeMenuCellDidHideMenu(platform::SwipeMenuCell& cell) override;
    bool swipeMenuCellShouldShowMenu(platform::SwipeMenuCell&) override {
        return customEditing_ && !customEditingAnimationInProgress_;
    }
    std::shared_ptr<platform::UIView> overlayViewDidReceiveHitTest(platform::SwipeMenuOverlayView& overlay,
                                                                   platform::Point point) override;

    // A section's parts: a header (background, title, count) above a table;
    // Ptr is std::shared_ptr as they are made, std::weak_ptr as they are kept.
    template <template <class> class Ptr>
    struct SectionParts {
        Ptr<platform::UIView> section;
        Ptr<platform::UIView> header;
        Ptr<platform::UIImageView> background;
        Ptr<platform::UILabel> title;
        Ptr<platform::UILabel> count;
        Ptr<platform::UITableView> table;
    };
    using Section = SectionParts<std::shared_ptr>;
    // Outlets, connected by the interface file.
    struct Outlets {
        Section running;
        Section finished;
    };
    void setOutlets(const Outlets& outlets);

protected:
    // The history of the tab's direction and how its entries are removed.
    CTaskCenter::HistoryList historyOfDirection() const;
    void cleanupHistoryOfDirection(const CTaskCenter::HistoryList& entries);
    // The direction bit of the tab's operation codes (8 uploads, 16 downloads).
    uint64_t directionOperationBit() const { return directionBit_; }
    // The history copy rebuilt from the task centre.
    void rebuildHistoryCopy();
    // The clear part of an operation code that names this tab.
    void clearWithOperation(uint64_t operation);

private:
    std::shared_ptr<CBaseProgressViewController> self();
    // The entry table row r shows (newest first).
    std::shared_ptr<CHistoryObject> historyEntryAtRow(int64_t row) const;
    std::shared_ptr<platform::UITableViewCell> runningPlaceholderRow() const;
    std::shared_ptr<platform::UITableViewCell> historyRow(platform::UITableView& table, int64_t row);
    void reloadRunningTable();
    void keepOverlayOverRows(platform::UITableView& table);
    void reloadFinishedTable();
    // Sizes the sections: the running one `runningHeight` high from its top,
    // the finished one below it to the bottom of the tab's view.
    void placeSections(double runningHeight);
    void animateSections(bool runningLarge);
    // The rows made so far, in row order.
    std::vector<std::shared_ptr<CProgressCell>> madeRows() const;
    // Takes the tasks and their rows off the list.
    void removeTasks(const std::vector<std::shared_ptr<CTaskObject>>& tasks);
    void deleteConfirmation(const std::shared_ptr<CProgressCell>& row);
    void reloadRow(const std::shared_ptr<CProgressCell>& row);

    SectionParts<std::weak_ptr> running_;
    SectionParts<std::weak_ptr> finished_;

    std::vector<std::shared_ptr<CTaskObject>> runningTasks_;
    std::unordered_set<const CTaskObject*> listedTasks_;
    std::unordered_map<const CTaskObject*, std::shared_ptr<CProgressCell>> madeRows_;
    std::optional<CTaskCenter::HistoryList> finishedTaskArr_;
    bool mainTableIsRuningTable_ = false;
    bool shouldChangeRunningTableToMainTable_ = false;
    double initialTouchPositionY_ = 0.0;
    std::shared_ptr<CProgressCell> cellDisplayingMenuOptions_;
    bool customEditing_ = false;
    uint64_t directionBit_ = 0;
    bool customEditingAnimationInProgress_ = false;
    std::shared_ptr<platform::SwipeMenuOverlayView> overlayView_;
    // Key of the pending delayed history refresh.
    std::shared_ptr<int> refreshToken_ = std::make_shared<int>(0);
};
