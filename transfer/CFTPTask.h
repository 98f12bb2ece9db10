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
    // part inside, with its own next part inside it), "kResumeOffsetSize"
    // and, only when set, "kChainRequest".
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
    // The chains made from one request too long for one chain share an
    // identifier here: the task centre runs them one after another, never
    // two at once, as one chain would have run. Absent for every other task.
    std::optional<std::string> chainRequest() const;
    void setChainRequest(std::optional<std::string> v);

    // The hand-over to the next part of a chain: this record takes the
    // part's fields (its files and folders, sizes, times, progress and the
    // parts after it) and keeps its own GUID, mode, status and server. One
    // step for the saves: a task file holds the chain before or after it.
    void takeOverPart(const CFTPTask& next);
    // A chain read back from its file goes on at the part of that GUID
    // among its later parts (named by the chain's part record): false, and
    // nothing changed, when no later part has it.
    bool moveToPart(const std::string& partGUID);

    // Part of a chain (mode bit 2).
    bool isHasSubTask() const { return checkTaskMode(kModeChainPart); }
    // The last part of its chain (no next part).
    bool isLaskSubTask() const { return !nextTask(); }

    // The transition, then the hand-over to the service's connector.
    bool startTask() override;
    bool cancelTask() override;
    bool isSupportResumeTask() const override { return true; }
    uint64_t serviceModeBit() const override { return kModeFTP; }

protected:
    bool readFromOlderForm() const override;
    // A chain's part record goes with its file.
    void savedFileRemoved() override;

private:
    // Calls visit for this part and each later one, until it answers false.
    void forEachPart(const std::function<bool(const CFTPTask&)>& visit) const;

    mutable std::mutex mutex_;
    std::weak_ptr<CFTPWrapperDelegate> delegate_;
    std::shared_ptr<CFTPTask> nextTask_;
    std::optional<std::string> chainRequest_;
    std::atomic<uint64_t> resumeOffsetSize_{0};
};
