#pragma once
#include <memory>
#include <vector>

class CSkyDriveFileObject;
class CSkyDriveTaskObject;

// The OneDrive browser's side of the browse operations. Called on the main
// thread with the operation's own task record.
class CSkyDriveBasedFileOperationDelegate {
public:
    using FileArray = std::vector<std::shared_ptr<CSkyDriveFileObject>>;
    virtual ~CSkyDriveBasedFileOperationDelegate() = default;
    // The folder's entries of every page (unsorted), or nothing on failure
    // (errorCode 2).
    virtual void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                                       const std::shared_ptr<CSkyDriveTaskObject>& task) {
        (void)list;
        (void)task;
    }
    virtual void didRenameFilesAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) { (void)task; }
    // On success the task's skyDriveFileObj is the new folder's record.
    virtual void didMakeDirAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) { (void)task; }
    // undeletedObjs: the records that were not deleted, or nothing.
    virtual void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CSkyDriveTaskObject>& task,
                                                   const std::shared_ptr<FileArray>& undeletedObjs) {
        (void)task;
        (void)undeletedObjs;
    }
};
