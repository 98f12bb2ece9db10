/*
 * Answers equality and stem name from the Drive resource, or as CFileItem does when a needed
 * resource is missing.
 */
#include "core/CGoogleDriveFileItem.h"

bool CGoogleDriveFileItem::isEqualTo(const CFileItem& other) const {
    // One copy, so the tested file and its identifier belong together.
    const Drive mine = drive_.get();
    const auto* drive = dynamic_cast<const CGoogleDriveFileItem*>(&other);
    if (mine.file && drive) {
        const Drive theirs = drive->drive_.get();
        if (theirs.file) return mine.identifier == theirs.identifier;
    }
    return CFileItem::isEqualTo(other);
}

std::optional<std::string> CGoogleDriveFileItem::fileStemName() const {
    const Drive mine = drive_.get();
    if (mine.file) return mine.name;
    return CFileItem::fileStemName();
}
