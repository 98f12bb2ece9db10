#pragma once
#include "transfer/CFTPConfig.h"

#include <string>

// Creates one remote folder.
class CFTPMakeDirConfig : public CFTPConfig {
public:
    const std::string& dirName() const { return dirName_; }
    void setDirName(std::string v) { dirName_ = std::move(v); }
    const std::string& targetPath() const { return targetPath_; }
    void setTargetPath(std::string v) { targetPath_ = std::move(v); }
    std::string makedirPath() const;

    // 0 when made (the task's remote name and folder then name it), -1 on
    // failure. A name or folder holding CR, LF or NUL is refused before
    // anything is sent.
    int ftpMakeDir();

private:
    std::string dirName_;
    std::string targetPath_;
};
