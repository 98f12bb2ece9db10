#pragma once
#include <memory>
#include <vector>

class CGoogleDriveFileObject;
class CGoogleDriveTaskObject;

// The Google Drive browser's side of the browse operations. Called on the
// main thread with the operation's own task record.
class CGoogleDriveBasedFileOperationDelegate {
public:
    using FileArray = std::vector<std::shared_ptr<CGoogleDriveFileObject>>;
    virtual ~CGoogleDriveBasedFileOperationDelegate() = default;
    // The folder's entries (unsorted); nothing for an empty folder and for a
    // failure (then errorCode is set).
    virtual void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                                       const std::shared_ptr<CGoogleDriveTaskObject>& task) {
        (void)list;
        (void)task;
    }
    virtual void didRenameFileAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) { (void)task; }
    // On success the task's driveFileObj is the new folder's record.
    virtual void didMakeDirAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) { (void)task; }
    // undeleteArr: the record that could not be deleted, or nothing.
    virtual void didDeleteFileAtTaskUndeleteArr(const std::shared_ptr<CGoogleDriveTaskObject>& task,
                                                const std::shared_ptr<FileArray>& undeleteArr) {
        (void)task;
        (void)undeleteArr;
    }
};
