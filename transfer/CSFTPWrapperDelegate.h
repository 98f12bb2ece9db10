#pragma once
#include "transfer/CSFTPWrapperInterface.h"

#include <memory>
#include <string>

class CSFTPTask;

// What the SFTP browser hears back from its browse requests, on the main
// thread.
class CSFTPWrapperDelegate {
public:
    virtual ~CSFTPWrapperDelegate() = default;
    // The folder's entries, in the order the server listed them.
    virtual void didTaskListArray(const std::shared_ptr<CSFTPTask>& task,
                                  const std::shared_ptr<CSFTPWrapperInterface::FileArray>& list) {
        (void)task;
        (void)list;
    }
    // remoteFileName is the new name, remoteFilePath the folder.
    virtual void didTaskRenamed(const std::shared_ptr<CSFTPTask>& task) { (void)task; }
    virtual void didTaskDeleteFile(const std::shared_ptr<CSFTPTask>& task) { (void)task; }
    // remoteFileName is the new folder, remoteFilePath the folder holding it.
    virtual void didTaskMakedDirectory(const std::shared_ptr<CSFTPTask>& task) { (void)task; }
    // The request failed; errorCode says why and the text is its message.
    virtual void didTaskErrorMessage(const std::shared_ptr<CSFTPTask>& task, const std::string& message) {
        (void)task;
        (void)message;
    }
};
