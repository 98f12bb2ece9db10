#pragma once
#include "platform/services/Date.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class UIImage;
}

// A file entry of the older stores' task rows and the base of the older cloud
// item rows: name, folder, date, size, kind and permission level. Never
// archived. Every accessor reads and writes its field under the entry's lock.
class CFileItem {
public:
    // fileFlag: the kind of entry.
    static constexpr uint64_t kKindFile = 1;
    static constexpr uint64_t kKindFolder = 2;
    static constexpr uint64_t kKindLink = 3;
    // filePermission.
    static constexpr uint64_t kPermissionDownload = 1;
    static constexpr uint64_t kPermissionModify = 2;  // upload, delete, rename, new folder
    static constexpr uint64_t kPermissionAll = 3;

    // A new entry: a fresh GUID as its tag, no texts or date, 0 elsewhere.
    CFileItem();
    virtual ~CFileItem() = default;
    CFileItem(const CFileItem&) = delete;
    CFileItem& operator=(const CFileItem&) = delete;

    std::string fileTag() const;
    void setFileTag(std::string v);
    std::optional<std::string> fileName() const;
    void setFileName(std::optional<std::string> v);
    std::optional<std::string> filePath() const;
    void setFilePath(std::optional<std::string> v);
    std::optional<platform::Date> fileDate() const;
    void setFileDate(std::optional<platform::Date> v);
    uint64_t filePermission() const;
    void setFilePermission(uint64_t v);
    int64_t fileSize() const;
    void setFileSize(int64_t v);
    uint64_t fileFlag() const;
    void setFileFlag(uint64_t v);
    bool isTempFile() const;
    void setIsTempFile(bool v);

    // "yyyy-MM-dd'T'HH:mm:ss" in the local zone; no date when it does not match.
    void fileDateWithString(const std::string& text);
    void modifiedDateWithString(const std::string& text) { fileDateWithString(text); }

    bool isDirectory() const { return fileFlag() == kKindFolder; }
    bool isLink() const { return fileFlag() == kKindLink; }
    bool isFile() const { return fileFlag() == kKindFile || isLink(); }
    bool isHiddenFile() const;
    // Equal when the names are equal texts.
    virtual bool isEqualTo(const CFileItem& other) const;

    // After the name's last "."; absent when there is none or it is the
    // first character. Lower-cased, or as written.
    std::optional<std::string> fileExtensionName() const;
    std::optional<std::string> fileExtensionNameNoCase() const;
    virtual std::optional<std::string> fileStemName() const;

    bool isAllowUpload() const { return allowsModify(); }
    bool isAllowDelete() const { return allowsModify(); }
    bool isAllowRename() const { return allowsModify(); }
    bool isAllowMakeDir() const { return allowsModify(); }
    bool isAllowDownload() const;

    void setPathWithoutName(std::optional<std::string> folder) { setFilePath(std::move(folder)); }
    // Sets the folder to the full path's parent; an absent path changes nothing.
    virtual void setPathWithName(const std::optional<std::string>& fullPath);
    std::optional<std::string> filePathWithName() const;
    std::optional<std::string> filePathWithoutName() const { return filePath(); }

    std::optional<std::string> stringFileSize() const;
    // Size text in 32-bit floating point: "0.0 B", "1024.0 B", "1.5 K", ...;
    // absent above 1024^4.
    static std::optional<std::string> getFileSizeStringWithSize(int64_t size);
    // The size text of the file at the path; "" for an absent path. A file
    // whose attributes cannot be read counts as 0 bytes.
    static std::optional<std::string> getFileSizeWithPath(const std::optional<std::string>& path);

    // "LLL dd, yyyy hh:mm a"; absent without a date.
    std::optional<std::string> stringFileDate() const;

    // The icon resource name and image.
    std::string determineFileImageName() const;
    std::shared_ptr<platform::UIImage> determineFileImage() const;
    static std::optional<std::string> getFileTypeImageNameWithPathIsDirectory(const std::optional<std::string>& path,
                                                                              bool isDirectory);
    static std::shared_ptr<platform::UIImage> getFileTypeImageWithPathIsDirectory(
        const std::optional<std::string>& path, bool isDirectory);

    // The MIME type of the extension; absent without one or when unknown.
    std::optional<std::string> mimeTypeString() const;

private:
    bool allowsModify() const;
    static std::string imageNameForExtension(const std::string& lowerExtension);

    mutable std::mutex mutex_;
    std::string fileTag_;
    std::optional<std::string> fileName_;
    std::optional<std::string> filePath_;
    std::optional<platform::Date> fileDate_;
    uint64_t filePermission_ = 0;
    int64_t fileSize_ = 0;
    uint64_t fileFlag_ = 0;
    bool isTempFile_ = false;
};
