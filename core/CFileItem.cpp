/*
 * Keeps one file entry and derives from it the texts, paths, permission answers and icon names
 * that rows show. Accessors generated by one macro guard every field with the same mutex, and the
 * derived methods read through those accessors, working on copies with the lock already released.
 * The extension methods build on each other, from the name's last dot to the lower-cased form that
 * the icon and MIME lookups need. The static variants give sizes and icons for a bare path without
 * an entry.
 */
#include "core/CFileItem.h"

#include "core/CustomDate.h"
#include "core/NSStringExtension.h"
#include "platform/services/Bundle.h"
#include "platform/services/DateFormatter.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/imaging/UIImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>

using platform::TextUtils;

namespace {

// Whether the application's resources hold an image of that name.
bool hasImageNamed(const std::string& name) {
    const auto& bundle = platform::Bundle::mainBundle();
    return bundle.pathForResource(name, "png") || bundle.pathForResource(name, "png", "images");
}

// Finds the dot that parts stem from extension. "archive.tar.gz" gives 11, while "README" and
// ".profile" give nothing, so a leading dot marks a hidden file and not an extension.
std::optional<size_t> lastDotOfName(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    size_t dot = name->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return dot;
}

}  // namespace

CFileItem::CFileItem() : fileTag_(NSStringExtension::stringWithGUUID()) {}

// The getter's copy is complete before the lock is released, so callers never hold a reference
// into a guarded field. The mutex is not recursive: code that already holds mutex_ must not call
// an accessor. Each call locks on its own, so two reads in a row may see the state before and
// after another thread's write.
#define QUILL_LOCKED_ACCESSORS(Type, getter, setter, field)  \
    Type CFileItem::getter() const {                         \
        std::lock_guard lock(mutex_);                        \
        return field;                                        \
    }                                                        \
    void CFileItem::setter(Type v) {                         \
        std::lock_guard lock(mutex_);                        \
        field = std::move(v);                                \
    }

QUILL_LOCKED_ACCESSORS(std::string, fileTag, setFileTag, fileTag_)
QUILL_LOCKED_ACCESSORS(std::optional<std::string>, fileName, setFileName, fileName_)
QUILL_LOCKED_ACCESSORS(std::optional<std::string>, filePath, setFilePath, filePath_)
QUILL_LOCKED_ACCESSORS(std::optional<platform::Date>, fileDate, setFileDate, fileDate_)
QUILL_LOCKED_ACCESSORS(uint64_t, filePermission, setFilePermission, filePermission_)
QUILL_LOCKED_ACCESSORS(int64_t, fileSize, setFileSize, fileSize_)
QUILL_LOCKED_ACCESSORS(uint64_t, fileFlag, setFileFlag, fileFlag_)
QUILL_LOCKED_ACCESSORS(bool, isTempFile, setIsTempFile, isTempFile_)

#undef QUILL_LOCKED_ACCESSORS

void CFileItem::fileDateWithString(const std::string& text) {
    platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss", "en_US_POSIX");
    // The result is stored whatever it is, so a text that does not match clears a date set
    // earlier.
    setFileDate(formatter.parse(text));
}

bool CFileItem::isHiddenFile() const {
    auto name = fileName();
    return name && !name->empty() && name->front() == '.';
}

// Only names count: entries of the same name in different folders are equal, and so are two
// entries without a name. Each name is copied under its own lock and the two locks are never held
// together, so opposite comparisons on two threads cannot block each other.
bool CFileItem::isEqualTo(const CFileItem& other) const {
    if (&other == this) return true;
    return fileName() == other.fileName();
}

// Keeps the case: "Report.PDF" gives "PDF". A name that ends in a dot, such as "notes.", gives an
// empty text and not an absent one.
std::optional<std::string> CFileItem::fileExtensionNameNoCase() const {
    auto name = fileName();
    auto dot = lastDotOfName(name);
    if (!dot) return std::nullopt;
    return name->substr(*dot + 1);
}

std::optional<std::string> CFileItem::fileExtensionName() const {
    auto extension = fileExtensionNameNoCase();
    if (!extension) return std::nullopt;
    return TextUtils::asciiLowercase(*extension);
}

// A name without a usable dot has no stem here, so callers that want the whole name in that case
// must fall back to fileName() themselves.
std::optional<std::string> CFileItem::fileStemName() const {
    auto name = fileName();
    auto dot = lastDotOfName(name);
    if (!dot) return std::nullopt;
    return name->substr(0, *dot);
}

// The permission is compared as a level, not tested as bits: 2 and 3 allow changes, but a value
// such as 6 allows nothing although it contains the bit of 2.
bool CFileItem::allowsModify() const {
    auto permission = filePermission();
    return permission == kPermissionModify || permission == kPermissionAll;
}

// Level 2 permits changes without permitting downloads; only 1 and 3 pass here.
bool CFileItem::isAllowDownload() const {
    auto permission = filePermission();
    return permission == kPermissionDownload || permission == kPermissionAll;
}

// Only the folder is taken: "/docs/a.txt" stores "/docs", and the entry's name stays as it was
// until setFileName is called.
void CFileItem::setPathWithName(const std::optional<std::string>& fullPath) {
    if (!fullPath) return;
    setFilePath(TextUtils::deletingLastPathComponent(*fullPath));
}

