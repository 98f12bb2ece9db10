#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "remote/CFileTableBars.h"
#include "shell/CListSearch.h"
#include "shell/CListTableViewController.h"
#include "shell/CNavigationController.h"
#include "shell/CScreenMode.h"
#include "shell/CToolBarItem.h"

class CFileObject;
class CFileTableCell;
class CTaskObject;
class CToolBarControl;

// The base of every remote browser: one remote folder as a table of file
// records, with the search bar, pull-to-refresh, the loading indicator, the
// navigation-bar buttons, the bottom toolbar and its item states, the
// selection kept in the records' flags, the name checks and dialogs of the
// file operations, and the download checks. What the screen is for comes from
// its mode word. Subclasses make the service calls: listing, opening a
// sub-folder, filling a row, rename, new folder, delete and queueing
// downloads. Main thread only; a browser never talks to the network itself.
class CFileTableViewController : public CListTableViewController,
                                 public CListSearch<CFileObject>,
                                 public platform::UIAlertViewDelegate,
                                 public CToolBarItemDelegate,
                                 public CScreenMode,
                                 public CNavigationControlerDelegate {
public:
    using FileList = std::vector<std::shared_ptr<CFileObject>>;

    // The browsers' own whole values of the mode word (the shared bits are
    // CScreenMode's).
    static constexpr uint64_t kModeCloudPad = 0x5c000000;
    static constexpr uint64_t kModeCloudPhone = 0x7a008000;
    static constexpr uint64_t kModeServerPhone = 0x5a001000;
    static constexpr uint64_t kModeServerPad = 0x5c009000;

    static constexpr double kRowHeight = 50.0;

    CFileTableViewController();
    ~CFileTableViewController() override;

    // Plain style, the select-all title, mode 0x5c000000, not searching.
    virtual void initViewController();


    // Fields.
    bool firstTimeLoad() const { return firstTimeLoad_; }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::shared_ptr<FileList>& fileArray() const { return fileArray_; }
    // The records the rows show: the search results while searching, else
    // the whole folder.
    const FileList& visibleList() const;

    // Operations subclasses replace.
    virtual void getFileList();
    // Fills the row from its record (fillFileCell).
    virtual void setupCellAtIndexPathWithMode(CFileTableCell& cell, const platform::NSIndexPath& indexPath,
                                              bool editing);
    // Fills a file row from its record (CFileTableCell::showFile), its
    // select button marking the row.
    void fillFileCell(CFileTableCell& cell, const std::shared_ptr<CFileObject>& file);
    virtual void listEnterFolderObjectAtIndexPath(const platform::NSIndexPath& indexPath);
    virtual void dumpObjectsToDwonload();
    virtual void userRenameFileToNewFileName(const std::shared_ptr<CFileObject>& file, const std::string& name);
    virtual void userNewFolderWithFileNewName(const std::string& name);
    virtual void userDeleteFiles(const FileList& files);
    virtual void uploadFileStart();
    virtual void uploadToEnd();

    // Listing and loading.
    // Replaces the folder's records (sorted by the shared sort setting) and
    // filters them again when a search is active.
    void setListedFiles(const FileList& files);
    // As setListedFiles, then `then` runs. A listing of sortOffMainFrom()
    // entries or more is sorted on a worker first (a million entries take a
    // second or more), and both happen on a later turn of the main loop;
    // a later listing or the browser's end drops it. A shorter one is
    // listed at once.
    void setListedFilesThen(FileList files, std::function<void(CFileTableViewController&)> then);
    // The bound, a setting of the current owner.
    struct SortOffMainSetting;
    static size_t sortOffMainFrom();
    // Tests lower it to reach the worker's path with a few entries.
    static void setSortOffMainFrom(size_t entries);
    void stopFileListLoading();
    void showLoadingView(const std::string& text);
    void hiddenLoadingView();
    bool isLoadingViewShown() const;
    void startLoading() override;
    void stopLoading() override;
    void refreshDataSource();
    void scrollForFileCell(const std::shared_ptr<CFileObject>& file);
    void reloadTableView();

    // The navigation-bar buttons and the toolbar.
    CFileTableBars& bars() { return bars_; }
    const CFileTableBars& bars() const { return bars_; }
    // The marked rows of the visible list, and whether any is a folder.
    int64_t selectedCount(bool* anyFolder) const;
    // The bottom inset of the table and the phone's bars below it.
    void adjustFrameForIAD();
    // The transfer strip closed its text part or went: the bottom is laid
    // out again.
    void updateFrame() override { adjustFrameForIAD(); }
    void adjustTableView(platform::UITableView& table);

    // Buttons and toolbar.
    void closeButtonClicked();
    void editButtonClicked();
    void doneButtonClicked();
    void selectAllButtonClicked();
    void selectAllFiles();
    // A row's select button: toggles the row's mark.
    void cellClicked(const std::shared_ptr<platform::UIView>& button);
    void fileSelected(const std::shared_ptr<platform::UIView>& view);
    // What a level lets go of when it ends beyond its members: nothing.
    void releaseMemory() {}
    void didItemClicked(int64_t tag);
    void didItemClicked(CToolBarItem& item) override;

    // File operations.
    void renameFile();
    void rename(const std::string& name);
    void newFolder();
    void addNewFolder(const std::string& name);
    void deleteFile();
    FileList getSelectedFiles() const;
    void downloadFileStart();

    // Closes the presented flow this browser is in, through the framework
    // controller (on a pad keeping the detail pane or not); the completion
    // runs once it has closed (on the pad at once).
    void dismissPresentedFlow(bool keepDetail, std::function<void()> completion = {});

    // Platform answers.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(platform::UITableView&, platform::UITableViewCell& cell,
                                                   const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;
    platform::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath&) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(platform::UITableView&,
                                                         const platform::NSIndexPath&) override {
        return false;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& tableView,
                                                      platform::UITableViewCellEditingStyle style,
                                                      const platform::NSIndexPath& indexPath) override;

