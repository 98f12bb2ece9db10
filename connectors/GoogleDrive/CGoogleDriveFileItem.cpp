/*
 * Matches older task rows by Drive id, so a renamed file still equals itself, and leaves entries
 * without a resource to the base rules.
 */
#include "connectors/GoogleDrive/CGoogleDriveFileItem.h"

bool CGoogleDriveFileItem::isEqualTo(const CFileItem& other) const {
    const auto* drive = dynamic_cast<const CGoogleDriveFileItem*>(&other);
    if (driveFile_ && drive && drive->driveFile_) return driveFile_->identifier == drive->driveFile_->identifier;
    return CFileItem::isEqualTo(other);
}

std::optional<std::string> CGoogleDriveFileItem::fileStemName() const {
    if (driveFile_) return driveFile_->name;
    return CFileItem::fileStemName();
}
