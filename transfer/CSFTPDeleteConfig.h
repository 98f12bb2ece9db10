#pragma once
#include "transfer/CSFTPConfig.h"

#include <vector>

class CFileObject;

// Removes a set of remote entries, in order: files with unlink, folders
// (which must be empty) with rmdir.
class CSFTPDeleteConfig : public CSFTPConfig {
public:
    // Longest path (bytes) a delete takes; a longer one is refused, never cut.
    static constexpr size_t kMaxPathLength = 1023;

    std::vector<std::shared_ptr<CFileObject>> deleteArray() const;
    void setDeleteArray(std::vector<std::shared_ptr<CFileObject>> v);

    // 0 when every entry was removed. -1 at the first entry the server
    // refuses: the entries before it stay removed, the ones after it are not
    // tried. A path too long, or an entry without folder, refuses the whole
    // request before anything is removed. Entries that are neither file nor
    // folder are passed over.
    int64_t sftpDelete();

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CFileObject>> deleteArray_;
};
