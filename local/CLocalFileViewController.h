#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIBarButtonItem.h"
#include "local/RowThumbnails.h"
#include "local/CLocalFileBars.h"
#include "local/CLocalFileDetailViewController.h"
#include "local/CLocalFileOperations.h"
#include "local/CLocalFileTransfers.h"
#include "local/CLocalMoveToViewControlerViewController.h"
#include "shell/CListSearch.h"
#include "shell/CListTableViewController.h"
#include "shell/CScreenMode.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarItem.h"

class CFileObject;
class CFileTableCell;
class CTaskObject;
class CToolBarControl;

// The local file browser: one folder of Documents as a table of file records,
// with search, pull-to-refresh, the bottom toolbar and the highlight of the
// entry last touched. The folder is read on a worker thread of its own for
// each scan; everything else runs on the main thread. A tapped folder pushes
// a new browser for it.
class CLocalFileViewController : public CListTableViewController,
                                 public CListSearch<CFileObject>,
                                 public platform::ProgressHUDDelegate,
                                 public CToolBarItemDelegate,
                                 public CNavigationControlerDelegate,
                                 public CLocalMoveToDelegate,
                                 public CLocalFileDetailDataSource,
                                 public CScreenMode {
public:
    using FileList = std::vector<std::shared_ptr<CFileObject>>;

    // Mode words, compared whole (the picker's flows: CScreenMode).
    static constexpr uint64_t kModeLocalFiles = 0x5c008000;
    static constexpr uint64_t kModeMoveTo = 512;

    static constexpr double kRowHeight = 50.0;
    static constexpr const char* kCopyFileFlagKey = "CopyFileFlag";
    static constexpr const char* kCopyFileNameKey = "COPYFileName";
    static constexpr const char* kShowHiddenFileKey = "isShowHiddenFile";

    static std::shared_ptr<CLocalFileViewController> initViewController();
    CLocalFileViewController();
    ~CLocalFileViewController() override;

    // Hidden by name in the top folder of Documents.
    static bool isProtectedFileOnLocalFilesIsDirIsInRoot(const std::string& name, bool isDir, bool isInRoot);

    // Fields.
    const std::optional<std::string>& folderPath() const { return folderPath_; }
    void setFolderPath(std::optional<std::string> path) { folderPath_ = std::move(path); }
    const FileList& fileArray() const { return *fileArray_; }
    const FileList& resultArray() const { return *searchResults(); }
    uint64_t controllerMode() const { return controllerMode_; }
    void setControllerMode(uint64_t mode) { controllerMode_ = mode; }
    const std::optional<std::string>& needSelectedFileFullPath() const { return needSelectedFileFullPath_; }
    void setNeedSelectedFileFullPath(std::optional<std::string> path) { needSelectedFileFullPath_ = std::move(path); }
    const std::optional<std::string>& lastFileOperationName() const { return lastFileOperationName_; }
    void setLastFileOperationName(std::optional<std::string> name) { lastFileOperationName_ = std::move(name); }
    std::shared_ptr<CToolBarControl> toolBar() const { return bars_.toolBar(); }
    std::shared_ptr<platform::UIBarButtonItem> selectAllBarBtnItem() const { return bars_.selectAllBarBtnItem(); }
    std::shared_ptr<CLocalFileViewController> subFolderViewController() const { return subFolderViewController_; }
    // The last viewer opened from this screen.
    std::shared_ptr<CLocalFileDetailViewController> fileDetailController() const { return fileDetailController_; }
    std::shared_ptr<platform::ProgressHUD> loadingHUB() const { return loadingHUB_; }
    // The list the rows show: the search results while searching.
    const FileList& currentList() const;
    bool isPickerMode() const;

    // The scan: startLoading (main), getFileListFormLocal (worker),
    // stopLoading (main, the after-scan step). Each scan is numbered; only
    // the newest one started installs its list.
    void refresh() override;
    void startLoading() override;
    void stopLoading() override;
    // Scans started so far, and whether one is still running.
    uint64_t scansStarted() const { return scansStarted_; }
    bool isScanning() const { return scansRunning_ > 0; }
    // Tests hold a scan or a rename through LocalHooks (scanForTests,
    // renameForTests).

    void refreshCurrentFile(const std::string& fullPath) override;
    void shouldOpenIn();
    int64_t rowIndexForFileName(const std::string& name) const;
    int64_t getSortMethod() const;
    using platform::UIViewController::setTitle;
    // The title becomes the title text a scan chose.
    void setTitle();
    void reloadTableView();
    void receiveLocalFileDeleteAll();
    void loadingViewShowAnimate(const std::string& text, bool animated);
    void loadingViewHiddenWithAnimate(bool animated);
    void backBtnClicked();
    void progressBtnClicked();

    // Bottom room for the toolbar, the progress bar and a banner.
    void adjustFrameForIAD();
    void updateFrame() override;

    // Toolbars and selection (CLocalFileBars).
    void checkToolbarItemsStatus() { bars_.checkToolbarItemsStatus(); }
    void editBtnClicked() { bars_.editBtnClicked(); }
    // The edit button's press and its release outside: the bar button has no
    // pressed look of its own to set, so both do nothing.
    void editBtnTouchDown(platform::UIControl&) {}
    void editBtnTouchupOutside(platform::UIControl&) {}
    void selectAllBtnClicked() { bars_.selectAllBtnClicked(); }
    void fileSelected(const std::shared_ptr<platform::UIView>& sender);
    FileList getSelectedFiles() const;
    void didItemClicked(CToolBarItem& item) override;
    void didItemClickedWithTag(uint64_t tag);
    void closeBtnClicked();

    // Transfers (CLocalFileTransfers).
    CLocalFileTransfers& transfers() { return transfers_; }
    void uploadFile() { transfers_.uploadFile(); }

    // File operations (CLocalFileOperations).
    CLocalFileOperations& operations() { return operations_; }
    void newFolder() { operations_.newFolder(); }
    void addFolder(const std::string& typed) { operations_.addFolder(typed); }
    void renameFile() { operations_.renameFile(); }
    void renameFileName(const std::string& name, const std::shared_ptr<CFileObject>& file) {
        operations_.renameFileName(name, file);
    }
    void deleteFile() { operations_.deleteFile(); }
    void deleteFiles(const FileList& files) { operations_.deleteFiles(files); }
    void emailBtnClicked() { operations_.emailBtnClicked(); }
    void moveTo() { operations_.moveTo(); }
    std::shared_ptr<Answer> moveToTargetPath(const std::string& folderPath) override {
        return operations_.moveToTargetPath(folderPath);
    }
    bool hasMoveToTargetPath() const override { return true; }
    void saveToPhotoAlbum() override { operations_.saveBtnClicked(); }
    void cancelMoveTo() override { operations_.cancelMoveTo(); }
    // The key folder: Documents/.KeyFiles.
    static std::string keyFolderPath();

    using PhotoLibrary = CLocalFileOperations::PhotoLibrary;

    // Platform answers.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The thumbnails being made for the rows stop; they are asked for again
    // when the list comes back (viewDidAppear shows its rows again).
    void viewDidDisappear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(platform::UITableView&, int64_t) override;
    std::shared_ptr<platform::UITableViewCell> tableViewCellForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(platform::UITableView&,
                                                         const platform::NSIndexPath&) override {
        return false;
    }
    void tableViewWillDisplayCellForRowAtIndexPath(platform::UITableView&, platform::UITableViewCell& cell,
                                                   const platform::NSIndexPath& indexPath) override;
    void tableViewDidEndDisplayingCellForRowAtIndexPath(platform::UITableView&, platform::UITableViewCell& cell,
                                                        const platform::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::UITableView& tableView,
                                          const platform::NSIndexPath& indexPath) override;
    // Thumbnails kept for rows that left the screen.
    size_t keptThumbnailCount() const { return rowThumbnails_.keptCount(); }
    platform::UITableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(
        platform::UITableView& tableView, const platform::NSIndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(platform::UITableView& tableView,
                                                      platform::UITableViewCellEditingStyle style,
                                                      const platform::NSIndexPath& indexPath) override;

protected:
    // The full path of the file the pad's detail pane shows when it is a
    // viewer of local files; nothing without one.
    virtual std::optional<std::string> detailPaneFile() const;
    // An alert of the platform's alert controller: title and message keys,
    // an optional text field, Cancel (when asked) and OK with its action.
    void presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                      const std::optional<std::string>& fieldText, bool withCancel,
                      std::function<void(const std::string& text)> onOK = {});
    // The marked entries; with none, an "Info" alert with the message says
    // so and the list is empty.
    FileList selectedFilesOrSay(const std::string& noneMessageKey);

    // A tapped file outside the picker modes: the viewer on the files of its
    // kind in this folder, pushed on the phone, in the detail pane on the pad.
    virtual void openFileInViewer(const std::shared_ptr<CFileObject>& file);

private:
    friend class CLocalFileBars;
    friend class CLocalFileOperations;
    friend class CLocalFileTransfers;
    struct ScanInput {
        uint64_t number = 0;
        std::string folder;
        bool isRoot = false;
        bool hideDotNames = false;
        int64_t sortMethod = 0;
        std::optional<std::string> selectedFullPath;
    };
    static FileList getFileListFormLocal(const ScanInput& input);
    void installScan(uint64_t number, FileList files);
    const std::shared_ptr<FileList>& searchedList() const override { return fileArray_; }
    std::string searchedName(const CFileObject& file) const override;
    void searchResultsChanged() override { reloadTableView(); }
    std::shared_ptr<CLocalFileViewController> self();
    // Presents the flow over the application (on the pad keeping the detail
    // pane when asked), or over this screen when shown on its own.
    void presentFlow(const std::shared_ptr<CNavigationController>& flow, bool keepDetail);
    // Closes the presented flow that holds this screen.
    void dismissPickerFlow(std::function<void()> completion = {});
    void installToolbar(const std::shared_ptr<CToolBarControl>& toolbar);
    void scrollToMiddle(int64_t row);

    std::optional<std::string> folderPath_;
    std::shared_ptr<FileList> fileArray_;
    uint64_t controllerMode_ = 0;
    std::optional<std::string> needSelectedFileFullPath_;
    std::string titleText_;
    bool loadFirstTime_ = false;
    std::optional<std::string> lastFileOperationName_;
    // A failed move reported while the chooser's flow still covered the
    // screen: its alert is shown when the screen appears again.
    bool moveFailureAlertPending_ = false;
    std::shared_ptr<CLocalFileViewController> subFolderViewController_;
    std::shared_ptr<CLocalFileDetailViewController> fileDetailController_;
    std::weak_ptr<CFileObject> swipeDeleteObj_;
    std::shared_ptr<platform::ProgressHUD> loadingHUB_;
    uint64_t scansStarted_ = 0;
    int scansRunning_ = 0;
    RowThumbnails rowThumbnails_;
    // The pending scan after finished downloads (its delayed call's target).
    std::shared_ptr<int> downloadRescan_;
    CLocalFileBars bars_{*this};
    CLocalFileOperations operations_{*this};
    CLocalFileTransfers transfers_{*this};
};
