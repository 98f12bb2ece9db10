#pragma once
#include <memory>
#include <string>
#include <vector>

class CFTPTask;
class CFileObject;

// What the FTP browser hears back from its browse operations (list, rename,
// new folder, delete). Every operation is optional; all are called on the
// main thread with the operation's task record.
class CFTPWrapperDelegate {
public:
    virtual ~CFTPWrapperDelegate() = default;
    // The folder's entries, in the order the server listed them.
    virtual void didTaskListArray(const std::shared_ptr<CFTPTask>& task,
                                  const std::shared_ptr<std::vector<std::shared_ptr<CFileObject>>>& list) {
        (void)task;
        (void)list;
    }
    // The task's remoteFileName is the new name, remoteFilePath the folder.
    virtual void didTaskRenamed(const std::shared_ptr<CFTPTask>& task) { (void)task; }
    // Every entry was removed.
    virtual void didTaskDeleteFile(const std::shared_ptr<CFTPTask>& task) { (void)task; }
    // The task's remoteFileName is the new folder, remoteFilePath its parent.
    virtual void didTaskMakedDirectory(const std::shared_ptr<CFTPTask>& task) { (void)task; }
    // The operation failed; the task's errorCode says why, the message is its text.
    virtual void didTaskErrorMessage(const std::shared_ptr<CFTPTask>& task, const std::string& message) {
        (void)task;
        (void)message;
    }
};
