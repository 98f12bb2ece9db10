/*
 * Runs the tab of one transfer direction: a table of unfinished tasks above a table of finished
 * ones, the two sections sharing the view's height. The interface file's builder makes the views
 * and hands them over through setOutlets; viewDidLoad then fills in titles and history. Unfinished
 * tasks live in runningTasks_, with listedTasks_ and madeRows_ keyed by the task's address, and
 * these three have to change together. Finished ones are shown from finishedTaskArr_, a copy of
 * the task center's history that changes only when it is read again or dropped. An open swipe menu
 * puts an overlay over the upper table, which takes the touches until the menu closes.
 */
#include "remote/CBaseProgressViewController.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/CFileObject.h"
#include "core/CHistoryObject.h"
#include "core/CustomDate.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UIViewAnimation.h"
#include "remote/CHistoryCell.h"
#include "remote/CHistoryEmptyCell.h"
#include "remote/CProgressCell.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CTaskObject.h"

using namespace platform;

namespace {
std::string baseProgressLocalized(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// The texts of a direction's tab: its two section titles and the prompts of
// its empty sections.
struct DirectionTexts {
    // Compared for equality with the controller's direction bit, so it has to be one tab bit and
    // not a mask of several.
    uint64_t bit;
    const char* runningTitle;
    const char* finishedTitle;
    const char* emptyRunning;
    const char* emptyFinished;
};

constexpr DirectionTexts kDirectionTexts[] = {
    {CBaseProgressViewController::kOperationUploadTab, "Progress_UploadingTitle_Key", "Progress_UploadedTitle_Key",
     "Progress_Cell_EmptyUpload_Key", "Progress_Cell_EmptyUploadHistory_Key"},
    {CBaseProgressViewController::kOperationDownloadTab, "Progress_DownloadingTitle_Key", "Progress_DownloadedTitle_Key",
     "Progress_Cell_EmptyDownload_Key", "Progress_Cell_EmptyDownloadHistory_Key"},
};

// Answers null for a bit that is in neither entry of the table. Callers test for that and then
// leave the titles alone or give an empty prompt.
const DirectionTexts* textsOfDirection(uint64_t bit) {
    for (const auto& texts : kDirectionTexts) {
        if (texts.bit == bit) return &texts;
    }
    return nullptr;
}

bool baseProgressIsPad() { return Device::currentDevice().userInterfaceIdiom() == DeviceIdiom::Pad; }

// Used for the header's height and for the table's top edge alike, so that the table begins right
// below the header.
constexpr double kHeaderHeight = 30.0;

// Lays out one section from its frame. With a frame of 320 by 215.5 the header takes the top 30
// points, the title runs from x 10 to 250, the count from 260 to 310, and the table gets the
// remaining 185.5 points.
CBaseProgressViewController::Section buildSection(const Rect& frame) {
    CBaseProgressViewController::Section p;
    double w = frame.width();
    p.section = std::make_shared<UIView>(frame);
    p.section->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    p.header = std::make_shared<UIView>(Rect(0, 0, w, kHeaderHeight));
    p.header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    p.background = std::make_shared<UIImageView>(p.header->bounds());
    p.background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    p.title = std::make_shared<UILabel>();
    p.title->setFrame(Rect(10, 5, w - 80, 20));
    p.count = std::make_shared<UILabel>();
    p.count->setFrame(Rect(w - 60, 5, 50, 20));
    p.count->setTextAlignment(NSTextAlignment::Right);
    // The flexible left margin keeps the count 10 points from the right edge when the header grows
    // wider.
    p.count->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    p.header->addSubview(p.background);
    p.header->addSubview(p.title);
    p.header->addSubview(p.count);
    // A frame lower than the header would give a negative height, so the height stops at zero.
    p.table = std::make_shared<UITableView>(Rect(0, kHeaderHeight, w, std::max(0.0, frame.height() - kHeaderHeight)));
    p.table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    p.section->addSubview(p.table);
    // Added after the table, so the header lies on top wherever the two overlap.
    p.section->addSubview(p.header);
    return p;
}
}  // namespace

// Only the interface file's name is set at this point. The section views arrive later through
// setOutlets, which is why the methods below test them for null.
CBaseProgressViewController::CBaseProgressViewController(uint64_t directionBit) : directionBit_(directionBit) {
    setNibName(std::string(kInterfaceFile));
}

CBaseProgressViewController::~CBaseProgressViewController() = default;

// Works only once a shared_ptr owns the controller, so it can't be called from the constructor.
std::shared_ptr<CBaseProgressViewController> CBaseProgressViewController::self() {
    return std::static_pointer_cast<CBaseProgressViewController>(shared_from_this());
}

// The rows' interface files are registered at each call, ahead of the early return; the tab's own
// builder is registered only if none is there yet.
void CBaseProgressViewController::registerInterfaceFile() {
    CProgressCell::registerInterfaceFiles();
    CHistoryCell::registerInterfaceFiles();
    if (InterfaceFile::isRegistered(kInterfaceFile)) return;
    InterfaceFile::registerBuilder(kInterfaceFile, [](InterfaceFileContents& contents, const InterfaceFileOwner& owner) {
        const double w = 320, h = 431;
        auto root = std::make_shared<UIView>(Rect(0, 0, w, h));
        root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        root->setBackgroundColor(Color::whiteColor());
        auto running = buildSection(Rect(0, 0, w, h / 2));
        auto finished = buildSection(Rect(0, h / 2, w, h / 2));
        root->addSubview(running.section);
        root->addSubview(finished.section);
        contents.addObject(root);
        auto* tab = owner.as<CBaseProgressViewController>();
        // Without a controller of this class as owner, the contents are just the bare root view,
        // with no outlets and no gestures.
        if (!tab) return;
        tab->setView(root);
        auto self = std::static_pointer_cast<CBaseProgressViewController>(tab->shared_from_this());
        auto runningTap = std::make_shared<UITapGestureRecognizer>();
        // The controller holds the root view, and the headers in it hold the recognizers. A strong
        // pointer in the actions would close that circle and keep the controller alive for good.
        std::weak_ptr<CBaseProgressViewController> weak = self;
        runningTap->addAction([weak](UIGestureRecognizer& g) {
            if (auto t = weak.lock()) t->runningViewTapped(&g);
        }, self.get());
        auto finishedTap = std::make_shared<UITapGestureRecognizer>();
        finishedTap->addAction([weak](UIGestureRecognizer& g) {
            if (auto t = weak.lock()) t->finisheViewTapped(&g);
        }, self.get());
        auto drag = std::make_shared<UIPanGestureRecognizer>();
        drag->addTarget(self, &CBaseProgressViewController::middleSectionViewTapped);
        for (auto& g : {std::static_pointer_cast<UIGestureRecognizer>(runningTap),
                        std::static_pointer_cast<UIGestureRecognizer>(finishedTap),
                        std::static_pointer_cast<UIGestureRecognizer>(drag)}) {
            // Makes the tab answer gestureRecognizerShouldReceiveTouch for these recognizers, so
            // that a touch on a button stays with the button.
            g->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(self));
        }
        running.header->addGestureRecognizer(runningTap);
        finished.header->addGestureRecognizer(finishedTap);
        // The lower header is the border between the two sections, so it alone takes the drag that
        // moves this border, next to its own tap.
        finished.header->addGestureRecognizer(drag);
        tab->setOutlets(Outlets{running, finished});
    });
}

