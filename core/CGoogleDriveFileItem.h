#pragma once
#include "core/CFileItem.h"
#include "core/LockedField.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// The Google Drive service's description of a file; defined by the Google
// Drive connector.
struct GoogleDriveFile;

// The file entry of the older store's Google Drive task rows: a file entry
// that may carry its Drive resource (none when made). Two entries that both
// carry one are the same file when their Drive ids are; the stem is then the
// Drive name. Drive entries have no folder path to take from a full path.
class CGoogleDriveFileItem : public CFileItem {
public:
    std::shared_ptr<const GoogleDriveFile> driveFile() const { return drive_.get().file; }
    // The resource with the id and name the entry compares and shows, taken
    // from it here, where the caller's resource type is complete (the core
    // only declares it).
    template <class File>
    void setDriveFile(std::shared_ptr<const File> file) {
        static_assert(std::is_same_v<File, GoogleDriveFile>);
        Drive drive;
        if (file) drive = Drive{file, file->identifier, file->name};
        drive_.set(std::move(drive));
    }
    void setDriveFile(std::nullptr_t) { drive_.set(Drive{}); }

    bool isEqualTo(const CFileItem& other) const override;
    std::optional<std::string> fileStemName() const override;
    void setPathWithName(const std::optional<std::string>& fullPath) override { (void)fullPath; }

private:
    struct Drive {
        std::shared_ptr<const GoogleDriveFile> file;
        std::string identifier;
        std::string name;
    };
    LockedField<Drive> drive_;
};
