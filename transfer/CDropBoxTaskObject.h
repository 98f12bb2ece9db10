#pragma once
#include "platform/services/CancellableCall.h"
#include "transfer/CTaskObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CServiceModule;
class CFileObject;

// A Dropbox transfer, or the record of a Dropbox browse operation. Used on
// the main thread only.
class CDropBoxTaskObject : public CTaskObject {
public:
    CDropBoxTaskObject() = default;
    ~CDropBoxTaskObject() override = default;

    // Keyed archive: the base keys, then "kDownloadFilePath" and
    // "kStringTargetFolder", each only when set.
    static constexpr const char* kArchiveClassName = "CDropBoxTaskObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The Dropbox service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    // Set by the connector for a large upload sent through the batch upload.
    bool isBulkUpload() const { return isBulkUpload_; }
    void setIsBulkUpload(bool v) { isBulkUpload_ = v; }
    // The Dropbox client's request object of the run, kept to cancel it.
    const std::shared_ptr<platform::CancellableCall>& task() const { return task_; }
    void setTask(std::shared_ptr<platform::CancellableCall> v) { task_ = std::move(v); }
    // Whole Dropbox path of the file to download.
    const std::optional<std::string>& downloadFilePathWithName() const { return downloadFilePathWithName_; }
    void setDownloadFilePathWithName(std::optional<std::string> v) {
        downloadFilePathWithName_ = std::move(v);
        noteChange();
    }
    // Target of an upload, folder of a list, whole path of a folder to make.
    const std::optional<std::string>& targetDropboxFolder() const { return targetDropboxFolder_; }
    void setTargetDropboxFolder(std::optional<std::string> v) {
        targetDropboxFolder_ = std::move(v);
        noteChange();
    }
    const std::shared_ptr<CFileObject>& dropBoxFileObj() const { return dropBoxFileObj_; }
    void setDropBoxFileObj(std::shared_ptr<CFileObject> v) { dropBoxFileObj_ = std::move(v); }
    const std::optional<std::string>& fileOperationName() const { return fileOperationName_; }
    void setFileOperationName(std::optional<std::string> v) { fileOperationName_ = std::move(v); }
    const std::shared_ptr<CFileObject>& resultFile() const { return resultFile_; }
    void setResultFile(std::shared_ptr<CFileObject> v) { resultFile_ = std::move(v); }
    // 4 make folder, 5 delete, 6 rename.
    uint64_t toolbarOperationType() const { return toolbarOperationType_; }
    void setToolbarOperationType(uint64_t v) { toolbarOperationType_ = v; }

    // The transition, then the connector's answer; a refused start waits again.
    uint64_t serviceModeBit() const override { return kModeDropbox; }
    bool startTask() override { return startWithConnector(serviceModeBit(), true); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), true); }
    bool isSupportResumeTask() const override { return false; }

private:
    bool isBulkUpload_ = false;
    std::shared_ptr<platform::CancellableCall> task_;
    std::optional<std::string> downloadFilePathWithName_;
    std::optional<std::string> targetDropboxFolder_;
    std::shared_ptr<CFileObject> dropBoxFileObj_;
    std::optional<std::string> fileOperationName_;
    std::shared_ptr<CFileObject> resultFile_;
    uint64_t toolbarOperationType_ = 0;
};