void CBaseProgressViewController::setOutlets(const Outlets& o) {
    for (auto [kept, made] : {std::pair{&running_, &o.running}, std::pair{&finished_, &o.finished}}) {
        *kept = {made->section, made->header, made->background, made->title, made->count, made->table};
    }
    auto me = self();
    for (auto& table : {o.running.table, o.finished.table}) {
        if (!table) continue;
        // Both tables share this one data source and delegate, so the callbacks have to compare
        // the table's address to know which list is meant.
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    }
}

// ---- life cycle ----

void CBaseProgressViewController::viewDidLoad() {
    if (baseProgressIsPad()) {
        for (auto& bg : {runningSectionHeaderBgImgView(), finishedSectionHeaderBgImgView()}) {
            if (bg) bg->setImage(UIImage::imageNamed("pad_progress_table_header_bg"));
        }
    }
    for (auto& table : {runningTaskTableView(), finishedTaskTableView()}) {
        if (table) table->setSeparatorStyle(0);
    }
    customEditingAnimationInProgress_ = false;
    customEditing_ = false;
    // For a direction without texts the titles stay as they were built and the history isn't read.
    if (const auto* texts = textsOfDirection(directionBit_)) {
        if (auto title = runningSectionTitleView()) title->setText(baseProgressLocalized(texts->runningTitle));
        if (auto title = finishedSectionTitleView()) title->setText(baseProgressLocalized(texts->finishedTitle));
        refreshDataSource();
    }
}

std::string CBaseProgressViewController::promptForEmptyRuningTask() const {
    const auto* texts = textsOfDirection(directionBit_);
    return texts ? baseProgressLocalized(texts->emptyRunning) : std::string();
}

std::string CBaseProgressViewController::promptForEmptyFinishedTask() const {
    const auto* texts = textsOfDirection(directionBit_);
    return texts ? baseProgressLocalized(texts->emptyFinished) : std::string();
}

// The list is in the center's own order; historyEntryAtRow turns it round for display. An unknown
// direction gives an empty list.
CTaskCenter::HistoryList CBaseProgressViewController::historyOfDirection() const {
    auto& center = *CTaskCenter::sharedTaskCenter();
    if (directionBit_ == kOperationUploadTab) return center.uploadHistoryArr();
    if (directionBit_ == kOperationDownloadTab) return center.downloadHistoryArr();
    return {};
}

// Acts on the center's history only. The tab's copy still holds the entries until
// refreshDataSource reads it again.
void CBaseProgressViewController::cleanupHistoryOfDirection(const CTaskCenter::HistoryList& entries) {
    auto& center = *CTaskCenter::sharedTaskCenter();
    if (directionBit_ == kOperationUploadTab) center.cleanupUploadHistory(entries);
    if (directionBit_ == kOperationDownloadTab) center.cleanupDownloadHistory(entries);
}

void CBaseProgressViewController::viewWillAppear(bool) {
    // Both tables are reloaded from what the tab holds already; the history copy isn't read again.
    reloadRunningTable();
    reloadFinishedTable();
}

void CBaseProgressViewController::viewDidAppear(bool) {
    if (!runningTasks_.empty()) {
        // Set to the value that runningViewTapped asks for, as it would otherwise return at once.
        // Once it goes through, animateSections turns the flag to false. The other branch does the
        // same with the values reversed, so the finished section is enlarged when no task is left.
        mainTableIsRuningTable_ = true;
        runningViewTapped(nullptr);
    } else {
        mainTableIsRuningTable_ = false;
        finisheViewTapped(nullptr);
    }
}

// ---- rows of unfinished tasks ----

std::shared_ptr<CProgressCell> CBaseProgressViewController::getCellViewWithTask(
    const std::shared_ptr<CTaskObject>& task) {
    // When the interface file yields no row the answer is null; rowForTask then has nothing to
    // keep and tries again at its next call.
    auto row = CProgressCell::loadFromInterfaceFile();
    if (!row) return nullptr;
    auto me = self();
    row->setSwipeDataSource(std::static_pointer_cast<SwipeMenuCellDataSource>(me));
    row->setSwipeDelegate(std::static_pointer_cast<SwipeMenuCellDelegate>(me));
    row->fillWithTask(task);
    return row;
}

// Takes only tasks with a direction bit; null and others are passed over. The count is refreshed
// in any case, but the table isn't reloaded: addTaskCells does that once, after its whole batch.
void CBaseProgressViewController::addTaskCell(const std::shared_ptr<CTaskObject>& task) {
    // A task handed in twice keeps its one place.
    if (task && task->checkTaskMode(CTaskObject::kModeDirectionMask) && listedTasks_.insert(task.get()).second) {
        runningTasks_.push_back(task);
    }
    refreshSectionCount();
}