protected:
    // A dialog of the file operations: no title or "Info", a message, an
    // optional text field with its preset text, Cancel (when asked for) and
    // OK, which hands the field's text to the handler while the browser is
    // still there.
    using DialogAnswer = std::function<void(CFileTableViewController& browser, const std::string& text)>;
    void presentDialog(const std::optional<std::string>& titleKey, const std::string& messageKey,
                       const std::optional<std::string>& fieldText, bool withCancel, DialogAnswer onOK = {});
    // The picker's flow is done: it is dismissed, then a review request or
    // an advertisement may show over what presented it.
    void leavePresentedFlow();
    // Runs once after the delay on the main loop unless cancelled by
    // cancelDelayedCalls; the browser is kept until then.
    void performAfterDelay(double seconds, std::function<void(CFileTableViewController&)> call);
    void cancelDelayedCalls();
    // The review-or-advertisement step after a transfer confirmation, with
    // the controller an advertisement would be presented over.
    void askForReviewOrAdvertisement(const std::shared_ptr<platform::UIViewController>& presenter);
    // The name dialogs: the file's new name (its name shown; OK renames) and
    // a new folder's name (OK makes it).
    void askNewName(const std::string& messageKey, const CFileObject& file);
    void askFolderName(const std::string& messageKey, const std::string& shown);
    // Asks before the files are deleted; OK deletes them.
    void askToDelete(const FileList& files);
    // The browser's navigation controller's presenting controller, or the
    // browser itself when nothing presented it.
    std::shared_ptr<platform::UIViewController> occasionPresenter();
    // Empties the task centre's pending-file queue and puts every selected
    // file of the whole folder into it, also those a search hides; a folder
    // record is never queued as if it were a file.
    void queueSelectedFiles();
    // Queues the selected files (queueSelectedFiles) for download in `mode`
    // into Documents, or into the folder the picker's download-from flow has
    // set already, and hands them to the task centre. A server browser names
    // its server to the centre first.
    void queueDownloads(uint64_t mode);
    // The entry of the shown folder that a transfer makes or changes: the
    // file itself when it lands directly in the folder, else the first
    // folder on its way down ("F" of "F/sub/b.txt"). None here.
    struct ShownEntry {
        std::string name;
        bool direct = false;
    };
    virtual std::optional<ShownEntry> shownEntryOfTransfer(const CTaskObject& task) const;
    // Whether an upload still waiting or running will land directly in the
    // shown folder. None here.
    virtual bool hasUnsettledTransfersIntoShownFolder() const { return false; }
    // The browser is closed: a listing under way is dropped and says
    // nothing. Nothing here.
    virtual void cancelFileListLoading() {}

private:
    // A finished transfer that changed the shown folder (a file landed in
    // it, or a folder not listed yet was made in it) lists the folder again
    // once the uploads into the folder itself have settled, and only while
    // the browser is on screen: one that is not lists when it appears again.
    void transferDidFinish(const CTaskObject& task);
    void scheduleTransferRefresh();
    bool isOnScreen() const;
    // A listing has come: the upload folders it shows are forgotten, so that
    // one made again later lists the folder again.
    void forgetListedUploadFolders();
    const std::shared_ptr<FileList>& searchedList() const override { return fileArray_; }
    std::string searchedName(const CFileObject& file) const override;
    void searchResultsChanged() override { reloadTableView(); }
    void setEditingMode(bool editing);
    // Where the phone's loading indicator goes: the navigation controller's
    // view, else this level's own.
    std::shared_ptr<platform::UIView> loadingIndicatorHost();

    bool firstTimeLoad_ = false;
    uint64_t controllerMode_ = kModeCloudPad;
    std::shared_ptr<FileList> fileArray_;
    // The full-screen loading indicator over the navigation controller
    // (phone); the pad uses the framework's. It covers whatever level of the
    // stack is on top, so it is up only while this level is on screen and
    // loading: taken down when the level leaves the screen (shown again if
    // the load is still under way when it returns) and removed with it.
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    bool loading_ = false;
    std::string loadingText_;
    CFileTableBars bars_{*this};
    // The pending look after finished transfers (its delayed call's target).
    std::shared_ptr<int> transferRefresh_;
    // A finished transfer changed the folder since it was last listed.
    bool transferRefreshDue_ = false;
    // Folders made by uploads that a listing was asked for already: each new
    // folder lists the parent once, not once per file put in it.
    std::set<std::string> foldersListedForUploads_;
    // Counts the listings given; a sort on the worker whose listing is no
    // longer the latest is dropped.
    uint64_t listedGeneration_ = 0;
};
