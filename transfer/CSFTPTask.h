#pragma once
#include "transfer/CRemoteTask.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CServiceModule;
class CSFTPHost;
class CSFTPWrapperDelegate;

// An SFTP transfer (or browse operation). SFTP tasks are never chained.
class CSFTPTask : public CRemoteTask<CSFTPHost> {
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

    // The browser that receives a browse operation's result; never archived.
    std::weak_ptr<CSFTPWrapperDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CSFTPWrapperDelegate> v);
    // Never archived.
    std::shared_ptr<CSFTPTask> nextTask() const;
    void setNextTask(std::shared_ptr<CSFTPTask> v);

    uint64_t serviceModeBit() const override { return kModeSFTP; }

    bool startTask() override { return startWithConnector(serviceModeBit(), false); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), false); }
    bool isSupportResumeTask() const override { return true; }

protected:
    bool readFromOlderForm() const override;

private:
    mutable std::mutex mutex_;
    std::weak_ptr<CSFTPWrapperDelegate> delegate_;
    std::shared_ptr<CSFTPTask> nextTask_;
};
