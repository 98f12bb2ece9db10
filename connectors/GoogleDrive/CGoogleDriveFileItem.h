#pragma once
#include "connectors/GoogleDrive/GoogleDriveFile.h"
#include "core/CFileItem.h"

#include <optional>

// The Google Drive file entry of the older task rows: a file entry that may
// carry its Drive resource.
class CGoogleDriveFileItem : public CFileItem {
public:
    const std::optional<GoogleDriveFile>& driveFile() const { return driveFile_; }
    void setDriveFile(std::optional<GoogleDriveFile> v) { driveFile_ = std::move(v); }

    // Two entries that both carry a resource are equal when their Drive ids
    // are; otherwise the base entry decides.
    bool isEqualTo(const CFileItem& other) const override;
    // The Drive name when there is a resource.
    std::optional<std::string> fileStemName() const override;
    // Drive entries have no folder path: ignored.
    void setPathWithName(const std::optional<std::string>& fullPath) override { (void)fullPath; }

private:
    std::optional<GoogleDriveFile> driveFile_;
};