void CBaseProgressViewController::addTaskCells(const std::vector<std::shared_ptr<CTaskObject>>& tasks) {
    for (const auto& task : tasks) addTaskCell(task);
    reloadRunningTable();
}

// Makes a task's row at the first request and keeps it while the task is listed, so a row belongs
// to one task and isn't reused for another. A task that isn't listed gets null before the map is
// touched; otherwise a late request would leave an entry behind for a task that removeTasks has
// already taken out.
std::shared_ptr<CProgressCell> CBaseProgressViewController::rowForTask(const std::shared_ptr<CTaskObject>& task) {
    if (!task || !listedTasks_.count(task.get())) return nullptr;
    auto& row = madeRows_[task.get()];
    if (!row) {
        row = getCellViewWithTask(task);
        // The row becomes the task's progress delegate once, when it is made, and not at each
        // later showing.
        if (row) task->setTaskCell(std::static_pointer_cast<CTaskProgressCellDelegate>(row));
    }
    return row;
}

// Answers the rows in queue order without making new ones, so tasks that were never shown cost
// nothing. An empty entry, left by a row that couldn't be loaded, is skipped.
std::vector<std::shared_ptr<CProgressCell>> CBaseProgressViewController::madeRows() const {
    std::vector<std::shared_ptr<CProgressCell>> rows;
    for (const auto& task : runningTasks_) {
        auto it = madeRows_.find(task.get());
        if (it != madeRows_.end() && it->second) rows.push_back(it->second);
    }
    return rows;
}

void CBaseProgressViewController::deleteTaskCell(const std::shared_ptr<CTaskObject>& task) {
    if (task && listedTasks_.count(task.get())) {
        removeTasks({task});
        // A finished task may now have an entry in the history, so the copy is read again as well.
        // For a task that ended otherwise, the upper table and the counts are enough.
        if (task->checkTaskStatu(CTaskObject::kStatuFinished)) refreshDataSource();
        reloadRunningTable();
    }
    refreshSectionCount();
}

// Takes tasks out of the set, the list and the row map together. The keys are bare addresses,
// which a later task could be given again, so none may outlive its task here. Null, unknown and
// repeated tasks in the argument have no effect. Reloading the table and refreshing the count are
// left to the callers.
void CBaseProgressViewController::removeTasks(const std::vector<std::shared_ptr<CTaskObject>>& tasks) {
    // One pass over the rows for all: a pass per task made a Clear of a
    // long queue cost the square of its length.
    std::unordered_set<const CTaskObject*> gone;
    for (const auto& task : tasks) {
        if (listedTasks_.erase(task.get())) gone.insert(task.get());
    }
    if (gone.empty()) return;
    std::erase_if(runningTasks_, [&gone](const std::shared_ptr<CTaskObject>& task) { return gone.count(task.get()) != 0; });
    for (const auto& task : tasks) {
        if (!gone.count(task.get())) continue;
        auto it = madeRows_.find(task.get());
        if (it == madeRows_.end()) continue;
        // The menu is closed while its row is still known, since closing it is what brings
        // scrolling back and takes the overlay away. It isn't animated because the row is about to
        // leave the table.
        if (it->second && it->second == cellDisplayingMenuOptions_) hideMenuOptionsAnimated(false);
        madeRows_.erase(it);
    }
}

// ---- history ----

void CBaseProgressViewController::rebuildHistoryCopy() {
    // An unset value means that the history isn't loaded, an empty list that it is loaded and has
    // no entries. Both show the placeholder row, but clearWithOperation reads the history first
    // only when it is unset.
    if (!finishedTaskArr_) finishedTaskArr_.emplace();
    *finishedTaskArr_ = historyOfDirection();
}

void CBaseProgressViewController::refreshDataSource() {
    // The copy has to be renewed first, because the count and the table are both taken from it.
    rebuildHistoryCopy();
    refreshSectionCount();
    reloadFinishedTable();
}

void CBaseProgressViewController::refreshSectionCount() {
    // Counts tasks and not table rows: an empty queue shows 0 here although its table has one
    // placeholder row.
    if (auto label = runningSectionCountLabel()) label->setText(std::to_string(runningTasks_.size()));
    if (auto label = finishedSectionCountLabel()) {
        label->setText(std::to_string(finishedTaskArr_ ? finishedTaskArr_->size() : 0));
    }
}

void CBaseProgressViewController::unloadHistoryObjects() {
    auto table = finishedTaskTableView();
    // A row that is being edited or shows its delete confirmation still needs its entry, which is
    // looked up by row number in this copy, so the copy stays for now.
    if (table && (table->isEditing() || table->rowShowingDeleteConfirmation())) return;
    finishedTaskArr_.reset();
    reloadFinishedTable();
}

// Rows run from the end of the history to its start: with 5 entries row 0 is index 4 and row 4 is
// index 0. The range is tested first because the subtraction is unsigned and would wrap round.
// Null also tells historyRow to show the placeholder.
std::shared_ptr<CHistoryObject> CBaseProgressViewController::historyEntryAtRow(int64_t row) const {
    if (!finishedTaskArr_ || row < 0 || row >= static_cast<int64_t>(finishedTaskArr_->size())) return nullptr;
    return (*finishedTaskArr_)[finishedTaskArr_->size() - 1 - static_cast<size_t>(row)];
}

// Finds the entry from the button itself, by climbing its superviews up to the history row and
// asking the table for that row's present position. No row number is stored on the button, where
// it would be wrong once rows above are gone. Nothing happens while a row is being edited or
// deleted.
void CBaseProgressViewController::searchBtnTapped(UIControl& sender) {
    auto table = finishedTaskTableView();
    if (!table || table->isEditing() || table->rowShowingDeleteConfirmation()) return;
    std::shared_ptr<CHistoryCell> row;
    for (auto v = sender.superview(); v && !row; v = v->superview()) row = std::dynamic_pointer_cast<CHistoryCell>(v);
    if (!row) return;
    auto ip = table->indexPathForCell(*row);
    auto entry = ip ? historyEntryAtRow(ip->row()) : nullptr;
    auto path = entry ? entry->stringFilePathWithName() : std::nullopt;
    if (!path) return;
    // The path is copied into a string of its own, because the notification is posted from the
    // dismissal's completion, when the row and its entry may no longer exist.
    auto object = std::make_shared<std::string>(*path);
    dismissViewControllerAnimated(true, [object] {
        NotificationCenter::defaultCenter().postNotificationName(kAutoEnterFolderNotification, object);
    });
}

