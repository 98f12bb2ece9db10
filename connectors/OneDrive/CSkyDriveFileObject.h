#pragma once
#include "connectors/OneDrive/COneDriveClient.h"
#include "core/CFileObject.h"

#include <optional>
#include <string>

// One OneDrive item as a file record: the base record with the item's id.
class CSkyDriveFileObject : public CFileObject {
public:
    CSkyDriveFileObject() = default;
    // The record of a listed item: its id and name, the folder flag for an
    // item with a folder facet, otherwise the file flag and its size, and its
    // last-modified time. The folder path stays unset.
    static std::shared_ptr<CSkyDriveFileObject> initWithOneDriveItem(const COneDriveClient::Item& item);

    // Keyed archive: the base record's keys, then "kStringSkyDriveID"
    // (always written; absent reads as none). The listed item is not kept.
    static constexpr const char* kArchiveClassName = "CSkyDriveFileObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    const std::optional<std::string>& skyDriveID() const { return skyDriveID_; }
    void setSkyDriveID(std::optional<std::string> v) { skyDriveID_ = std::move(v); }
    const std::optional<COneDriveClient::Item>& odItem() const { return odItem_; }
    bool hasBeenUploadOrLoadOnce() const { return hasBeenUploadOrLoadOnce_; }
    void setHasBeenUploadOrLoadOnce(bool v) { hasBeenUploadOrLoadOnce_ = v; }

    // Equal when the base records are equal and so are the ids.
    bool isEqualTo(const CFileObject& other) const override;
    // The id followed by "/content".
    std::string downloadPath() const { return skyDriveID_.value_or("") + "/content"; }
    // An ISO 8601 date and time.
    void setModifyTimeWithString(const std::string& text) override;

private:
    std::optional<std::string> skyDriveID_;
    std::optional<COneDriveClient::Item> odItem_;
    bool hasBeenUploadOrLoadOnce_ = false;
};
