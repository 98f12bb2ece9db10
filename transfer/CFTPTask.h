#pragma once
#include "transfer/CRemoteTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CServiceModule;
class CFTPHost;
class CFTPWrapperDelegate;

// An FTP transfer (or browse operation). A chain of files sent over one
// connection is a list of tasks linked by nextTask; the head's task file
// carries the whole chain.
class CFTPTask : public CRemoteTask<CFTPHost> {
public:
    CFTPTask() = default;
    ~CFTPTask() override = default;

    // Keyed archive: the base keys, then "kHostObject" (the server record
    // inside), "kRemoteFileName", "kRemoteFilePath", "kNextTask" (the next
    // part inside, with its own next part inside it) and "kResumeOffsetSize".
    static constexpr const char* kArchiveClassName = "CFTPTask";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // Also the server records and the later parts the file holds.
    uint64_t lastChangeStamp() const override;
    // The FTP service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    // The browser that receives a browse operation's result; never archived.
    std::weak_ptr<CFTPWrapperDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CFTPWrapperDelegate> v);
    std::shared_ptr<CFTPTask> nextTask() const;
    void setNextTask(std::shared_ptr<CFTPTask> v);
    uint64_t resumeOffsetSize() const { return resumeOffsetSize_.load(); }
    void setResumeOffsetSize(uint64_t v) {
        resumeOffsetSize_.store(v);
        noteChange();
    }
    // Part of a chain (mode bit 2).
    bool isHasSubTask() const { return checkTaskMode(kModeChainPart); }
    // The last part of its chain (no next part).
    bool isLaskSubTask() const { return !nextTask(); }

    // The transition, then the hand-over to the service's connector.
    bool startTask() override;
    bool cancelTask() override;
    bool isSupportResumeTask() const override { return true; }

protected:
    // The mode bit of the connector that runs the task.
    virtual uint64_t serviceModeBit() const { return kModeFTP; }
    bool readFromOlderForm() const override;

private:
    // Calls visit for this part and each later one, until it answers false.
    void forEachPart(const std::function<bool(const CFTPTask&)>& visit) const;

    mutable std::mutex mutex_;
    std::weak_ptr<CFTPWrapperDelegate> delegate_;
    std::shared_ptr<CFTPTask> nextTask_;
    std::atomic<uint64_t> resumeOffsetSize_{0};
};
