#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "core/CFileObject.h"
#include "core/CMostRecentTouch.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationController.h"
#include "remote/CFileTableCell.h"
#include "remote/CFileTableViewController.h"
#include "remote/CRemoteFolderBrowser.h"
#include "shell/CAlertViewManager.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"

// What the FTP, FTPS and SFTP browsers share: they do the same things in the
// same order and differ only in the types, the connector, the service bit and
// which error codes close the level, all given by Traits:
//   using Browser;                 the concrete browser class
//   using Host, Task, Delegate;    host record, operation record, delegate
//   static std::shared_ptr<...> connector();
//   static constexpr uint64_t kServiceBit;
//   static bool closesLevel(uint64_t code);
template <class Traits>
class CServerFileViewController : public CRemoteFolderBrowser, public Traits::Delegate {
public:
    using Host = typename Traits::Host;
    using Task = typename Traits::Task;
    using Browser = typename Traits::Browser;

    static constexpr uint64_t kUploadMode = Traits::kServiceBit | CTaskObject::kModeUpload;
    static constexpr uint64_t kDownloadMode = Traits::kServiceBit | CTaskObject::kModeDownload;

    void initViewController() override {
        CFileTableViewController::initViewController();
        isCreateDir_ = false;
    }

    // A new browser of this protocol.
    static std::shared_ptr<Browser> create() {
        auto browser = std::make_shared<Browser>();
        browser->initViewController();
        return browser;
    }

    bool isCreateDir() const { return isCreateDir_; }
    bool isBack() const { return isBack_; }
    bool isAppear() const { return isAppear_; }
    const std::shared_ptr<Host>& hostObject() const { return host_; }
    void setHostObject(std::shared_ptr<Host> host) { host_ = std::move(host); }
    const std::optional<std::string>& folderPath() const { return folderPath_; }
    void setFolderPath(std::optional<std::string> path) { folderPath_ = std::move(path); }
    std::shared_ptr<Browser> subFolderViewController() const { return std::static_pointer_cast<Browser>(subFolder()); }
    const std::shared_ptr<Task>& lastOperationTask() const { return lastOperationTask_; }

    // ---- the base's operations ----

    void getFileList() override {
        CFileTableViewController::getFileList();
        if (!folderPath_) folderPath_ = "/";
        Traits::connector()->targetListHostWithPathFillArray(delegateSelf(), host_, *folderPath_,
                                                             std::make_shared<FileList>());
    }

    void listEnterFolderObjectAtIndexPath(const platform::NSIndexPath& indexPath) override {
        CFileTableViewController::listEnterFolderObjectAtIndexPath(indexPath);
        const auto& list = visibleList();
        if (indexPath.row() < static_cast<int64_t>(list.size())) enterFile(list[indexPath.row()]);
    }

    // Opens the record as a sub-folder level when it is a folder.
    void enterFile(const std::shared_ptr<CFileObject>& file) {
        if (!file || !file->checkFileFlag(CFileObject::kFlagFolder)) return;
        const std::string base = folderPath_.value_or("/");
        const std::string name = file->stringFileName().value_or("");
        pushSubFolder(name, [this, &base, &name] {
            auto sub = create();
            sub->setHostObject(host_);
            sub->setFolderPath(base.empty() || base.back() == '/' ? base + name : base + "/" + name);
            return sub;
        });
    }

    void dumpObjectsToDwonload() override {
        CFileTableViewController::dumpObjectsToDwonload();
        CTaskCenter::sharedTaskCenter()->setupTaskHost(host_);
        queueDownloads(kDownloadMode);
    }

    void userRenameFileToNewFileName(const std::shared_ptr<CFileObject>& file, const std::string& name) override {
        CFileTableViewController::userRenameFileToNewFileName(file, name);
        Traits::connector()->targetRenameHostFromNameToNameWithPath(delegateSelf(), host_,
                                                                    file->stringFileName().value_or(""), name,
                                                                    file->stringFilePath().value_or("/"));
    }

    void userNewFolderWithFileNewName(const std::string& name) override {
        CFileTableViewController::userNewFolderWithFileNewName(name);
        Traits::connector()->targetMakedirHostDirectoryNameWithPath(delegateSelf(), host_, name,
                                                                    folderPath_.value_or("/"));
    }

    void userDeleteFiles(const FileList& files) override {
        CFileTableViewController::userDeleteFiles(files);
        Traits::connector()->targetDeleteHostDeleteArray(delegateSelf(), host_, files);
    }

    void viewDidAppear(bool animated) override {
        CFileTableViewController::viewDidAppear(animated);
        if (isBack_) {
            isBack_ = false;
            // After the appearance's transition has ended.
            performAfterDelay(0, [](CFileTableViewController& self) {
                static_cast<CServerFileViewController&>(self).closeLevel();
            });
        }
        isAppear_ = true;
    }

    // ---- connector results ----

    void didTaskListArray(const std::shared_ptr<Task>& task, const std::shared_ptr<FileList>& list) override {
        (void)task;
        // A long listing is sorted on a worker; the loading ends once it shows.
        setListedFilesThen(list ? *list : FileList(), [](CFileTableViewController& self) {
            static_cast<CServerFileViewController&>(self).listShown();
        });
    }

    void didTaskRenamed(const std::shared_ptr<Task>& task) override {
        lastOperationTask_ = task;
        isCreateDir_ = false;
        getFileList();
    }

    void didTaskMakedDirectory(const std::shared_ptr<Task>& task) override {
        lastOperationTask_ = task;
        isCreateDir_ = true;
        getFileList();
    }

    void didTaskDeleteFile(const std::shared_ptr<Task>& task) override {
        lastOperationTask_ = task;
        isCreateDir_ = false;
        getFileList();
    }