// ---- tables ----

void CBaseProgressViewController::reloadRunningTable() {
    auto table = runningTaskTableView();
    if (!table) return;
    table->reloadData();
}

void CBaseProgressViewController::reloadFinishedTable() {
    if (auto table = finishedTaskTableView()) table->reloadData();
}

int64_t CBaseProgressViewController::tableViewNumberOfRowsInSection(UITableView& tableView, int64_t) {
    if (&tableView == runningTaskTableView().get()) {
        // An empty list still reports one row, the placeholder. tableViewCellForRowAtIndexPath
        // therefore has to test for an empty list before it uses the row as an index.
        return std::max<int64_t>(1, static_cast<int64_t>(runningTasks_.size()));
    }
    return finishedTaskArr_ && !finishedTaskArr_->empty() ? static_cast<int64_t>(finishedTaskArr_->size()) : 1;
}

std::shared_ptr<UITableViewCell> CBaseProgressViewController::runningPlaceholderRow() const {
    // The prompt borrows an ordinary task row: its other parts are hidden and the name label is
    // widened and centered. It is made anew each time and kept out of madeRows_, so a task never
    // gets a row with hidden parts.
    auto row = CProgressCell::loadFromInterfaceFile();
    if (!row) return nullptr;
    for (const std::shared_ptr<UIView>& part : std::initializer_list<std::shared_ptr<UIView>>{
             row->fileTypeImageView(), row->progressView(), row->progressNumberLabel(), row->failedLabel(),
             row->canceledLabel(), row->waittingLabel()}) {
        part->setHidden(true);
    }
    auto name = row->fileNameLable();
    name->setFrame(baseProgressIsPad() ? Rect(39, 14, 460, 21) : Rect(39, 14, 238, 21));
    name->setFont(Font::systemFontOfSize(13.0));
    name->setTextAlignment(NSTextAlignment::Center);
    row->setSelectionStyle(UITableViewCellSelectionStyle::None);
    name->setText(promptForEmptyRuningTask());
    return row;
}

// Gives either an entry's row or, where no entry belongs to the row number, the placeholder with
// the prompt. Entry rows are reused, so each text and image is set again on every pass, with an
// empty value where the entry has none.
std::shared_ptr<UITableViewCell> CBaseProgressViewController::historyRow(UITableView& table, int64_t r) {
    auto entry = historyEntryAtRow(r);
    if (!entry) {
        auto row = std::dynamic_pointer_cast<CHistoryEmptyCell>(
            table.dequeueReusableCellWithIdentifier(CHistoryEmptyCell::kReuseIdentifier));
        if (!row) row = InterfaceFile::firstObjectOfClass<CHistoryEmptyCell>(CHistoryCell::interfaceFileName());
        if (!row) return nullptr;
        row->setSelectionStyle(UITableViewCellSelectionStyle::None);
        row->emptyTitleLabel()->setText(promptForEmptyFinishedTask());
        return row;
    }
    auto row = std::dynamic_pointer_cast<CHistoryCell>(
        table.dequeueReusableCellWithIdentifier(CHistoryCell::kReuseIdentifier));
    if (!row) row = InterfaceFile::firstObjectOfClass<CHistoryCell>(CHistoryCell::interfaceFileName());
    if (!row) return nullptr;
    std::string name = entry->stringFileName().value_or("");
    row->fileNameLabel()->setText(name);
    row->fileNameLabel()->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    auto size = CFileObject::fileSizeStringWithSize(static_cast<float>(entry->fileSize().value_or(0)));
    row->fileSizeLabel()->setText(baseProgressLocalized("Progress_Cell_Size_Key") + " " + size.value_or(""));
    row->fileTypeImageView()->setImage(CFileObject::fileIconWithExtension(TextUtils::pathExtension(name)));
    row->finishDateLabel()->setText(
        entry->finishTime() ? CustomDate::stringFromDateDateFormat(*entry->finishTime(), CustomDate::kRowPattern) : "");
    auto button = row->cancelButton();
    // A reused row's button may still carry the target from its last entry. It is taken off first
    // and put back only when this entry's file exists.
    button->removeTarget(this, UIControlEventTouchUpInside);
    // Asked each time the row is filled, so a file that has been deleted loses its search button
    // at the next reload.
    if (entry->isFileExsit()) {
        row->cancelImageView()->setImage(UIImage::imageNamed(CHistoryCell::kSearchIconName));
        button->setEnabled(true);
        button->addTarget(self(), &CBaseProgressViewController::searchBtnTapped, UIControlEventTouchUpInside);
    } else {
        row->cancelImageView()->setImage(nullptr);
        button->setEnabled(false);
    }
    return row;
}

std::shared_ptr<UITableViewCell> CBaseProgressViewController::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                                           const NSIndexPath& ip) {
    if (&tableView != runningTaskTableView().get()) return historyRow(tableView, ip.row());
    // Has to come before the range test: with no tasks, row 0 is the placeholder, and the test
    // would answer null for it.
    if (runningTasks_.empty()) return runningPlaceholderRow();
    if (ip.row() < 0 || ip.row() >= static_cast<int64_t>(runningTasks_.size())) return nullptr;
    auto row = rowForTask(runningTasks_[static_cast<size_t>(ip.row())]);
    if (!row) return nullptr;
    row->setSelectionStyle(UITableViewCellSelectionStyle::None);
    auto me = self();
    row->setSwipeDataSource(std::static_pointer_cast<SwipeMenuCellDataSource>(me));
    row->setSwipeDelegate(std::static_pointer_cast<SwipeMenuCellDelegate>(me));
    return row;
}

