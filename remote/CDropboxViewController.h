/*
 * Fits the shared cloud browser template to Dropbox, where a folder is identified by its path. The
 * traits struct supplies the constants and static calls that fill a task's fields or reach the
 * shared connector. The view controller receives the task callbacks and hands each one to the
 * matching handler of the base template. The root path comes from the connector, and deeper levels
 * append one name at a time.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "connectors/Dropbox/CDropboxWrapper.h"
#include "core/CFileObject.h"
#include "core/CMostRecentTouch.h"
#include "remote/CCloudFileViewController.h"
#include "transfer/CDropBoxTaskObject.h"

// Declared ahead because the traits name the browser, while the browser's own base class is a
// template over those traits.
class CDropboxViewController;

struct CDropboxBrowserTraits : CCloudBrowserTraits {
    using Browser = CDropboxViewController;
    using Task = CDropBoxTaskObject;
    using File = CFileObject;
    using Delegate = CDropboxBasedFileOperationDelegate;
    static std::shared_ptr<CDropboxWrapper> connector() { return CDropboxWrapper::shareDropBox(); }
    static constexpr uint64_t kServiceBit = CTaskObject::kModeDropbox;
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeDropbox;
    static constexpr const char* kRootTitleKey = "Dropbox_Titel_Key";
    static constexpr double kDeleteRelistDelay = 1.0;
    static constexpr bool kDeleteAlertOnUndeleted = true;
    static constexpr bool kNewFolderRelists = false;
    static std::shared_ptr<CFileObject> madeFolder(Task& task) { return task.resultFile(); }
    static constexpr bool kSignsOutWhenExpired = true;
    static void signOut() { connector()->logOut(); }

    static std::string rootIdentity() { return connector()->rootFolderPath(); }
    // A sub-folder is this folder's path with the entry's name appended.
    static std::optional<std::string> subFolderIdentity(const std::string& folder, const File& file);
    static void setListFolder(Task& task, const std::string& folder) { task.setTargetDropboxFolder(folder); }
    // A rename hands over the file's record itself, unlike listing and folder making, which set a
    // target path on the task.
    static void setRenameRecord(Task& task, const std::shared_ptr<CFileObject>& file) { task.setDropBoxFileObj(file); }
    // The folder to make is given by its whole path.
    static void setNewFolderFields(Task& task, const std::string& folder, const std::string& name);
    static bool startDelete(const std::shared_ptr<Delegate>& browser, const std::shared_ptr<Task>& task,
                            const CDropboxWrapper::FileArray& files) {
        return connector()->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, files);
    }
};

// One Dropbox folder, by its path.
class CDropboxViewController : public CCloudFileViewController<CDropboxBrowserTraits> {
public:
    const std::string& folderPath() const { return folderIdentity(); }
    // The path is stored as the base's folder identity, with no second copy here, so the two
    // cannot drift apart.
    void setFolderPath(std::string path) { setFolderIdentity(std::move(path)); }

    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CDropBoxTaskObject>& task) override {
        didGotList(list, task);
    }
    void didRenameFileAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) override { didRename(task); }
    void didMakeDirAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) override { didMakeDir(task); }
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CDropBoxTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeletedObjs) override {
        didDelete(task, undeletedObjs);
    }
};
