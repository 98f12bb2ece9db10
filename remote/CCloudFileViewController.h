#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/CFileObject.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UINavigationController.h"
#include "remote/CFileTableCell.h"
#include "remote/CFileTableViewController.h"
#include "remote/CRemoteFolderBrowser.h"
#include "shell/CAlertViewManager.h"
#include "shell/CCloudBrowsingScreen.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"

// What a cloud browser's traits leave as they are unless they say otherwise.
struct CCloudBrowserTraits {
    // Seconds from a rename's or a delete's answer to the new listing.
    static constexpr double kRenameRelistDelay = 0;
    static constexpr double kDeleteRelistDelay = 0;
    // The delete alert shows when the connector names records it did not
    // delete; otherwise when the operation record carries error 5.
    static constexpr bool kDeleteAlertOnUndeleted = false;
    // A new folder is found in a new listing; otherwise the connector's
    // record of it (madeFolder) is shown at once, at the top or the end.
    static constexpr bool kNewFolderRelists = true;
    static constexpr bool kMadeFolderAtTop = false;
    template <class Task>
    static std::shared_ptr<CFileObject> madeFolder(Task&) {
        return nullptr;
    }
    // Answers are handled on a later turn of the main loop.
    static constexpr bool kAnswersLater = false;
    // The end of a listing's loading is queued on the main loop.
    static constexpr bool kQueuesLoadingEnd = false;
    // A listing that finds the sign-in no longer valid signs out and goes
    // back to the first screen.
    static constexpr bool kSignsOutWhenExpired = false;
    static void signOut() {}
};

