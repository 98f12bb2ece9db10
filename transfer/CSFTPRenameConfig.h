#pragma once
#include "transfer/CSFTPConfig.h"

// Renames one entry inside one remote folder.
class CSFTPRenameConfig : public CSFTPConfig {
public:
    // Longest path (bytes) a rename takes; a longer one is refused, never cut.
    static constexpr size_t kMaxPathLength = 4095;

    std::string targetPath() const;
    void setTargetPath(std::string v);
    std::string srcFileName() const;
    void setSrcFileName(std::string v);
    std::string decFileName() const;
    void setDecFileName(std::string v);
    // The folder joined with each name.
    std::string srcFilePathWithName() const;
    std::string decFilePathWithName() const;

    // 0 renamed; -1 failed (a name already taken by another entry included).
    int64_t sftpRename();

private:
    mutable std::mutex mutex_;
    std::string targetPath_;
    std::string srcFileName_;
    std::string decFileName_;
};
