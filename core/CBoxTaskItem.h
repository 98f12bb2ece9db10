#pragma once
#include "core/CTaskItem.h"

// A task row of the built-in Box row: carries the Box id of the row's file
// or target folder.
class CBoxTaskItem : public CTaskItem {
public:
    const std::optional<std::string>& targetBoxID() const { return targetBoxID_; }
    void setTargetBoxID(std::optional<std::string> v) { targetBoxID_ = std::move(v); }

private:
    std::optional<std::string> targetBoxID_;
};
