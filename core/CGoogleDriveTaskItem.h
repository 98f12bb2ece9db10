#pragma once
#include "core/CGoogleDriveFileItem.h"
#include "core/CTaskItem.h"
#include "core/LockedField.h"
#include "platform/services/CancellableCall.h"

// A task row of the built-in Google Drive row: its file entry is a Drive
// entry; it carries the id of the target folder of an upload, and (not
// stored) the handles of the Drive client's request and download that run it.
class CGoogleDriveTaskItem : public CTaskItem {
public:
    CGoogleDriveTaskItem() : CTaskItem(std::make_shared<CGoogleDriveFileItem>()) {}

    std::optional<std::string> targetFolderID() const { return targetFolderID_.get(); }
    void setTargetFolderID(std::optional<std::string> v) { targetFolderID_.set(std::move(v)); }
    std::shared_ptr<platform::CancellableCall> taskTicket() const { return taskTicket_.get(); }
    void setTaskTicket(std::shared_ptr<platform::CancellableCall> v) { taskTicket_.set(std::move(v)); }
    std::shared_ptr<platform::CancellableCall> downloadFetcher() const { return downloadFetcher_.get(); }
    void setDownloadFetcher(std::shared_ptr<platform::CancellableCall> v) { downloadFetcher_.set(std::move(v)); }

private:
    LockedField<std::optional<std::string>> targetFolderID_;
    LockedField<std::shared_ptr<platform::CancellableCall>> taskTicket_;
    LockedField<std::shared_ptr<platform::CancellableCall>> downloadFetcher_;
};
