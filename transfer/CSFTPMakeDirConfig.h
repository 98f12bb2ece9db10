#pragma once
#include "transfer/CSFTPConfig.h"

// Creates one remote folder, with the permissions 0755.
class CSFTPMakeDirConfig : public CSFTPConfig {
public:
    std::string dirName() const;
    void setDirName(std::string v);
    std::string targetPath() const;
    void setTargetPath(std::string v);
    // targetPath joined with dirName.
    std::string makedirPath() const;

    // 0 made (the task's remoteFileName and remoteFilePath then name it);
    // -1 failed.
    int64_t sftpMakeDir();

private:
    mutable std::mutex mutex_;
    std::string dirName_;
    std::string targetPath_;
};
