#pragma once
#include "transfer/CRemoteTask.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CServiceModule;
class CSMBHost;

// An SMB transfer record. There is no SMB transport: such a task (only ever
// read from an older task file) fails as soon as it is started, so it never
// holds a running slot, and a cancel ends it at once.
class CSMBTask : public CRemoteTask<CSMBHost> {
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

    uint64_t resumeOffsetSize() const { return resumeOffsetSize_.load(); }
    void setResumeOffsetSize(uint64_t v) {
        resumeOffsetSize_.store(v);
        noteChange();
    }

    // No connector ever takes an SMB task (see the class comment).
    uint64_t serviceModeBit() const override { return kModeSMB; }
    bool startTask() override { return startWithConnector(serviceModeBit(), false); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), false); }
    bool isSupportResumeTask() const override { return true; }

protected:
    bool readFromOlderForm() const override;

private:
    std::atomic<uint64_t> resumeOffsetSize_{0};
};
