#pragma once
#include "transfer/CFTPConfig.h"

#include <string>

// Renames one remote entry inside its folder.
class CFTPRenameConfig : public CFTPConfig {
public:
    const std::string& targetPath() const { return targetPath_; }
    void setTargetPath(std::string v) { targetPath_ = std::move(v); }
    const std::string& srcFileName() const { return srcFileName_; }
    void setSrcFileName(std::string v) { srcFileName_ = std::move(v); }
    const std::string& decFileName() const { return decFileName_; }
    void setDecFileName(std::string v) { decFileName_ = std::move(v); }
    std::string srcFilePathWithName() const;
    std::string decFilePathWithName() const;

    // 0 when renamed, -1 on failure. A name or folder holding CR, LF or NUL
    // is refused before anything is sent.
    int ftpRename();

private:
    std::string targetPath_;
    std::string srcFileName_;
    std::string decFileName_;
};