void CBaseProgressViewController::keepOverlayOverRows(UITableView& table) {
    // While a menu is open the overlay covers the rows the table shows, on
    // top of them: a row the table adds (a reload, a scroll) would otherwise
    // lie above it, and a scroll would carry it off, so that another row
    // took a touch or opened a second menu.
    if (!overlayView_ || overlayView_->superviewPointer() != &table) return;
    // A table's bounds begin at its scroll offset. At an offset of 120 the overlay moves to y 120
    // and so stays over the visible rows.
    overlayView_->setFrame(table.bounds());
    table.bringSubviewToFront(overlayView_);
}

void CBaseProgressViewController::tableViewWillDisplayCellForRowAtIndexPath(UITableView& tableView, UITableViewCell&,
                                                                          const NSIndexPath&) {
    keepOverlayOverRows(tableView);
}

bool CBaseProgressViewController::tableViewShouldHighlightRowAtIndexPath(UITableView& tableView,
                                                                         const NSIndexPath& ip) {
    // A touch on the row whose menu is open closes the menu and doesn't highlight the row.
    if (&tableView == runningTaskTableView().get() && cellDisplayingMenuOptions_ &&
        tableView.cellForRowAtIndexPath(ip) == cellDisplayingMenuOptions_) {
        hideMenuOptionsAnimated(true);
        return false;
    }
    return true;
}

UITableViewCellEditingStyle CBaseProgressViewController::tableViewEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                                               const NSIndexPath&) {
    // Only real history entries can be deleted. The placeholder row of an empty history and the
    // rows of the upper table get no editing style.
    if (&tableView == finishedTaskTableView().get() && finishedTaskArr_ && !finishedTaskArr_->empty()) {
        return UITableViewCellEditingStyle::Delete;
    }
    return UITableViewCellEditingStyle::None;
}

void CBaseProgressViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView& tableView,
                                                                              UITableViewCellEditingStyle,
                                                                              const NSIndexPath& ip) {
    if (&tableView != finishedTaskTableView().get()) return;
    auto entry = historyEntryAtRow(ip.row());
    if (!entry) return;
    // Only the center's history changes now. The tab's copy keeps the entry until the delayed
    // refresh, so the row numbers still match the rows on screen in the meantime.
    cleanupHistoryOfDirection({entry});
    // The table is rebuilt a moment later, not animated row by row.
    std::weak_ptr<CBaseProgressViewController> weak = self();
    UIViewAnimation::runAfter(kHistoryRefreshDelay, [weak] {
        // The tab may have been closed during the delay; the refresh is then dropped.
        if (auto tab = weak.lock()) tab->refreshDataSource();
    });
}

// A tap on the row of a running task asks the task to stop. On other rows it does no more than
// clear the selection.
void CBaseProgressViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& ip) {
    tableView.deselectRowAtIndexPath(ip, false);
    if (&tableView != runningTaskTableView().get()) return;
    // Turns away the placeholder too: with no tasks the size is 0, so row 0 is already out of
    // range.
    if (ip.row() < 0 || ip.row() >= static_cast<int64_t>(runningTasks_.size())) return;
    auto task = runningTasks_[static_cast<size_t>(ip.row())];
    auto row = rowForTask(task);
    if (!row || !task->checkTaskStatu(CTaskObject::kStatuRunning)) return;
    // A refused stop shows as a queue pass and a fresh row instead of an
    // error; an accepted one shows when the cancellation is reported.
    if (!task->cancelTask()) {
        CTaskCenter::sharedTaskCenter()->refreshTaskQueue();
        row->didChangeCell(std::nullopt);
        return;
    }
    // The stop is kept: a restart shows the task stopped, whenever it ends.
    CTaskCenter::sharedTaskCenter()->keepTaskChanges({task});
}

// Scrolling a table asks for its section to become the large one. The handlers return early once
// that is so, and animateSections sets the flag at its start, so a long run of scroll events
// starts a single animation.
void CBaseProgressViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    if (auto running = runningTaskTableView(); &scrollView == running.get()) {
        keepOverlayOverRows(*running);
        runningViewTapped(nullptr);
    } else if (&scrollView == finishedTaskTableView().get()) {
        finisheViewTapped(nullptr);
    }
}

// ---- section sizes ----

void CBaseProgressViewController::placeSections(double runningHeight) {
    // Used during a drag, without animation. The finished section takes what is left: in a view
    // 431 high with the running section at the top and 200 high, it starts at 200 and is 231 high.
    auto running = runningSectionView();
    auto finished = finishedSectionView();
    auto v = viewIfLoaded();
    if (!running || !finished || !v) return;
    double h = v->bounds().height();
    Rect r = running->frame();
    running->setFrame(Rect(r.x(), r.y(), r.width(), runningHeight));
    Rect f = finished->frame();
    double top = r.y() + runningHeight;
    finished->setFrame(Rect(f.x(), top, f.width(), h - top));
}

void CBaseProgressViewController::animateSections(bool runningLarge) {
    auto v = viewIfLoaded();
    auto running = runningSectionView();
    auto finished = finishedSectionView();
    // True stands for a large finished section, false for a large running one; the tap handlers
    // read it that way round. It is set before the animation starts, so that taps and scroll
    // events during it don't start another.
    mainTableIsRuningTable_ = !runningLarge;
    if (!v || !running || !finished) return;
    // Whole points: the height cut toward zero, the running share divided
    // in whole numbers.
    auto whole = static_cast<int64_t>(std::trunc(v->bounds().height()));
    // Multiplying before dividing loses less: for a height of 431 the large share is 862 / 3 =
    // 287, while twice 431 / 3 would be 286. The small share is 143, and the finished section gets
    // the other 144 or 288 points.
    int64_t runningHeight = runningLarge ? (2 * whole) / 3 : whole / 3;
    std::weak_ptr<CBaseProgressViewController> weak = self();
    UIView::animateWithDuration(
        kSectionAnimation,
        [running, finished, whole, runningHeight] {
            Rect r = running->frame();
            running->setFrame(Rect(r.x(), r.y(), r.width(), static_cast<double>(runningHeight)));
            Rect f = finished->frame();
            double top = r.y() + static_cast<double>(runningHeight);
            finished->setFrame(Rect(f.x(), top, f.width(), static_cast<double>(whole) - top));
        },
        [weak, runningLarge](bool) {
            if (auto tab = weak.lock()) tab->mainTableIsRuningTable_ = !runningLarge;
        });
}

