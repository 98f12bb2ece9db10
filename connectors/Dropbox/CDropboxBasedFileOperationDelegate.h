#pragma once
#include <memory>
#include <vector>

class CDropBoxTaskObject;
class CFileObject;

// The Dropbox browser's side of the browse operations. Called on the main
// thread with the operation's own task record.
class CDropboxBasedFileOperationDelegate {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;
    virtual ~CDropboxBasedFileOperationDelegate() = default;
    // The folder's entries (unsorted), or nothing on failure (errorCode set).
    virtual void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                                       const std::shared_ptr<CDropBoxTaskObject>& task) {
        (void)list;
        (void)task;
    }
    virtual void didRenameFileAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) { (void)task; }
    virtual void didMakeDirAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) { (void)task; }
    // undeletedObjs: the records that were not deleted, or nothing.
    virtual void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CDropBoxTaskObject>& task,
                                                   const std::shared_ptr<FileArray>& undeletedObjs) {
        (void)task;
        (void)undeletedObjs;
    }
};
