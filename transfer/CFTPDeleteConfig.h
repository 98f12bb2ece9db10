#pragma once
#include "transfer/CFTPConfig.h"

#include <memory>
#include <vector>

class CFileObject;

// Removes a set of remote entries, in order: files with DELE, folders with
// RMD (a folder is not emptied first). The first refusal stops the rest.
class CFTPDeleteConfig : public CFTPConfig {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;

    const FileArray& deleteArray() const { return deleteArray_; }
    void setDeleteArray(FileArray v) { deleteArray_ = std::move(v); }

    // 0 when every entry was removed, -1 on failure. An entry whose name or
    // folder holds CR, LF or NUL fails the whole operation before anything
    // is sent.
    int ftpDelete();

private:
    FileArray deleteArray_;
};
