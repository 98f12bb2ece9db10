/*
 * Turns the marked rows or the listed folder of a browser into work for the shared task centre,
 * then puts up a picker or an alert for the next step. Both upload paths clean up the centre's
 * file queue first and then fill it through one expansion step that puts the files under a folder
 * in its place. No state is kept here: the queue lives in the task centre, and the marks, folder
 * path and pending rescan token live in the browser. A finished download arrives through the
 * browser's notification observer and ends in one delayed rescan.
 */
#include "local/CLocalFileTransfers.h"

#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "local/CLocalFileViewController.h"
#include "platform/services/Container.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "remote/CServerPickViewController.h"
#include "shell/CAppDelegate.h"
#include "shell/CNavigationController.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"

using namespace platform;

namespace {
using Browser = CLocalFileViewController;
}  // namespace

void CLocalFileTransfers::presentAlert(const std::optional<std::string>& titleKey, const std::string& messageKey,
                                       const std::optional<std::string>& fieldText, bool withCancel,
                                       std::function<void(const std::string&)> onOK) {
    browser_.presentAlert(titleKey, messageKey, fieldText, withCancel, std::move(onOK));
}

void CLocalFileTransfers::downloadDidFinish(const CTaskObject& task) {
    if (browser_.downloadRescan_ || !browser_.folderPath_ || !task.checkTaskMode(CTaskObject::kModeDownload)) return;
    // The paths must be equal, so a download whose local path is a subfolder of the listed folder
    // starts no scan here.
    if (task.localFilePath() != browser_.folderPath_) return;
    // The token is both the pending flag and the handle by which the browser's destructor cancels
    // the call. Ten downloads finishing within 0.3 seconds find it set after the first and cause
    // one scan.
    browser_.downloadRescan_ = std::make_shared<int>(0);
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    RunLoop::main().performAfterDelay(browser_.downloadRescan_, 0.3, [weak] {
        auto s = weak.lock();
        if (!s) return;
        // Released before the editing test, so a later download can schedule again even when this
        // scan is skipped.
        s->downloadRescan_.reset();
        // A scan builds new records without marks, which would wipe the selection being made.
        if (!s->tableView()->isEditing()) s->refresh();
    });
}

void CLocalFileTransfers::uploadFile() {
    QUILL_MAIN_THREAD("CLocalFileTransfers");
    const auto selection = browser_.selectedFilesOrSay("Alert_Message_UnselectUpload_Key");
    if (selection.empty()) return;
    auto center = CTaskCenter::sharedTaskCenter();
    center->cleanupTempFileInFileQueue();
    for (const auto& file : selection) {
        // The selection is a separate list of shared records, so clearing a mark changes the row's
        // record without disturbing this loop.
        file->removeFileFlag(CFileObject::kFlagSelected);
        queueExpanded(file);
    }
    browser_.reloadTableView();
    browser_.checkToolbarItemsStatus();
    presentPicker(Browser::kModeUploadTo);
}

void CLocalFileTransfers::queueExpanded(const std::shared_ptr<CFileObject>& file) {
    auto center = CTaskCenter::sharedTaskCenter();
    if (!file->checkFileFlag(CFileObject::kFlagFolder)) {
        center->addFileObjToFileQueue(file);
        return;
    }
    auto inner = CFileUtils::getAllFilesUnder(file->stringFilePathWithName().value_or(""));
    // A folder without files goes as itself: the upload makes it on the
    // server.
    if (inner.empty()) center->addFileObjToFileQueue(file);
    for (auto& record : inner) center->addFileObjToFileQueue(std::move(record));
}

void CLocalFileTransfers::downLoadFile() {
    QUILL_MAIN_THREAD("CLocalFileTransfers");
    // Until a first scan has chosen the folder, the documents folder is the target.
    CTaskCenter::sharedTaskCenter()->setupTaskLocalPath(browser_.folderPath_.value_or(Container::documentsPath()));
    presentPicker(Browser::kModeDownloadFrom);
}

void CLocalFileTransfers::uploadFromBtnClicked() {
    QUILL_MAIN_THREAD("CLocalFileTransfers");
    auto center = CTaskCenter::sharedTaskCenter();
    center->cleanupTempFileInFileQueue();
    // A marked folder goes as the files under it, as on the upload road: the
    // task centre moves files, not folders.
    for (const auto& file : *browser_.fileArray_) {
        // Reads the folder's whole list, not the search results, so marked entries that a search
        // hides are queued too.
        if (file->checkFileFlag(CFileObject::kFlagSelected)) queueExpanded(file);
    }
    if (center->countFileQueue() == 0) {
        presentAlert("Alert_Title_Info_Key", "Alert_Message_UnselectUpload_Key", std::nullopt, false);
        return;
    }
    center->setupTaskLocalPath(browser_.folderPath_.value_or(Container::documentsPath()));
    center->dumpTaskObjects();
    std::weak_ptr<CLocalFileViewController> weak = browser_.self();
    presentAlert("Alert_Title_Info_Key", "Alert_AddUpload_Key", std::nullopt, false, [weak](const std::string&) {
        auto s = weak.lock();
        if (!s) return;
        // Looked up while the flow is still presented; after the dismissal the navigation
        // controller has no presenting controller to ask for.
        std::shared_ptr<UIViewController> presenter;
        if (auto nav = s->navigationController()) presenter = nav->presentingViewController();
        if (!presenter) presenter = s;
        // The prompts come once the flow is closed: nothing is presented
        // while a dismissal runs.
        s->dismissPickerFlow([presenter] {
            if (auto app = CAppDelegate::sharedAppDelegate()) app->askForReviewOrFulliAd(presenter);
        });
    });
}

void CLocalFileTransfers::presentPicker(uint64_t mode) {
    auto picker = CServerPickViewController::initViewController();
    picker->setControllerMode(mode);
    browser_.presentFlow(CNavigationController::initWithRootViewControllerNavigationStyle(picker, 0), false);
}
