/*
 * Makes file records from OneDrive items and keeps the service's id with them through archiving
 * and comparison. A record made from an item holds the whole item, while one read from an archive
 * has only the id beside the base fields.
 */
#include "connectors/OneDrive/CSkyDriveFileObject.h"

#include "core/NSDateExtension.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

std::shared_ptr<CSkyDriveFileObject> CSkyDriveFileObject::initWithOneDriveItem(const COneDriveClient::Item& item) {
    auto record = std::make_shared<CSkyDriveFileObject>();
    record->odItem_ = item;
    record->skyDriveID_ = item.id;
    record->setStringFileName(item.name);
    if (item.folder) {
        record->setFileFlag(kFlagFolder);
    } else {
        record->setFileFlag(kFlagFile);
        // Set for files only; a folder's size from the service stays in odItem_.
        record->setFileSize(item.size);
    }
    record->setModifyTimeWithDate(item.lastModified);
    return record;
}

void CSkyDriveFileObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CFileObject::encodeWithCoder(coder);
    coder.encodeString("kStringSkyDriveID", skyDriveID_);
}

void CSkyDriveFileObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CFileObject::initWithCoder(coder);
    skyDriveID_ = coder.decodeString("kStringSkyDriveID");
    // The item is not archived, so one held from before must not stay beside the decoded id.
    odItem_.reset();
}

bool CSkyDriveFileObject::isEqualTo(const CFileObject& other) const {
    if (!CFileObject::isEqualTo(other)) return false;
    auto sky = dynamic_cast<const CSkyDriveFileObject*>(&other);
    // Both ids must be present: records without one are never equal, even when their base fields
    // match.
    return sky && sky->skyDriveID_ && skyDriveID_ && *sky->skyDriveID_ == *skyDriveID_;
}

void CSkyDriveFileObject::setModifyTimeWithString(const std::string& text) {
    setModifyTimeWithDate(NSDateExtension::dateWithISO8601String(text));
}
