#pragma once
#include "transfer/CRemoteTaskFields.h"
#include "transfer/CTaskObject.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class WorkerThread;
}

// A task on a remote server of the FTP family (FTP, FTPS, SFTP, SMB): its
// server record, the remote file's name and folder and its worker thread.
// A change of an archived field is noted, so the task file is written again.
template <class Host>
class CRemoteTask : public CTaskObject {
public:
    std::shared_ptr<Host> hostObject() const { return remote_.hostObject(); }
    void setHostObject(std::shared_ptr<Host> v) {
        remote_.setHostObject(std::move(v));
        noteChange();
    }
    std::optional<std::string> remoteFileName() const { return remote_.remoteFileName(); }
    void setRemoteFileName(std::optional<std::string> v) {
        remote_.setRemoteFileName(std::move(v));
        noteChange();
    }
    std::optional<std::string> remoteFilePath() const { return remote_.remoteFilePath(); }
    void setRemoteFilePath(std::optional<std::string> v) {
        remote_.setRemoteFilePath(std::move(v));
        noteChange();
    }
    // The worker thread that runs the task; never archived.
    std::shared_ptr<platform::WorkerThread> taskThread() const { return remote_.taskThread(); }
    void setTaskThread(std::shared_ptr<platform::WorkerThread> v) { remote_.setTaskThread(std::move(v)); }

    // The remote folder joined with the remote name; absent without a name.
    std::optional<std::string> stringRemoteFilePathWithName() const { return remote_.stringRemoteFilePathWithName(); }

protected:
    CRemoteTaskFields<Host> remote_;
};
