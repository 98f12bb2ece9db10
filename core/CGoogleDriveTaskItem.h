#pragma once
#include "core/CTaskItem.h"

// A task row of the built-in Google Drive row: carries the id of the target
// folder of an upload.
class CGoogleDriveTaskItem : public CTaskItem {
public:
    const std::optional<std::string>& targetFolderID() const { return targetFolderID_; }
    void setTargetFolderID(std::optional<std::string> v) { targetFolderID_ = std::move(v); }

private:
    std::optional<std::string> targetFolderID_;
};
