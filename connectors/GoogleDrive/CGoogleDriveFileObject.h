#pragma once
#include "connectors/GoogleDrive/GoogleDriveFile.h"
#include "core/CFileObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One entry of a Google Drive folder, as listings make it and transfers
// carry it. A listing holds up to a million of them, so the record keeps
// only what the browser and a download use: the id once, the name once (as
// the record's name), and the resource's kind as a small number.
class CGoogleDriveFileObject : public CFileObject {
public:
    CGoogleDriveFileObject() = default;
    ~CGoogleDriveFileObject() override = default;

    // Keyed archive: the base keys, then "kStringDriveFileID" and
    // "kStringDownloadURL". The resource's kind and the download name are not
    // kept; an absent key reads back as nothing.
    static constexpr const char* kArchiveClassName = "CGoogleDriveFileObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    // Takes what the record keeps of the resource the service returned: its
    // id, its kind, and its name as the record's name. A name that lacks the
    // extension the service reports is completed with it (never a folder's).
    void setDriveFile(const GoogleDriveFile& file);
    // Whether the record was made from a resource; false after reading an archive.
    bool hasDriveFile() const { return kind_ != kNoResource; }
    // The resource's own name: the record's name without the completed extension.
    std::optional<std::string> driveName() const;
    const std::optional<std::string>& fileIdentifer() const { return fileIdentifer_; }
    void setFileIdentifer(std::optional<std::string> v) { fileIdentifer_ = std::move(v); }
    // What a download of this entry fetches, and the local name it writes.
    const std::optional<std::string>& stringDownloadURL() const;
    const std::optional<std::string>& stringDownloadName() const;
    void setupDownloadURLAndName(std::optional<std::string> url, std::optional<std::string> name);

    // Sets the download URL and name from the resource: a Google document is
    // exported in its kind's default format (the format's name appended to a
    // name not already ending in it), any other file is fetched as it is.
    // Nothing happens without a resource.
    void resetDefaultDownloadInfo();
    // The export choices of the entry: absent without a resource.
    std::optional<std::vector<std::string>> avaiableFileDownloadInfo() const;

    // The address of the API host that download URLs are made on.
    static std::string exportURL(const std::string& apiBase, const std::string& fileId, const std::string& mimeType);
    static std::string mediaURL(const std::string& apiBase, const std::string& fileId);

private:
    // kind_: a GoogleDriveHelper kind for a Drive type (kNone for one outside
    // its table, folders included), or one of these two.
    static constexpr int8_t kNoResource = -2;
    static constexpr int8_t kContentFile = -1;
    struct Download {
        std::optional<std::string> url;
        std::optional<std::string> name;
    };

    std::optional<std::string> fileIdentifer_;
    // Made when a download is set up: most listed records never have one.
    std::unique_ptr<Download> download_;
    // Bytes the record's name has beyond the resource's name.
    uint32_t completedLength_ = 0;
    int8_t kind_ = kNoResource;
};