// What the four cloud browsers share: one folder of the service, listed,
// changed and downloaded from through the service's connector. Traits (based
// on CCloudBrowserTraits) give what differs:
//   using Browser, Task, File, Delegate;   the browser class, its operation
//                                          record, file record and delegate
//   static connector();                    the service's connector
//   static constexpr kServiceBit, kRecordType, kRootTitleKey;
//   static std::string rootIdentity();
//   static std::optional<std::string> subFolderIdentity(folder, File&);
//   static void setListFolder(Task&, folder);
//   static void setRenameRecord(Task&, file record);
//   static void setNewFolderFields(Task&, folder, name);
//   static bool startDelete(browser, task, files);
// The concrete class passes its delegate's answers on to the did... members.
template <class Traits>
class CCloudFileViewController : public CRemoteFolderBrowser,
                                 public Traits::Delegate,
                                 public CCloudBrowsingScreen {
public:
    using Browser = typename Traits::Browser;
    using Task = typename Traits::Task;
    using File = typename Traits::File;
    using Answer = std::vector<std::shared_ptr<File>>;

    static constexpr uint64_t kServiceBit = Traits::kServiceBit;
    static constexpr uint64_t kUploadMode = Traits::kServiceBit | CTaskObject::kModeUpload;
    static constexpr uint64_t kDownloadMode = Traits::kServiceBit | CTaskObject::kModeDownload;
    // The longest file name the file system holds, in bytes.
    static constexpr size_t kMaxNameBytes = 255;

    // The operation record types of a rename, a new folder and a delete.
    static constexpr uint64_t kOperationNewFolder = 4;
    static constexpr uint64_t kOperationDelete = 5;
    static constexpr uint64_t kOperationRename = 6;

    // A new browser of this service; a root browser until it is given a
    // folder identity.
    static std::shared_ptr<Browser> create() {
        auto browser = std::make_shared<Browser>();
        browser->initViewController();
        return browser;
    }

    uint64_t browsedCloudType() const override { return Traits::kRecordType; }
    // The service's connector.
    static auto connector() { return Traits::connector(); }

    // The folder shown: empty until a root browser's first listing.
    const std::string& folderIdentity() const { return folderIdentity_; }
    void setFolderIdentity(std::string identity) { folderIdentity_ = std::move(identity); }
    std::shared_ptr<Browser> subFolderViewController() const { return std::static_pointer_cast<Browser>(subFolder()); }
    const std::shared_ptr<Task>& lastOperationTask() const { return lastOperationTask_; }

    // ---- the base's operations ----

    void getFileList() override {
        CFileTableViewController::getFileList();
        if (folderIdentity_.empty()) {
            folderIdentity_ = Traits::rootIdentity();
            setTitle(localized(Traits::kRootTitleKey));
        }
        auto task = std::make_shared<Task>();
        Traits::setListFolder(*task, folderIdentity_);
        if (!Traits::connector()->startGetListWithControllerTaskItem(delegateSelf(), task)) stopFileListLoading();
    }

    void listEnterFolderObjectAtIndexPath(const platform::NSIndexPath& indexPath) override {
        CFileTableViewController::listEnterFolderObjectAtIndexPath(indexPath);
        const auto& list = visibleList();
        if (indexPath.row() < static_cast<int64_t>(list.size())) enterFolder(list[indexPath.row()]);
    }

    // Opens a folder record as a sub-folder screen of the same service.
    void enterFolder(const std::shared_ptr<CFileObject>& record) {
        auto file = std::dynamic_pointer_cast<File>(record);
        if (!file || !file->checkFileFlag(CFileObject::kFlagFolder)) return;
        auto identity = Traits::subFolderIdentity(folderIdentity_, *file);
        if (!identity || identity->empty()) return;
        pushSubFolder(file->stringFileName().value_or(""), [&identity] {
            auto sub = create();
            sub->setFolderIdentity(*identity);
            return sub;
        });
    }

    void dumpObjectsToDwonload() override {
        CFileTableViewController::dumpObjectsToDwonload();
        queueDownloads(kDownloadMode);
    }

    void userRenameFileToNewFileName(const std::shared_ptr<CFileObject>& file, const std::string& name) override {
        CFileTableViewController::userRenameFileToNewFileName(file, name);
        auto task = std::make_shared<Task>();
        Traits::setRenameRecord(*task, file);
        task->setFileOperationName(name);
        task->setToolbarOperationType(kOperationRename);
        if (!Traits::connector()->startRenameFileWithControllerTaskItem(delegateSelf(), task)) hiddenLoadingView();
    }

    void userNewFolderWithFileNewName(const std::string& name) override {
        CFileTableViewController::userNewFolderWithFileNewName(name);
        auto task = std::make_shared<Task>();
        Traits::setNewFolderFields(*task, folderIdentity_, name);
        task->setToolbarOperationType(kOperationNewFolder);
        if (!Traits::connector()->startMakeDirWithControllerTaskItem(delegateSelf(), task)) hiddenLoadingView();
    }

    void userDeleteFiles(const FileList& files) override {
        CFileTableViewController::userDeleteFiles(files);
        auto task = std::make_shared<Task>();
        task->setToolbarOperationType(kOperationDelete);
        Answer records;
        for (const auto& file : files) {
            if (auto record = std::dynamic_pointer_cast<File>(file)) records.push_back(record);
        }
        if (!Traits::startDelete(delegateSelf(), task, records)) hiddenLoadingView();
    }

    // ---- connector answers (passed on by the concrete browser) ----

    void didGotList(const std::shared_ptr<Answer>& list, const std::shared_ptr<Task>& task) {
        answer([list, task](CCloudFileViewController& self) { self.handleList(list, task); });
    }
    void didRename(const std::shared_ptr<Task>& task) {
        answer([task](CCloudFileViewController& self) { self.handleRename(task); });
    }
    void didMakeDir(const std::shared_ptr<Task>& task) {
        answer([task](CCloudFileViewController& self) { self.handleMakeDir(task); });
    }
    void didDelete(const std::shared_ptr<Task>& task, const std::shared_ptr<Answer>& undeleted) {
        answer([task, undeleted](CCloudFileViewController& self) { self.handleDelete(task, undeleted); });
    }

protected:
    std::shared_ptr<typename Traits::Delegate> delegateSelf() {
        return std::static_pointer_cast<Browser>(shared_from_this());
    }
    std::shared_ptr<CFileTableViewController> baseSelf() {
        return std::static_pointer_cast<CFileTableViewController>(shared_from_this());
    }

private:
    template <class Handler>
    void answer(Handler handler) {
        if constexpr (Traits::kAnswersLater) {
            auto self = std::static_pointer_cast<CCloudFileViewController>(baseSelf());
            platform::RunLoop::main().post([self, handler] { handler(*self); });
        } else {
            handler(*this);
        }
    }

    void setPendingUpload() override {
        auto& center = *CTaskCenter::sharedTaskCenter();
        center.setupTaskMode(kUploadMode);
        center.setupTaskRemotePath(folderIdentity_);
    }

    void showAlert(const char* titleKey, const char* messageKey) {
        auto alert = std::make_shared<platform::UIAlertView>(localized(titleKey), localized(messageKey),
                                                             std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                             localized("Alert_Button_OK_Key"));
        CAlertViewManager::sharedInstance()->registration(alert);
    }

    void handleList(const std::shared_ptr<Answer>& list, const std::shared_ptr<Task>& task) {
        const uint64_t code = task ? task->errorCode() : 0;
        if constexpr (Traits::kSignsOutWhenExpired) {
            // The sign-in is no longer valid.
            if (code == TaskErrorCode::kAuthFailed) {
                Traits::signOut();
                if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
            }
        }
        std::shared_ptr<CFileObject> renamed;
        std::shared_ptr<CFileObject> made;
        if (code == TaskErrorCode::kList) {
            showAlert("Alert_Title_Info_Key", "Alert_List_Error_Key");
            listShown(nullptr, nullptr);
            return;
        }
        FileList entries;
        bool nameTooLong = false;
        if (list) {
            // A name no file system holds could only make a download
            // that fails: such entries are left out, and the user told.
            entries.reserve(list->size());
            for (const auto& entry : *list) {
                if (entry && entry->stringFileName() && entry->stringFileName()->size() > kMaxNameBytes) {
                    nameTooLong = true;
                    continue;
                }
                entries.push_back(entry);
            }
        }
        if (nameTooLong) showAlert("Alert_Title_Error_Key", "Alert_Name_Too_Long_Key");
        if (lastOperationTask_) {
            const auto type = lastOperationTask_->toolbarOperationType();
            const auto& name = lastOperationTask_->fileOperationName();
            for (const auto& entry : entries) {
                if (!name || entry->stringFileName() != name) continue;
                if (type == kOperationRename) {
                    entry->addFileFlag(CFileObject::kFlagHighlighted);
                    renamed = entry;
                } else if (type == kOperationNewFolder) {
                    entry->addFileFlag(CFileObject::kFlagHighlighted);
                    made = entry;
                }
            }
        }
        // A long listing is sorted on a worker; the loading ends once it shows.
        setListedFilesThen(std::move(entries), [renamed, made](CFileTableViewController& self) {
            static_cast<CCloudFileViewController&>(self).listShown(renamed, made);
        });
    }

    // The listing shows (or failed): the loading ends, and a renamed or new
    // entry is brought into view.
    void listShown(const std::shared_ptr<CFileObject>& renamed, const std::shared_ptr<CFileObject>& made) {
        endLoading();
        if (made) {
            performAfterDelay(0.1, [made](CFileTableViewController& self) { self.scrollForFileCell(made); });
            performAfterDelay(0.3, [made](CFileTableViewController& self) {
                static_cast<CCloudFileViewController&>(self).enterFolder(made);
            });
        } else if (renamed) {
            performAfterDelay(0.3, [renamed](CFileTableViewController& self) { self.scrollForFileCell(renamed); });
        }
        lastOperationTask_.reset();
    }

    void endLoading() {
        if constexpr (Traits::kQueuesLoadingEnd) {
            std::weak_ptr<CFileTableViewController> weak = baseSelf();
            platform::RunLoop::main().post([weak] {
                if (auto self = weak.lock()) self->stopFileListLoading();
            });
        } else {
            stopFileListLoading();
        }
    }

    void handleRename(const std::shared_ptr<Task>& task) {
        if (!task || task->errorCode() == TaskErrorCode::kRename) {
            hiddenLoadingView();
            showAlert("Alert_Title_Error_Key", "Alert_Rename_Error_Key");
            return;
        }
        lastOperationTask_ = task;
        relistAfter(Traits::kRenameRelistDelay);
    }

    void handleMakeDir(const std::shared_ptr<Task>& task) {
        if (!task || task->errorCode() == TaskErrorCode::kNewFolder) {
            hiddenLoadingView();
            showAlert("Alert_Title_Error_Key", "Alert_MakeDir_Error_Key");
            return;
        }
        if constexpr (Traits::kNewFolderRelists) {
            lastOperationTask_ = task;
            getFileList();
        } else {
            hiddenLoadingView();
            std::shared_ptr<CFileObject> made = Traits::madeFolder(*task);
            for (const auto& file : *fileArray()) file->removeFileFlag(CFileObject::kFlagHighlighted);
            if (!made) {
                reloadTableView();
                return;
            }
            made->addFileFlag(CFileObject::kFlagHighlighted);
            // Shown at once, without a new listing and without sorting.
            auto& files = *fileArray();
            if (Traits::kMadeFolderAtTop) files.insert(files.begin(), made);
            else files.push_back(made);
            if (isSearching()) searchBarTextDidChange(*searchBar(), currentSearchString());
            else reloadTableView();
            performAfterDelay(0.1, [made](CFileTableViewController& self) { self.scrollForFileCell(made); });
            performAfterDelay(0.3, [made](CFileTableViewController& self) {
                static_cast<CCloudFileViewController&>(self).enterFolder(made);
            });
        }
    }

    void handleDelete(const std::shared_ptr<Task>& task, const std::shared_ptr<Answer>& undeleted) {
        const bool failed = Traits::kDeleteAlertOnUndeleted ? (undeleted && !undeleted->empty())
                                                            : (task && task->errorCode() == TaskErrorCode::kDelete);
        if (failed) showAlert("Alert_Title_Info_Key", "Alert_Delete_File_Error_Key");
        relistAfter(Traits::kDeleteRelistDelay);
    }

    void relistAfter(double seconds) {
        if (seconds <= 0) {
            getFileList();
            return;
        }
        performAfterDelay(seconds, [](CFileTableViewController& self) { self.getFileList(); });
    }

    std::string folderIdentity_;
    std::shared_ptr<Task> lastOperationTask_;
};
