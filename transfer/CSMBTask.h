#pragma once
#include "transfer/CRemoteTaskFields.h"
#include "transfer/CTaskObject.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CServiceModule;
class CSMBHost;
namespace platform {
class WorkerThread;
}

// An SMB transfer record. There is no SMB transport: such a task (only ever
// read from an older task file) fails as soon as it is started, so it never
// holds a running slot, and a cancel ends it at once.
class CSMBTask : public CTaskObject {
public:
    CSMBTask() = default;
    ~CSMBTask() override = default;

    // Keyed archive: the base keys, then "kHostObject", "kRemoteFileName",
    // "kRemoteFilePath" and "kResumeOffsetSize".
    static constexpr const char* kArchiveClassName = "CSMBTask";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // Also the server record the file holds.
    uint64_t lastChangeStamp() const override;
    // The SMB service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    std::shared_ptr<CSMBHost> hostObject() const { return remote_.hostObject(); }
    void setHostObject(std::shared_ptr<CSMBHost> v) {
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
    uint64_t resumeOffsetSize() const { return resumeOffsetSize_.load(); }
    void setResumeOffsetSize(uint64_t v) {
        resumeOffsetSize_.store(v);
        noteChange();
    }
    std::shared_ptr<platform::WorkerThread> taskThread() const { return remote_.taskThread(); }
    void setTaskThread(std::shared_ptr<platform::WorkerThread> v) { remote_.setTaskThread(std::move(v)); }

    // The remote folder joined with the remote name; absent without a name.
    std::optional<std::string> stringRemoteFilePathWithName() const { return remote_.stringRemoteFilePathWithName(); }

    // No connector ever takes an SMB task (see the class comment).
    bool startTask() override { return startWithConnector(kModeSMB, false); }
    bool cancelTask() override { return cancelWithConnector(kModeSMB, false); }
    bool isSupportResumeTask() const override { return true; }

protected:
    bool readFromOlderForm() const override;

private:
    CRemoteTaskFields<CSMBHost> remote_;
    std::atomic<uint64_t> resumeOffsetSize_{0};
};
