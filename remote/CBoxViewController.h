/*
 * Binds the shared cloud browser template to Box. The traits supply the connector, the constants
 * and the small steps that differ; a request goes from the template through them to CBoxWrapper.
 * Its answer arrives at the overrides of the browser class, which pass it to the template's did...
 * members.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "connectors/Box/CBoxFileObject.h"
#include "connectors/Box/CBoxWrapper.h"
#include "core/CMostRecentTouch.h"
#include "remote/CCloudFileViewController.h"
#include "transfer/CBoxTaskObject.h"

class CBoxViewController;

struct CBoxBrowserTraits : CCloudBrowserTraits {
    using Browser = CBoxViewController;
    using Task = CBoxTaskObject;
    using File = CBoxFileObject;
    using Delegate = CBoxBasedFileOperationDelegate;
    static std::shared_ptr<CBoxWrapper> connector() { return CBoxWrapper::shareBox(); }
    static constexpr uint64_t kServiceBit = CTaskObject::kModeBox;
    static constexpr uint64_t kRecordType = CMostRecentRecord::kTypeBox;
    static constexpr const char* kRootTitleKey = "Box_Titel_Key";
    // Each answer is posted to the main loop with a strong reference to the browser, which keeps
    // it alive until the handler has run.
    static constexpr bool kAnswersLater = true;

    static std::string rootIdentity() { return CBoxWrapper::rootFolderID(); }
    // The parent's identity is ignored because the item id alone names the folder; enterFolder
    // opens nothing when the id is empty.
    static std::optional<std::string> subFolderIdentity(const std::string&, const File& file) { return file.boxID(); }
    static void setListFolder(Task& task, const std::string& folder) { task.setTargetFolderID(folder); }
    static void setRenameRecord(Task& task, const std::shared_ptr<CFileObject>& file) { task.setBoxFileObj(file); }
    static void setNewFolderFields(Task& task, const std::string& folder, const std::string& name);
    static bool startDelete(const std::shared_ptr<Delegate>& browser, const std::shared_ptr<Task>& task,
                            const CBoxWrapper::FileArray& files) {
        return connector()->startDeleteFilesWithControllerTaskItemFileObjs(browser, task, files);
    }
};

// One Box folder, by its item id.
class CBoxViewController : public CCloudFileViewController<CBoxBrowserTraits> {
public:
    const std::string& boxFolderID() const { return folderIdentity(); }
    // Set this before the first listing: while it is empty, getFileList takes the root id and the
    // root title.
    void setBoxFolderID(std::string id) { setFolderIdentity(std::move(id)); }

    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CBoxTaskObject>& task) override {
        didGotList(list, task);
    }
    void didRenameFilesAtTask(const std::shared_ptr<CBoxTaskObject>& task) override { didRename(task); }
    void didMakeDirAtTask(const std::shared_ptr<CBoxTaskObject>& task) override { didMakeDir(task); }
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CBoxTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeletedObjs) override {
        // The undeleted list does not decide the alert here: kDeleteAlertOnUndeleted keeps its
        // default of false, so the task's error code does.
        didDelete(task, undeletedObjs);
    }
};
