#pragma once
#include "platform/services/CancellableCall.h"
#include "transfer/CTaskObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CServiceModule;
class CFileObject;

// A Google Drive transfer, or the record of a Google Drive browse operation.
// Used on the main thread only.
class CGoogleDriveTaskObject : public CTaskObject {
public:
    CGoogleDriveTaskObject() = default;
    ~CGoogleDriveTaskObject() override = default;

    // Keyed archive: the base keys, then "kStringDownloadURL" and
    // "kStringTargetFolderID", each only when set.
    static constexpr const char* kArchiveClassName = "CGoogleDriveTaskObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The Google Drive service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    // URL the download fetches.
    const std::optional<std::string>& downloadDriveURL() const { return downloadDriveURL_; }
    void setDownloadDriveURL(std::optional<std::string> v) {
        downloadDriveURL_ = std::move(v);
        noteChange();
    }
    // The HTTP fetcher of the run's download, kept to stop it.
    const std::shared_ptr<platform::CancellableCall>& downloadFetcher() const { return downloadFetcher_; }
    void setDownloadFetcher(std::shared_ptr<platform::CancellableCall> v) { downloadFetcher_ = std::move(v); }
    // Target of an upload, folder of a list or of a new folder.
    const std::optional<std::string>& targetFolderID() const { return targetFolderID_; }
    void setTargetFolderID(std::optional<std::string> v) {
        targetFolderID_ = std::move(v);
        noteChange();
    }
    // The Drive client's ticket of an upload or browse request.
    const std::shared_ptr<platform::CancellableCall>& taskTicket() const { return taskTicket_; }
    void setTaskTicket(std::shared_ptr<platform::CancellableCall> v) { taskTicket_ = std::move(v); }
    const std::shared_ptr<CFileObject>& driveFileObj() const { return driveFileObj_; }
    void setDriveFileObj(std::shared_ptr<CFileObject> v) { driveFileObj_ = std::move(v); }
    const std::optional<std::string>& fileOperationName() const { return fileOperationName_; }
    void setFileOperationName(std::optional<std::string> v) { fileOperationName_ = std::move(v); }
    // 4 make folder, 5 delete, 6 rename.
    uint64_t toolbarOperationType() const { return toolbarOperationType_; }
    void setToolbarOperationType(uint64_t v) { toolbarOperationType_ = v; }

    uint64_t serviceModeBit() const override { return kModeGoogleDrive; }

    bool startTask() override { return startWithConnector(serviceModeBit(), true); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), true); }
    bool isSupportResumeTask() const override { return false; }

private:
    std::optional<std::string> downloadDriveURL_;
    std::shared_ptr<platform::CancellableCall> downloadFetcher_;
    std::optional<std::string> targetFolderID_;
    std::shared_ptr<platform::CancellableCall> taskTicket_;
    std::shared_ptr<CFileObject> driveFileObj_;
    std::optional<std::string> fileOperationName_;
    uint64_t toolbarOperationType_ = 0;
};
