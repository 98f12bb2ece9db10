#pragma once
#include "connectors/GoogleDrive/GoogleDriveFile.h"
#include "core/CFileObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One entry of a Google Drive folder, as listings make it and transfers
// carry it.
class CGoogleDriveFileObject : public CFileObject {
public:
    CGoogleDriveFileObject() = default;
    ~CGoogleDriveFileObject() override = default;

    // Keyed archive: the base keys, then "kStringDriveFileID" and
    // "kStringDownloadURL". The Drive resource and the download name are not
    // kept; an absent key reads back as nothing.
    static constexpr const char* kArchiveClassName = "CGoogleDriveFileObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    // The resource the service returned; absent after reading an archive.
    const std::optional<GoogleDriveFile>& driveFile() const { return driveFile_; }
    void setDriveFile(std::optional<GoogleDriveFile> v) { driveFile_ = std::move(v); }
    const std::optional<std::string>& fileIdentifer() const { return fileIdentifer_; }
    void setFileIdentifer(std::optional<std::string> v) { fileIdentifer_ = std::move(v); }
    // What a download of this entry fetches, and the local name it writes.
    const std::optional<std::string>& stringDownloadURL() const { return stringDownloadURL_; }
    const std::optional<std::string>& stringDownloadName() const { return stringDownloadName_; }
    void setupDownloadURLAndName(std::optional<std::string> url, std::optional<std::string> name);

    // Sets the download URL and name from the Drive resource: a Google
    // document is exported in its kind's default format (the format's name
    // appended to a name not already ending in it), any other file is
    // fetched as it is. Nothing happens without a resource.
    void resetDefaultDownloadInfo();
    // The export choices of the entry: absent without a resource.
    std::optional<std::vector<std::string>> avaiableFileDownloadInfo() const;

    // The address of the API host that download URLs are made on.
    static std::string exportURL(const std::string& apiBase, const std::string& fileId, const std::string& mimeType);
    static std::string mediaURL(const std::string& apiBase, const std::string& fileId);

private:
    std::optional<GoogleDriveFile> driveFile_;
    std::optional<std::string> fileIdentifer_;
    std::optional<std::string> stringDownloadURL_;
    std::optional<std::string> stringDownloadName_;
};
