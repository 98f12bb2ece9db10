/*
 * Adapts the shared cloud browser template to OneDrive. The traits struct supplies the connector,
 * the task and file types, the mode constants and the setters that fill in a task, while the view
 * controller forwards the connector delegate's callbacks to the template's handlers. A folder is
 * addressed by its item id throughout.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "connectors/OneDrive/CSkyDriveFileObject.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "core/CMostRecentTouch.h"
#include "remote/CCloudFileViewController.h"
#include "transfer/CSkyDriveTaskObject.h"

// Declared ahead because the traits name the controller as their Browser, while the controller's
// base class is a template over those traits.
class CSkyDriveViewController;

struct CSkyDriveBrowserTraits : CCloudBrowserTraits {
    using Browser = CSkyDriveViewController;
    using Task = CSkyDriveTaskObject;
    using File = CSkyDriveFileObject;
    using Delegate = CSkyDriveBasedFileOperationDelegate;
    static std::shared_ptr<CSkyDriveWrapper> connector() { return CSkyDriveWrapper::shareSkyDrive(); }
    static constexpr uint64_t kServiceBit = CTaskObject::kModeOneDrive;
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeOneDrive;
    static constexpr const char* kRootTitleKey = "SkyDrive_Titel_Key";
    static constexpr bool kDeleteAlertOnUndeleted = true;
    static constexpr bool kQueuesLoadingEnd = true;

    static std::string rootIdentity() { return connector()->rootFolderObjectID(); }
    // The string argument is ignored: the item's own id is enough to open the subfolder, so no
    // path has to be joined.
    static std::optional<std::string> subFolderIdentity(const std::string&, const File& file) {
        return file.skyDriveID();
    }
    static void setListFolder(Task& task, const std::string& folder) { task.setSkyDriveFolderID(folder); }
    static void setRenameRecord(Task& task, const std::shared_ptr<CFileObject>& file) {
        task.setSkyDriveFileObj(file);
    }
    static void setNewFolderFields(Task& task, const std::string& folder, const std::string& name);
    // All files go to the connector in one call under one task, with the browser as the delegate.
    static bool startDelete(const std::shared_ptr<Delegate>& browser, const std::shared_ptr<Task>& task,
                            const CSkyDriveWrapper::FileArray& files) {
        return connector()->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, files);
    }
};

// One OneDrive folder, by its item id.
class CSkyDriveViewController : public CCloudFileViewController<CSkyDriveBrowserTraits> {
public:
    const std::string& skyDriveFolderID() const { return folderIdentity(); }
    // Taken by value and moved on, so a caller's temporary string is not copied again here.
    void setSkyDriveFolderID(std::string id) { setFolderIdentity(std::move(id)); }

    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CSkyDriveTaskObject>& task) override {
        didGotList(list, task);
    }
    void didRenameFilesAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) override { didRename(task); }
    void didMakeDirAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) override { didMakeDir(task); }
    // The objects that could not be deleted travel with the task, so the shared handler gets both.
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CSkyDriveTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeletedObjs) override {
        didDelete(task, undeletedObjs);
    }
};