// Calls from within the class pass null and skip the state test; a real tap counts only when it
// has ended. The flag then turns the call away if the running section is large already.
void CBaseProgressViewController::runningViewTapped(UIGestureRecognizer* recognizer) {
    if (recognizer && recognizer->state() != UIGestureRecognizerState::Ended) return;
    if (!mainTableIsRuningTable_) return;
    animateSections(true);
}

// The mirror of runningViewTapped: it goes on only while the flag is false, that is, while the
// running section is the large one.
void CBaseProgressViewController::finisheViewTapped(UIGestureRecognizer* recognizer) {
    if (recognizer && recognizer->state() != UIGestureRecognizerState::Ended) return;
    if (mainTableIsRuningTable_) return;
    animateSections(false);
}

void CBaseProgressViewController::middleSectionViewTapped(UIGestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<UIPanGestureRecognizer*>(&recognizer);
    auto v = viewIfLoaded();
    auto running = runningSectionView();
    if (!pan || !v || !running) return;
    double y = pan->locationInView(v.get()).y;
    double velocity = pan->velocityInView(v.get()).y;
    switch (recognizer.state()) {
        case UIGestureRecognizerState::Began:
            initialTouchPositionY_ = y;
            break;
        case UIGestureRecognizerState::Changed: {
            // An event without velocity is skipped before the last position is updated, so its
            // distance isn't lost but goes into the next delta.
            if (velocity == 0.0) return;
            double delta = y - initialTouchPositionY_;
            // Moved along at each step, because delta is added to the section's present height and
            // must hold only the distance since the last handled event.
            initialTouchPositionY_ = y;
            double h = v->bounds().height();
            // The border may be pulled up to about 50 points past its two resting places. In a
            // view 431 high the running section stays between 92.23 and 334.46, while it rests at
            // 143 or 287.
            double height = std::clamp(running->frame().height() + delta, 0.33 * h - 50.0, 0.66 * h + 50.0);
            // Notes which way the drag is heading. A step counts when it is faster than 50 or
            // longer than 5 points: a velocity of 30 with a delta of 6 marks the running section
            // to grow, while 30 with a delta of 3 leaves the earlier choice.
            if (velocity < -50.0 || (velocity < 0.0 && std::fabs(delta) > 5.0)) {
                shouldChangeRunningTableToMainTable_ = false;
            } else if (velocity > 0.0 && (std::fabs(delta) > 5.0 || velocity > 50.0)) {
                shouldChangeRunningTableToMainTable_ = true;
            }
            placeSections(height);
            break;
        }
        case UIGestureRecognizerState::Ended:
        case UIGestureRecognizerState::Cancelled:
            // On release, or when the drag is cancelled, the sections move on to one of the two
            // resting sizes. The flag is first set to what the handler asks for, so the animation
            // runs even if that section was the large one before the drag.
            if (shouldChangeRunningTableToMainTable_) {
                mainTableIsRuningTable_ = true;
                runningViewTapped(nullptr);
            } else {
                mainTableIsRuningTable_ = false;
                finisheViewTapped(nullptr);
            }
            break;
        default:
            break;
    }
}

// Leaves touches on buttons to the buttons; the header gestures take the others.
bool CBaseProgressViewController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& touched) {
    return dynamic_cast<UIButton*>(&touched) == nullptr;
}

// ---- swipe menus ----

void CBaseProgressViewController::hideMenuOptionsAnimated(bool animated) {
    // The local copy keeps the row alive during the call, because swipeMenuCellDidHideMenu and
    // setCustomEditing both reset the member.
    auto row = cellDisplayingMenuOptions_;
    if (!row) return;
    std::weak_ptr<CBaseProgressViewController> weak = self();
    row->hideMenuOptionsAnimated(animated, [weak](bool) {
        if (auto tab = weak.lock()) tab->setCustomEditing(false);
    });
}

void CBaseProgressViewController::setCustomEditing(bool on) {
    // The end of a menu can be reported twice, by the completion in hideMenuOptionsAnimated and by
    // swipeMenuCellDidHideMenu. The second report finds the state already set and returns.
    if (customEditing_ == on) return;
    customEditing_ = on;
    auto table = runningTaskTableView();
    // The table stands still while a menu is open, so the row with the menu stays where it was
    // swiped.
    if (table) table->setScrollEnabled(!on);
    if (on) {
        // Made for the first menu and kept for later ones; closing a menu only takes it out of the
        // table. Being in the table or not is what keepOverlayOverRows goes by.
        if (!overlayView_) {
            auto v = viewIfLoaded();
            overlayView_ = std::make_shared<SwipeMenuOverlayView>(v ? v->bounds() : Rect());
            overlayView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
            overlayView_->setBackgroundColor(Color::clearColor());
            overlayView_->setDelegate(std::static_pointer_cast<SwipeMenuOverlayViewDelegate>(self()));
        }
        if (table) {
            overlayView_->setFrame(table->bounds());
            table->addSubview(overlayView_);
        }
    } else {
        if (overlayView_) overlayView_->removeFromSuperview();
        cellDisplayingMenuOptions_.reset();
    }
}

void CBaseProgressViewController::swipeMenuCellDidShowMenu(SwipeMenuCell& cell) {
    // Records the row with the open menu. The overlay's hit test, the answer to the delete
    // question and removeTasks all find the row through this member.
    cellDisplayingMenuOptions_ = std::dynamic_pointer_cast<CProgressCell>(cell.shared_from_this());
    setCustomEditing(true);
    customEditingAnimationInProgress_ = false;
}

