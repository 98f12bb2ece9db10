#pragma once
#include "core/CFileItem.h"
#include "platform/services/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One row of the older store's task table: an unfinished transfer, or a
// finished one kept as history (status 7). For an upload the file item is
// the local file and the target the remote side; for a download the target
// is the local file and the file item the remote side.
class CTaskItem {
public:
    // Row modes and the status of a finished row.
    static constexpr uint64_t kModeUpload = 1;
    static constexpr uint64_t kModeDownload = 2;
    static constexpr uint64_t kStatuHistory = 7;

    CTaskItem() : fileItem_(std::make_shared<CFileItem>()) {}
    virtual ~CTaskItem() = default;
    CTaskItem(const CTaskItem&) = delete;
    CTaskItem& operator=(const CTaskItem&) = delete;

    int64_t taskID() const { return taskID_; }
    void setTaskID(int64_t v) { taskID_ = v; }
    uint64_t taskMode() const { return taskMode_; }
    void setTaskMode(uint64_t v) { taskMode_ = v; }
    // The type of the row's server row; absent when there is none.
    const std::optional<std::string>& serverType() const { return serverType_; }
    void setServerType(std::optional<std::string> v) { serverType_ = std::move(v); }
    uint64_t taskStatu() const { return taskStatu_; }
    void setTaskStatu(uint64_t v) { taskStatu_ = v; }
    int64_t currentSize() const { return currentSize_; }
    void setCurrentSize(int64_t v) { currentSize_ = v; }
    int64_t totalSize() const { return totalSize_; }
    void setTotalSize(int64_t v) { totalSize_ = v; }
    const std::optional<std::string>& targetName() const { return targetName_; }
    void setTargetName(std::optional<std::string> v) { targetName_ = std::move(v); }
    const std::optional<std::string>& cachesName() const { return cachesName_; }
    void setCachesName(std::optional<std::string> v) { cachesName_ = std::move(v); }
    const std::optional<std::string>& cachesPath() const { return cachesPath_; }
    void setCachesPath(std::optional<std::string> v) { cachesPath_ = std::move(v); }
    uint64_t errorCode() const { return errorCode_; }
    void setErrorCode(uint64_t v) { errorCode_ = v; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> v) { errorMessage_ = std::move(v); }
    const std::optional<platform::Date>& finishTime() const { return finishTime_; }
    void setFinishTime(std::optional<platform::Date> v) { finishTime_ = v; }
    const std::shared_ptr<CFileItem>& fileItem() const { return fileItem_; }
    void setFileItem(std::shared_ptr<CFileItem> v) { fileItem_ = std::move(v); }
    int64_t serverID() const { return serverID_; }
    void setServerID(int64_t v) { serverID_ = v; }
    uint64_t taskOpt() const { return taskOpt_; }
    void setTaskOpt(uint64_t v) { taskOpt_ = v; }

    // Equal row ids.
    bool isEqualTo(const CTaskItem& other) const { return taskID_ == other.taskID_; }

    void setTargetPathWithoutName(const std::optional<std::string>& folder);
    // The folder of a full path; an absent path changes nothing.
    void setTargetPathWithName(const std::optional<std::string>& fullPath);
    const std::optional<std::string>& targetPathWithoutName() const { return targetPath_; }
    // The target folder joined with the target name; absent without a folder.
    std::optional<std::string> targetPathWithName() const;

    const std::optional<std::string>& cachesPathWithoutName() const { return cachesPath_; }
    // The partial-download file: the cache folder (Caches/LocalCaches, made
    // when missing, for a row without one) joined with the cache name (the
    // file item's tag for a row without one). createCachesPathWithName also
    // replaces an empty folder text.
    std::string createCachesPathWithName();
    std::string cachesPathWithName();
    // Moves the partial-download file to the target; false when either path
    // is unknown, there is no file or the move fails.
    bool moveCachesFileToTargetPath();
    // Removes the partial-download file when there is one; always true.
    bool deleteCachesFile();
    // The size of the partial-download file; -1 when it cannot be read.
    int64_t cashesFileSize();

private:
    std::string cachesFilePath(bool replaceEmptyFolder);

    int64_t taskID_ = 0;
    uint64_t taskMode_ = 0;
    std::optional<std::string> serverType_;
    uint64_t taskStatu_ = 0;
    int64_t currentSize_ = 0;
    int64_t totalSize_ = 0;
    std::optional<std::string> targetName_;
    std::optional<std::string> targetPath_;
    std::optional<std::string> cachesName_;
    std::optional<std::string> cachesPath_;
    uint64_t errorCode_ = 0;
    std::optional<std::string> errorMessage_;
    std::optional<platform::Date> finishTime_;
    std::shared_ptr<CFileItem> fileItem_;
    int64_t serverID_ = 0;
    uint64_t taskOpt_ = 0;
};
