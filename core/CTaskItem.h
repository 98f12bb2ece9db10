#pragma once
#include "core/CFileItem.h"
#include "platform/services/Date.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The connector that runs a row; defined by the transfer layer.
class CWrapperObject;

// One row of the older store's task table: an unfinished transfer, or a
// finished one kept as history (status 7). For an upload the file item is
// the local file and the target the remote side; for a download the target
// is the local file and the file item the remote side. Every accessor reads
// and writes its field under the item's lock.
class CTaskItem {
public:
    // Row modes and the status of a finished row.
    static constexpr uint64_t kModeUpload = 1;
    static constexpr uint64_t kModeDownload = 2;
    static constexpr uint64_t kStatuHistory = 7;

    CTaskItem() : CTaskItem(std::make_shared<CFileItem>()) {}
    virtual ~CTaskItem() = default;
    CTaskItem(const CTaskItem&) = delete;
    CTaskItem& operator=(const CTaskItem&) = delete;

    int64_t taskID() const { return get(&CTaskItem::taskID_); }
    void setTaskID(int64_t v) { set(&CTaskItem::taskID_, v); }
    uint64_t taskMode() const { return get(&CTaskItem::taskMode_); }
    void setTaskMode(uint64_t v) { set(&CTaskItem::taskMode_, v); }
    // The type of the row's server row; absent when there is none (not stored).
    std::optional<std::string> serverType() const { return get(&CTaskItem::serverType_); }
    void setServerType(std::optional<std::string> v) { set(&CTaskItem::serverType_, std::move(v)); }
    uint64_t taskStatu() const { return get(&CTaskItem::taskStatu_); }
    void setTaskStatu(uint64_t v) { set(&CTaskItem::taskStatu_, v); }
    int64_t currentSize() const { return get(&CTaskItem::currentSize_); }
    void setCurrentSize(int64_t v) { set(&CTaskItem::currentSize_, v); }
    int64_t totalSize() const { return get(&CTaskItem::totalSize_); }
    void setTotalSize(int64_t v) { set(&CTaskItem::totalSize_, v); }
    std::optional<std::string> targetName() const { return get(&CTaskItem::targetName_); }
    void setTargetName(std::optional<std::string> v) { set(&CTaskItem::targetName_, std::move(v)); }
    std::optional<std::string> cachesName() const { return get(&CTaskItem::cachesName_); }
    void setCachesName(std::optional<std::string> v) { set(&CTaskItem::cachesName_, std::move(v)); }
    std::optional<std::string> cachesPath() const { return get(&CTaskItem::cachesPath_); }
    void setCachesPath(std::optional<std::string> v) { set(&CTaskItem::cachesPath_, std::move(v)); }
    uint64_t errorCode() const { return get(&CTaskItem::errorCode_); }
    void setErrorCode(uint64_t v) { set(&CTaskItem::errorCode_, v); }
    std::optional<std::string> errorMessage() const { return get(&CTaskItem::errorMessage_); }
    void setErrorMessage(std::optional<std::string> v) { set(&CTaskItem::errorMessage_, std::move(v)); }
    std::optional<platform::Date> finishTime() const { return get(&CTaskItem::finishTime_); }
    void setFinishTime(std::optional<platform::Date> v) { set(&CTaskItem::finishTime_, std::move(v)); }
    std::shared_ptr<CFileItem> fileItem() const { return get(&CTaskItem::fileItem_); }
    void setFileItem(std::shared_ptr<CFileItem> v) { set(&CTaskItem::fileItem_, std::move(v)); }
    int64_t serverID() const { return get(&CTaskItem::serverID_); }
    void setServerID(int64_t v) { set(&CTaskItem::serverID_, v); }
    uint64_t taskOpt() const { return get(&CTaskItem::taskOpt_); }
    void setTaskOpt(uint64_t v) { set(&CTaskItem::taskOpt_, v); }
    // Not stored: the name of the remote side's text encoding, the
    // connector that runs the row, whether the source goes when the task
    // stops, and the offset a resumed transfer starts from.
    std::optional<std::string> targetEncoding() const { return get(&CTaskItem::targetEncoding_); }
    void setTargetEncoding(std::optional<std::string> v) { set(&CTaskItem::targetEncoding_, std::move(v)); }
    std::shared_ptr<CWrapperObject> wrapper() const { return get(&CTaskItem::wrapper_); }
    void setWrapper(std::shared_ptr<CWrapperObject> v) { set(&CTaskItem::wrapper_, std::move(v)); }
    bool needDeleteSourceWhenStop() const { return get(&CTaskItem::needDeleteSourceWhenStop_); }
    void setNeedDeleteSourceWhenStop(bool v) { set(&CTaskItem::needDeleteSourceWhenStop_, v); }
    int64_t resumeOffsetSize() const { return get(&CTaskItem::resumeOffsetSize_); }
    void setResumeOffsetSize(int64_t v) { set(&CTaskItem::resumeOffsetSize_, v); }

    // Equal row ids.
    bool isEqualTo(const CTaskItem& other) const { return taskID() == other.taskID(); }

    void setTargetPathWithoutName(const std::optional<std::string>& folder);
    // The folder of a full path; an absent path changes nothing.
    void setTargetPathWithName(const std::optional<std::string>& fullPath);
    std::optional<std::string> targetPathWithoutName() const { return get(&CTaskItem::targetPath_); }
    // The target folder joined with the target name; absent without a folder.
    std::optional<std::string> targetPathWithName() const;

    std::optional<std::string> cachesPathWithoutName() const { return cachesPath(); }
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

protected:
    // A row whose file entry is of a service's own kind.
    explicit CTaskItem(std::shared_ptr<CFileItem> fileItem) : fileItem_(std::move(fileItem)) {}

private:
    std::string cachesFilePath(bool replaceEmptyFolder);
    template <class T>
    T get(T CTaskItem::*field) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return this->*field;
    }
    template <class T>
    void set(T CTaskItem::*field, T value) {
        std::lock_guard<std::mutex> lock(mutex_);
        this->*field = std::move(value);
    }

    mutable std::mutex mutex_;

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
    std::optional<std::string> targetEncoding_;
    std::shared_ptr<CWrapperObject> wrapper_;
    bool needDeleteSourceWhenStop_ = false;
    int64_t resumeOffsetSize_ = 0;
};
