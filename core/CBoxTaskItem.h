#pragma once
#include "core/CBoxFileItem.h"
#include "core/CTaskItem.h"
#include "core/LockedField.h"

// A task row of the built-in Box row: its file entry is a Box entry, and it
// carries the Box id of the row's file or target folder.
class CBoxTaskItem : public CTaskItem {
public:
    CBoxTaskItem() : CTaskItem(std::make_shared<CBoxFileItem>()) {}

    std::optional<std::string> targetBoxID() const { return targetBoxID_.get(); }
    void setTargetBoxID(std::optional<std::string> v) { targetBoxID_.set(std::move(v)); }
    // Not stored: what the Box browser asked of the row.
    uint64_t controllerOperationType() const { return controllerOperationType_.load(); }
    void setControllerOperationType(uint64_t v) { controllerOperationType_.store(v); }

private:
    LockedField<std::optional<std::string>> targetBoxID_;
    std::atomic<uint64_t> controllerOperationType_{0};
};