void CBaseProgressViewController::swipeMenuCellDidHideMenu(SwipeMenuCell&) {
    cellDisplayingMenuOptions_.reset();
    setCustomEditing(false);
    customEditingAnimationInProgress_ = false;
}

std::shared_ptr<UIView> CBaseProgressViewController::overlayViewDidReceiveHitTest(SwipeMenuOverlayView& overlay,
                                                                                  Point point) {
    // Decides who gets a touch while a menu is open. Inside the open row it goes to the part that
    // was hit, so that the menu's buttons work, or to the row itself. Anywhere else the menu
    // starts to close and the overlay keeps the touch, so that no other row reacts to it.
    auto table = runningTaskTableView();
    auto row = cellDisplayingMenuOptions_;
    if (table && row) {
        // The row's frame is given in the table's coordinates, so the point has to be converted
        // before the two are compared.
        Point inTable = overlay.convertPointToView(point, table.get());
        if (row->frame().containsPoint(inTable)) {
            auto hit = row->hitTest(row->convertPointFromView(inTable, table.get()));
            return hit ? hit : row;
        }
    }
    hideMenuOptionsAnimated(true);
    return overlay.shared_from_this();
}

// The count has to agree with the two methods below, where index 0 deletes and index 1 reloads: a
// waiting task offers only the first, a stopped one both, a running one none. Waiting is tested
// first, so a task marked as waiting and stopped would get one button.
int64_t CBaseProgressViewController::swipeMenuCellNumberOfButtons(SwipeMenuCell& cell) {
    auto* row = dynamic_cast<CProgressCell*>(&cell);
    auto task = row ? row->cellTaskObj() : nullptr;
    if (!task) return 0;
    if (task->checkTaskStatu(CTaskObject::kStatuWaiting)) return 1;
    if (task->checkTaskStatu(CTaskObject::kStatuRunning)) return 0;
    if (task->checkTaskStatu(CTaskObject::kStatuStopped)) return 2;
    return 0;
}

std::shared_ptr<UIButton> CBaseProgressViewController::swipeMenuCellButtonAtIndex(SwipeMenuCell& cell, int64_t index) {
    if (index != 0 && index != 1) return nullptr;
    auto* row = dynamic_cast<CProgressCell*>(&cell);
    auto task = row ? row->cellTaskObj() : nullptr;
    uint64_t status = task ? task->taskStatu() : 0;
    bool shown = index == 0 ? (status & (CTaskObject::kStatuWaiting | CTaskObject::kStatuStopped)) != 0
                            : (status & CTaskObject::kStatuStopped) != 0;
    // An index of 0 or 1 that the task's status doesn't offer gets a blank button; other indexes
    // have been answered with null above.
    if (!shown) return std::make_shared<UIButton>();
    auto button = std::make_shared<UIButton>(Rect(0, 0, kMenuButtonWidth, kRowHeight), UIButtonType::Custom);
    button->setBackgroundImageForState(UIImage::imageNamed(index == 0 ? "progress_cell_delete" : "progress_cell_reload"),
                                       UIControlStateNormal);
    button->setTitleForState(baseProgressLocalized(index == 0 ? "Progress_Cell_Opt_Delete_Key" : "Progress_Cell_Opt_Reload_Key"),
                             UIControlStateNormal);
    return button;
}

void CBaseProgressViewController::swipeMenuCellDidSelectButtonAtIndex(SwipeMenuCell& cell, int64_t index) {
    auto row = std::dynamic_pointer_cast<CProgressCell>(cell.shared_from_this());
    auto task = row ? row->cellTaskObj() : nullptr;
    if (!task) return;
    // The status is tested again because the task may have moved on since the menu was opened; a
    // button that no longer fits then does nothing.
    if (index == 0 && task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuStopped)) {
        deleteConfirmation(row);
    } else if (index == 1 && task->checkTaskStatu(CTaskObject::kStatuStopped)) {
        reloadRow(row);
    }
}

void CBaseProgressViewController::deleteConfirmation(const std::shared_ptr<CProgressCell>& row) {
    auto task = row->cellTaskObj();
    bool upload = task && task->checkTaskMode(CTaskObject::kModeUpload);
    auto alert = std::make_shared<UIAlertView>(
        baseProgressLocalized("Alert_Title_Info_Key"),
        baseProgressLocalized(upload ? "Alert_Message_Delete_NoRunning_Upwnload_Key" : "Alert_Message_Delete_NoRunning_Download_Key"),
        std::static_pointer_cast<UIAlertViewDelegate>(self()), baseProgressLocalized("Alert_Button_No_Key"),
        std::vector<std::string>{baseProgressLocalized("Alert_Button_Yes_Key")});
    // The tag sets this question apart from the notice in reloadRow, which has the same delegate.
    // The alert doesn't carry the row: the answer is applied to the row whose menu is open at that
    // time.
    alert->setTag(kDeleteAlertTag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CBaseProgressViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    if (alert.tag() != kDeleteAlertTag) return;
    // Holds the controller until the method ends, whatever the calls below let go.
    auto keep = self();
    // Index 1 is the Yes button, as the No button is the cancel button and comes first.
    if (index == 1 && cellDisplayingMenuOptions_) {
        auto row = cellDisplayingMenuOptions_;
        auto task = row->cellTaskObj();
        // The answer may come after the task has started: a running task
        // (its partial file in use) is never removed.
        if (task && task->checkTaskMode(CTaskObject::kModeDirectionMask) &&
            task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuStopped) &&
            !task->checkTaskStatu(CTaskObject::kStatuRunning)) {
            CTaskCenter::sharedTaskCenter()->removeTaskObject(task);
            removeTasks({task});
            reloadRunningTable();
            refreshSectionCount();
        }
    }
    // Closes the menu after No as well, and also when the task could no longer be removed.
    hideMenuOptionsAnimated(true);
}