    void didTaskErrorMessage(const std::shared_ptr<Task>& task, const std::string& message) override {
        auto alert = std::make_shared<platform::UIAlertView>(localized("Alert_Title_Error_Key"), message,
                                                             std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                             localized("Alert_Button_OK_Key"));
        CAlertViewManager::sharedInstance()->registration(alert);
        stopFileListLoading();
        const uint64_t code = task ? task->errorCode() : 0;
        if (Traits::closesLevel(code)) {
            if (isAppear_) closeLevel();
            else isBack_ = true;
        } else if (code == TaskErrorCode::kRename || code == TaskErrorCode::kNewFolder || code == TaskErrorCode::kDelete) {
            getFileList();
        }
    }

    // Closes this level: the whole presented flow when it is the first screen
    // of the phone's flow opened by the server list (and the most-recent list
    // is cleared so the next opening builds a new browser); otherwise this
    // level is popped. A level that is not on top is closed when it next
    // comes on screen, so a fault never pops a level the user opened later.
    void closeLevel() {
        auto nav = navigationController();
        const bool first = nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == this;
        if (controllerMode() == kModeServerPhone && first) {
            dismissPresentedFlow(false);
            CMostRecentTouch::sharedRecent().cleanupMostRecent();
            return;
        }
        if (!nav) return;
        if (nav->topViewController().get() == this) {
            nav->popViewControllerAnimated(true);
            return;
        }
        const auto& stack = nav->viewControllers();
        if (std::find_if(stack.begin(), stack.end(), [this](const auto& c) { return c.get() == this; }) !=
            stack.end()) {
            isBack_ = true;
        }
    }

protected:
    // An upload of this service to this server whose file (or folder) lies
    // in the shown folder, directly or in a folder the upload made there.
    std::optional<ShownEntry> shownEntryOfTransfer(const CTaskObject& task) const override {
        if (!task.checkTaskMode(CTaskObject::kModeUpload) || !task.checkTaskMode(Traits::kServiceBit)) return std::nullopt;
        auto upload = dynamic_cast<const Task*>(&task);
        auto host = upload ? upload->hostObject() : nullptr;
        if (!host || !host_ || host->hostAddress() != host_->hostAddress() || host->hostPort() != host_->hostPort() ||
            host->userName() != host_->userName())
            return std::nullopt;
        auto trimmed = [](std::string path) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            return path;
        };
        const std::string shown = trimmed(folderPath_.value_or("/"));
        const std::string target = trimmed(upload->remoteFilePath().value_or("/"));
        const std::string name = upload->remoteFileName().value_or("");
        const std::string full = trimmed(target == "/" ? "/" + name : target + "/" + name);
        const std::string prefix = shown == "/" ? shown : shown + "/";
        if (full.size() <= prefix.size() || full.rfind(prefix, 0) != 0) return std::nullopt;
        const std::string below = full.substr(prefix.size());
        const size_t slash = below.find('/');
        return ShownEntry{below.substr(0, slash), slash == std::string::npos};
    }
    // A waiting or running upload (any part still to run of a chain) that
    // lands directly in the shown folder.
    bool hasUnsettledTransfersIntoShownFolder() const override {
        for (const auto& task : CTaskCenter::sharedTaskCenter()->uploadArray()) {
            if (!task || !task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuRunning)) continue;
            for (auto part = std::dynamic_pointer_cast<Task>(task); part; part = part->nextTask()) {
                const auto entry = shownEntryOfTransfer(*part);
                if (entry && entry->direct) return true;
            }
        }
        return false;
    }

    void cancelFileListLoading() override {
        Traits::connector()->cancelBrowseOfDelegate(delegateSelf());
    }

    std::shared_ptr<typename Traits::Delegate> delegateSelf() {
        return std::static_pointer_cast<Browser>(shared_from_this());
    }

private:
    // Uploads queued from here go to this server's folder.
    void setPendingUpload() override {
        auto& center = *CTaskCenter::sharedTaskCenter();
        center.setupTaskMode(kUploadMode);
        center.setupTaskHost(host_);
        center.setupTaskRemotePath(folderPath_.value_or("/"));
    }

    // The listing shows: the loading ends, and a renamed or new entry is
    // highlighted and brought into view (a new folder is then opened).
    void listShown() {
        stopFileListLoading();
        std::shared_ptr<CFileObject> found;
        const bool renamed = lastOperationTask_ && lastOperationTask_->checkTaskMode(CTaskObject::kModeRename);
        const bool created = isCreateDir_ && lastOperationTask_ &&
                             lastOperationTask_->checkTaskMode(CTaskObject::kModeMakeFolder);
        if (renamed || created) {
            const auto name = lastOperationTask_->remoteFileName();
            for (const auto& file : *fileArray()) {
                if (name && file->stringFileName() == name) {
                    found = file;
                    break;
                }
            }
            if (found) {
                found->addFileFlag(CFileObject::kFlagHighlighted);
                reloadTableView();
            }
        }
        if (renamed && found) {
            performAfterDelay(0.3, [found](CFileTableViewController& self) { self.scrollForFileCell(found); });
        } else if (isCreateDir_) {
            isCreateDir_ = false;
            if (found) {
                performAfterDelay(0.1, [found](CFileTableViewController& self) { self.scrollForFileCell(found); });
                performAfterDelay(0.3, [found](CFileTableViewController& self) {
                    static_cast<CServerFileViewController&>(self).enterFile(found);
                });
            }
        }
        lastOperationTask_.reset();
    }

    bool isCreateDir_ = false;
    bool isBack_ = false;
    bool isAppear_ = false;
    std::shared_ptr<Host> host_;
    std::optional<std::string> folderPath_;
    std::shared_ptr<Task> lastOperationTask_;
};
