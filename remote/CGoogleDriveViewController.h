/*
 * Binds the shared cloud browser template to Google Drive. The traits supply its types, constants
 * and static hooks at compile time, and the browser class adds the folder id accessors and the
 * answers to finished tasks. Folders are told apart by item id rather than by path. The answer
 * callbacks keep no state of their own: they pass the task, and any list that came with it, to the
 * inherited handlers.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "core/CMostRecentTouch.h"
#include "remote/CCloudFileViewController.h"
#include "transfer/CGoogleDriveTaskObject.h"

// Declared ahead because the traits name the browser type, while the browser's base class takes
// the traits as its template argument.
class CGoogleDriveViewController;

struct CGoogleDriveBrowserTraits : CCloudBrowserTraits {
    using Browser = CGoogleDriveViewController;
    using Task = CGoogleDriveTaskObject;
    using File = CGoogleDriveFileObject;
    using Delegate = CGoogleDriveBasedFileOperationDelegate;
    static std::shared_ptr<CGoogleDriveWrapper> connector() { return CGoogleDriveWrapper::shareGoogleDrive(); }
    static constexpr uint64_t kServiceBit = CTaskObject::kModeGoogleDrive;
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeGoogleDrive;
    static constexpr const char* kRootTitleKey = "Google_Drive_Title_Key";
    static constexpr double kRenameRelistDelay = 0.2;
    static constexpr double kDeleteRelistDelay = 0.5;
    static constexpr bool kNewFolderRelists = false;
    static constexpr bool kMadeFolderAtTop = true;
    static std::shared_ptr<CFileObject> madeFolder(Task& task) { return task.driveFileObj(); }

    static std::string rootIdentity() { return CGoogleDriveWrapper::rootFolderID(); }
    // The first argument, unused here, is not needed because an item id finds the folder by
    // itself; nothing is joined to a parent path.
    static std::optional<std::string> subFolderIdentity(const std::string&, const File& file) {
        return file.fileIdentifer();
    }
    // A listing names its folder in the same task field that setNewFolderFields uses for the
    // parent of a new folder.
    static void setListFolder(Task& task, const std::string& folder) { task.setTargetFolderID(folder); }
    static void setRenameRecord(Task& task, const std::shared_ptr<CFileObject>& file) { task.setDriveFileObj(file); }
    static void setNewFolderFields(Task& task, const std::string& folder, const std::string& name);
    // The browser goes along as the delegate, and the connector's result is returned unchanged.
    static bool startDelete(const std::shared_ptr<Delegate>& browser, const std::shared_ptr<Task>& task,
                            const CGoogleDriveWrapper::FileArray& files) {
        return connector()->startDeleteFileWithControllerTaskItemDeleteArr(browser, task, files);
    }
};

// One Google Drive folder, by its item id.
class CGoogleDriveViewController : public CCloudFileViewController<CGoogleDriveBrowserTraits> {
public:
    const std::string& folderID() const { return folderIdentity(); }
    void setFolderID(std::string id) { setFolderIdentity(std::move(id)); }

    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CGoogleDriveTaskObject>& task) override {
        didGotList(list, task);
    }
    void didRenameFileAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) override { didRename(task); }
    void didMakeDirAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) override { didMakeDir(task); }
    void didDeleteFileAtTaskUndeleteArr(const std::shared_ptr<CGoogleDriveTaskObject>& task,
                                        const std::shared_ptr<FileArray>& undeleteArr) override {
        didDelete(task, undeleteArr);
    }
};