void CBaseProgressViewController::reloadRow(const std::shared_ptr<CProgressCell>& row) {
    auto task = row->cellTaskObj();
    if (!task) return;
    bool upload = task->checkTaskMode(CTaskObject::kModeUpload);
    if (upload) {
        auto source = task->stringTaskFilePathWithName();
        // An upload can't start again without its local file. The notice is shown before anything
        // has been changed, so the task keeps its status and its progress.
        if (!source || !FileManager::fileExistsAtPath(*source)) {
            auto alert = std::make_shared<UIAlertView>(baseProgressLocalized("Alert_Title_Info_Key"),
                                                       baseProgressLocalized("Alert_Progress_ReLoadFail_Key"),
                                                       std::static_pointer_cast<UIAlertViewDelegate>(self()),
                                                       baseProgressLocalized("Alert_Button_OK_Key"));
            CAlertViewManager::sharedInstance()->registration(alert);
            return;
        }
    }
    // Starts from zero when the task can't be resumed, and also for an FTP or FTPS upload while
    // the single transfer setting is on, even if it could be resumed. In the other cases the
    // transfer goes on from its partial data.
    bool restart = !task->isSupportResumeTask() ||
                   (upload && task->checkTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeFTPS) &&
                    Utils::switchValueForKey(Utils::kSingleTransferKey));
    if (restart) {
        // Row and task are both set back to zero before the reload, so that the old progress
        // doesn't stay on screen.
        row->progressView()->setProgress(0.0f);
        task->setTaskProgress(0.0);
        row->progressNumberLabel()->setText("");
        task->reloadTask();
    } else {
        // A resume goes on from the part it has, which the row keeps showing.
        task->resumeTask();
    }
    auto center = CTaskCenter::sharedTaskCenter();
    center->keepTaskChanges({task});
    center->refreshTaskQueue();
    row->didChangeCell(std::nullopt);
}

// ---- operations menu ----

void CBaseProgressViewController::startMoreOperationWithType(uint64_t operation) {
    auto center = CTaskCenter::sharedTaskCenter();
    // An operation on the whole queue acts on all of it: while the saved
    // transfers are still read back it is answered once they all are.
    center->waitForSavedTasks();
    // Taken after the wait, so it includes the tasks read back by then. It is a copy because a
    // call in the loops may lead back to deleteTaskCell, which changes runningTasks_.
    const auto tasks = runningTasks_;
    // The tasks this changes, kept across any end before the answer.
    std::vector<std::shared_ptr<CTaskObject>> changed;
    // The operation is a set of bits. Start is tested before stop, so with both set only the start
    // is carried out; clearing is tested on its own further down.
    if (operation & kOperationStart) {
        for (auto& task : tasks) {
            // A stop still on its way: the task starts again once it ended.
            if (task->checkTaskStatu(CTaskObject::kStatuRunning) &&
                task->checkTaskStatu(CTaskObject::kStatuCancelRequested)) {
                center->startAgainOnceStopped(task, task->isSupportResumeTask());
                continue;
            }
            // Waiting tasks need no start, so only stopped ones are changed and kept.
            if (!task->checkTaskStatu(CTaskObject::kStatuStopped)) continue;
            changed.push_back(task);
            if (task->isSupportResumeTask()) {
                task->resumeTask();
                continue;
            }
            // Looks the row up without making one: a task that was never shown has no old progress
            // to wipe.
            auto made = madeRows_.find(task.get());
            if (made != madeRows_.end() && made->second) {
                made->second->progressView()->setProgress(0.0f);
                made->second->progressNumberLabel()->setText("");
            }
            task->reloadTask();
        }
        center->keepTaskChanges(changed);
        center->refreshTaskQueue();
        // Comes after the queue pass, so the rows show the status the tasks have once it is done.
        for (auto& row : madeRows()) row->updateTaskStatus();
    } else if (operation & kOperationStop) {
        std::vector<std::shared_ptr<CTaskObject>> running;
        for (auto& task : tasks) {
            center->keepStopped(task);
            // Running tasks are only collected in this pass and cancelled in the next. By then the
            // waiting ones are marked as stopped, so none of them is left to take the place of a
            // cancelled one.
            if (task->checkTaskStatu(CTaskObject::kStatuRunning)) running.push_back(task);
            if (task->checkTaskStatu(CTaskObject::kStatuWaiting)) {
                // The two bits are exchanged, not added up: swipeMenuCellNumberOfButtons tests for
                // waiting first and would otherwise not offer the reload button.
                task->removeTaskStatu(CTaskObject::kStatuWaiting);
                task->addTaskStatu(CTaskObject::kStatuStopped);
                changed.push_back(task);
            }
        }
        for (auto& task : running) {
            // A task that refuses to stop isn't counted among the changed ones.
            if (task->cancelTask()) changed.push_back(task);
        }
        center->keepTaskChanges(changed);
        for (auto& row : madeRows()) row->updateTaskStatus();
    }
    // Clearing also needs the direction bit of this tab, so an operation meant for the other
    // direction leaves this list alone.
    if ((operation & kOperationClear) && (operation & directionOperationBit())) clearWithOperation(operation);
    refreshSectionCount();
}

void CBaseProgressViewController::clearWithOperation(uint64_t operation) {
    auto center = CTaskCenter::sharedTaskCenter();
    if (operation & kOperationHistory) {
        // The entries to clear are taken from the copy, so one dropped by unloadHistoryObjects has
        // to be read again before it is used.
        if (!finishedTaskArr_) rebuildHistoryCopy();
        cleanupHistoryOfDirection(*finishedTaskArr_);
        refreshDataSource();
        return;
    }
    std::vector<std::shared_ptr<CTaskObject>> cleared;
    for (auto& task : runningTasks_) {
        // Running tasks stay in the queue and in the table; all others are cleared.
        if (task->checkTaskStatu(CTaskObject::kStatuRunning)) continue;
        cleared.push_back(task);
    }
    // The center gets the whole list in one call and the tab drops it in one pass, followed by a
    // single reload. The count is refreshed by startMoreOperationWithType after the return.
    center->removeTaskObjects(cleared);
    removeTasks(cleared);
    reloadRunningTable();
}
