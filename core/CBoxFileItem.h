#pragma once
#include "core/CFileItem.h"
#include "core/LockedField.h"

#include <memory>

// The Box service's description of an entry; defined by the Box connector.
struct CBoxItem;

// The file entry of the older store's Box task rows: a file entry that may
// carry the service's item (none when made).
class CBoxFileItem : public CFileItem {
public:
    std::shared_ptr<const CBoxItem> boxObj() const { return boxObj_.get(); }
    void setBoxObj(std::shared_ptr<const CBoxItem> v) { boxObj_.set(std::move(v)); }

private:
    LockedField<std::shared_ptr<const CBoxItem>> boxObj_;
};