// Folder and name are read under separate locks, so a rename and move on another thread can fall
// between them. An absent name is joined as an empty one.
std::optional<std::string> CFileItem::filePathWithName() const {
    auto folder = filePath();
    if (!folder) return std::nullopt;
    return TextUtils::pathByAppendingComponent(*folder, fileName().value_or(""));
}

std::optional<std::string> CFileItem::stringFileSize() const { return getFileSizeStringWithSize(fileSize()); }

std::optional<std::string> CFileItem::getFileSizeStringWithSize(int64_t size) {
    char buffer[64];
    // The loop below makes no division for 1, which would end as an absent text, so 0, 1 and
    // negative sizes are printed here: 1 gives "1.0 B".
    if (size < 2) {
        std::snprintf(buffer, sizeof buffer, "%.1f B", static_cast<double>(size));
        return std::string(buffer);
    }
    const float step = 1.0f / 1024.0f;
    float value = static_cast<float>(size);
    int divisions = 0;
    // Divides until the value is at most 1, which is one step beyond the unit to show; the
    // multiplication by 1024 below takes that step back. 1536 becomes 1.5, then about 0.00146
    // after two divisions, and is shown as "1.5 K". Exactly 1024 stops at 1.0 after one division
    // and stays "1024.0 B".
    while (value > 1.0f) {
        value *= step;
        ++divisions;
    }
    const double shown = static_cast<double>(value * 1024.0f);
    static const char* const kUnits[] = {"B", "K", "M", "G"};
    if (divisions < 1 || divisions > 4) return std::nullopt;
    std::snprintf(buffer, sizeof buffer, "%.1f %s", shown, kUnits[divisions - 1]);
    return std::string(buffer);
}

std::optional<std::string> CFileItem::getFileSizeWithPath(const std::optional<std::string>& path) {
    if (!path) return std::string();
    auto attributes = platform::FileManager::attributesOfItem(*path);
    return getFileSizeStringWithSize(attributes ? static_cast<int64_t>(attributes->size) : 0);
}

std::optional<std::string> CFileItem::stringFileDate() const {
    // One copy serves both the test and the formatting, so another thread cannot clear the date
    // between them.
    auto date = fileDate();
    if (!date) return std::nullopt;
    return CustomDate::stringFromDateDateFormat(*date, CustomDate::kRowPattern);
}

// Expects a lower-cased extension, which both callers supply. The newer office formats share the
// icon of their older ones, while "doc" or "pdf" themselves reach the last line, where an
// extension is its own icon name if the resources hold such an image. Adding an image is therefore
// enough to support a further extension there.
std::string CFileItem::imageNameForExtension(const std::string& ext) {
    if (TextUtils::isOneOf(ext, {"png", "jpg", "bmp", "jpeg", "gif", "tiff", "tif"})) return "pic";
    if (TextUtils::isOneOf(ext, {"m", "h", "c", "mm", "js", "cpp"})) return "source";
    if (TextUtils::isOneOf(ext, {"mp3", "wav", "m3p", "m4a"})) return "music";
    if (TextUtils::isOneOf(ext, {"mov", "3gp", "m4v", "qt", "mp4"})) return "movie";
    if (ext == "docx") return "doc";
    if (ext == "pptx") return "ppt";
    if (ext == "xlsx") return "xls";
    if (TextUtils::isOneOf(ext, {"html", "htm"})) return "html";
    return hasImageNamed(ext) ? ext : "unsupported";
}

// The kind is checked before the name, so a folder called "photos.png" still gets the directory
// icon. Links count as files; an entry whose kind was never set is "unsupported".
std::string CFileItem::determineFileImageName() const {
    if (isDirectory()) return "directory";
    auto extension = fileExtensionName();
    if (!extension || !isFile()) return "unsupported";
    return imageNameForExtension(*extension);
}

std::shared_ptr<platform::UIImage> CFileItem::determineFileImage() const {
    return platform::UIImage::imageNamed(determineFileImageName());
}

std::optional<std::string> CFileItem::getFileTypeImageNameWithPathIsDirectory(const std::optional<std::string>& path,
                                                                             bool isDirectory) {
    // An absent path is tested first and yields no name even when isDirectory is true.
    if (!path) return std::nullopt;
    if (isDirectory) return std::string("directory");
    std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(*path));
    if (extension.empty()) return std::string("unsupported");
    return imageNameForExtension(extension);
}

std::shared_ptr<platform::UIImage> CFileItem::getFileTypeImageWithPathIsDirectory(
    const std::optional<std::string>& path, bool isDirectory) {
    auto name = getFileTypeImageNameWithPathIsDirectory(path, isDirectory);
    return name ? platform::UIImage::imageNamed(*name) : nullptr;
}

std::optional<std::string> CFileItem::mimeTypeString() const {
    auto extension = fileExtensionName();
    if (!extension) return std::nullopt;
    // The lookup gets a short made-up name such as "x.pdf", so nothing of the real name but its
    // lower-cased extension takes part.
    return NSStringExtension("x." + *extension).MIMETypeForExtension();
}
