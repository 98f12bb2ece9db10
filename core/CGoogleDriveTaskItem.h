#pragma once
#include "core/CTaskItem.h"

// A task row of the built-in Google Drive row: carries the id of the target
// folder of an upload, and (not stored) the handles of the Drive client's
// request and download that run it.
class CGoogleDriveTaskItem : public CTaskItem {
public:
    std::optional<std::string> targetFolderID() const {
        std::lock_guard<std::mutex> lock(driveMutex_);
        return targetFolderID_;
    }
    void setTargetFolderID(std::optional<std::string> v) {
        std::lock_guard<std::mutex> lock(driveMutex_);
        targetFolderID_ = std::move(v);
    }
    std::shared_ptr<void> taskTicket() const {
        std::lock_guard<std::mutex> lock(driveMutex_);
        return taskTicket_;
    }
    void setTaskTicket(std::shared_ptr<void> v) {
        std::lock_guard<std::mutex> lock(driveMutex_);
        taskTicket_ = std::move(v);
    }
    std::shared_ptr<void> downloadFetcher() const {
        std::lock_guard<std::mutex> lock(driveMutex_);
        return downloadFetcher_;
    }
    void setDownloadFetcher(std::shared_ptr<void> v) {
        std::lock_guard<std::mutex> lock(driveMutex_);
        downloadFetcher_ = std::move(v);
    }

private:
    mutable std::mutex driveMutex_;
    std::optional<std::string> targetFolderID_;
    std::shared_ptr<void> taskTicket_;
    std::shared_ptr<void> downloadFetcher_;
};
