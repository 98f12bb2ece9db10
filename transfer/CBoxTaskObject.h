#pragma once
#include "platform/services/CancellableCall.h"
#include "transfer/CTaskObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CServiceModule;
class CFileObject;

// A Box transfer, or the record of a Box browse operation. Used on the main
// thread only.
class CBoxTaskObject : public CTaskObject {
public:
    CBoxTaskObject() = default;
    ~CBoxTaskObject() override = default;

    // Keyed archive: the base keys, then "kDownloadBoxID" and
    // "kNumberTargetFolderID" (each only when set; read back as decimal text
    // also when an older file holds a number) and "kStringUploadSourceTempCopy"
    // (only when not empty, stored relative to the container).
    static constexpr const char* kArchiveClassName = "CBoxTaskObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The Box service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();
    // A Box id read back as text: older files stored some ids as numbers,
    // which become their decimal text.
    static std::optional<std::string> decodeBoxID(const platform::KeyedUnarchiver& coder, const std::string& key);

    const std::optional<std::string>& downloadBoxID() const { return downloadBoxID_; }
    void setDownloadBoxID(std::optional<std::string> v) {
        downloadBoxID_ = std::move(v);
        noteChange();
    }
    // The Box client's download operation of the run, kept to cancel it.
    const std::shared_ptr<platform::CancellableCall>& downloadOperation() const { return downloadOperation_; }
    void setDownloadOperation(std::shared_ptr<platform::CancellableCall> v) { downloadOperation_ = std::move(v); }
    // Target of an upload, folder of a list or of a new folder.
    const std::optional<std::string>& targetFolderID() const { return targetFolderID_; }
    void setTargetFolderID(std::optional<std::string> v) {
        targetFolderID_ = std::move(v);
        noteChange();
    }
    const std::shared_ptr<platform::CancellableCall>& uploadOperation() const { return uploadOperation_; }
    void setUploadOperation(std::shared_ptr<platform::CancellableCall> v) { uploadOperation_ = std::move(v); }
    // Absolute path of a temporary copy made for an upload.
    const std::optional<std::string>& uploadingTempFilePath() const { return uploadingTempFilePath_; }
    void setUploadingTempFilePath(std::optional<std::string> v) {
        uploadingTempFilePath_ = std::move(v);
        noteChange();
    }
    const std::shared_ptr<CFileObject>& boxFileObj() const { return boxFileObj_; }
    void setBoxFileObj(std::shared_ptr<CFileObject> v) { boxFileObj_ = std::move(v); }
    const std::optional<std::string>& fileOperationName() const { return fileOperationName_; }
    void setFileOperationName(std::optional<std::string> v) { fileOperationName_ = std::move(v); }
    // 4 make folder, 5 delete, 6 rename.
    uint64_t toolbarOperationType() const { return toolbarOperationType_; }
    void setToolbarOperationType(uint64_t v) { toolbarOperationType_ = v; }

    // For an upload with a temporary copy: deletes the copy; errors ignored.
    // Only an entry directly in Caches/LocalCaches whose name begins with
    // kUploadCachePrefix is a copy; any other path is left alone.
    void clearUploadingTempFile();
    static constexpr const char* kUploadCachePrefix = "Box_Upload_Cache_";

    uint64_t serviceModeBit() const override { return kModeBox; }

    bool startTask() override { return startWithConnector(serviceModeBit(), true); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), true); }
    bool isSupportResumeTask() const override { return false; }

private:
    std::optional<std::string> downloadBoxID_;
    std::shared_ptr<platform::CancellableCall> downloadOperation_;
    std::optional<std::string> targetFolderID_;
    std::shared_ptr<platform::CancellableCall> uploadOperation_;
    std::optional<std::string> uploadingTempFilePath_;
    std::shared_ptr<CFileObject> boxFileObj_;
    std::optional<std::string> fileOperationName_;
    uint64_t toolbarOperationType_ = 0;
};
