#pragma once
#include "core/CFileItem.h"

#include <memory>

// The Box service's description of an entry; defined by the Box connector.
struct CBoxItem;

// The file entry of the older store's Box task rows: a file entry that may
// carry the service's item (none when made).
class CBoxFileItem : public CFileItem {
public:
    std::shared_ptr<const CBoxItem> boxObj() const {
        std::lock_guard<std::mutex> lock(boxMutex_);
        return boxObj_;
    }
    void setBoxObj(std::shared_ptr<const CBoxItem> v) {
        std::lock_guard<std::mutex> lock(boxMutex_);
        boxObj_ = std::move(v);
    }

private:
    mutable std::mutex boxMutex_;
    std::shared_ptr<const CBoxItem> boxObj_;
};
