#pragma once
#include <memory>
#include <vector>

class CBoxFileObject;
class CBoxTaskObject;

// The Box browser's side of the browse operations, called on the main thread
// with the operation's own task record.
class CBoxBasedFileOperationDelegate {
public:
    using FileArray = std::vector<std::shared_ptr<CBoxFileObject>>;
    virtual ~CBoxBasedFileOperationDelegate() = default;
    // The folder's entries (unsorted); nothing for an empty folder, and on
    // failure (errorCode 2).
    virtual void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                                       const std::shared_ptr<CBoxTaskObject>& task) {
        (void)list;
        (void)task;
    }
    virtual void didRenameFilesAtTask(const std::shared_ptr<CBoxTaskObject>& task) { (void)task; }
    virtual void didMakeDirAtTask(const std::shared_ptr<CBoxTaskObject>& task) { (void)task; }
    // undeletedObjs: the record whose delete failed, or nothing.
    virtual void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CBoxTaskObject>& task,
                                                   const std::shared_ptr<FileArray>& undeletedObjs) {
        (void)task;
        (void)undeletedObjs;
    }
};
