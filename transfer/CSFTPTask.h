#pragma once
#include "transfer/CRemoteTaskFields.h"
#include "transfer/CTaskObject.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CServiceModule;
class CSFTPHost;
class CSFTPWrapperDelegate;
namespace platform {
class WorkerThread;
}

// An SFTP transfer (or browse operation). SFTP tasks are never chained.
class CSFTPTask : public CTaskObject {
public:
    CSFTPTask() = default;
    ~CSFTPTask() override = default;

    // Keyed archive: the base keys, then "kHostObject" (the server record
    // inside), "kSourceFileName" (the remote name) and "kSourceFilePath" (the
    // remote folder).
    static constexpr const char* kArchiveClassName = "CSFTPTask";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // Also the server record the file holds.
    uint64_t lastChangeStamp() const override;
    // The SFTP service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    std::shared_ptr<CSFTPHost> hostObject() const { return remote_.hostObject(); }
    void setHostObject(std::shared_ptr<CSFTPHost> v) {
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
    // The browser that receives a browse operation's result; never archived.
    std::weak_ptr<CSFTPWrapperDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v);
    // Never archived.
    std::shared_ptr<CSFTPTask> nextTask() const;
    void setNextTask(std::shared_ptr<CSFTPTask> v);
    // The worker thread that runs the task; never archived.
    std::shared_ptr<platform::WorkerThread> taskThread() const { return remote_.taskThread(); }
    void setTaskThread(std::shared_ptr<platform::WorkerThread> v) { remote_.setTaskThread(std::move(v)); }

    // The remote folder joined with the remote name; absent without a name.
    std::optional<std::string> stringRemoteFilePathWithName() const { return remote_.stringRemoteFilePathWithName(); }

    bool startTask() override { return startWithConnector(kModeSFTP, false); }
    bool cancelTask() override { return cancelWithConnector(kModeSFTP, false); }
    bool isSupportResumeTask() const override { return true; }

protected:
    bool readFromOlderForm() const override;

private:
    CRemoteTaskFields<CSFTPHost> remote_;
    mutable std::mutex mutex_;
    std::weak_ptr<CSFTPWrapperDelegate> delegate_;
    std::shared_ptr<CSFTPTask> nextTask_;
};
