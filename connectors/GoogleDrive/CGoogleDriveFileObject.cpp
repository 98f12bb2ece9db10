/*
 * Turns a Drive resource into a compact record and works out what a download of it fetches.
 * setDriveFile comes first: it sets the kind that resetDefaultDownloadInfo needs to choose between
 * export and plain content. The length of a completed extension is kept beside the name, so the
 * service's own name can be cut back out of it. A record read from an archive has no kind and
 * relies on its stored URL.
 */
#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"

#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/GoogleDriveHelper.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"

#include <strings.h>

namespace {

constexpr const char* kDriveObjectFolderType = "application/vnd.google-apps.folder";

// The accessors return references, so the absent case needs an object that outlives the call.
const std::optional<std::string> kNoDownloadField;

bool driveNameEndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void CGoogleDriveFileObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CFileObject::encodeWithCoder(coder);
    coder.encodeString("kStringDriveFileID", fileIdentifer_);
    coder.encodeString("kStringDownloadURL", stringDownloadURL());
}

void CGoogleDriveFileObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CFileObject::initWithCoder(coder);
    // Resets what the archive does not carry, in case the record was used before. Without a kind,
    // resetDefaultDownloadInfo leaves the URL restored below untouched.
    kind_ = kNoResource;
    completedLength_ = 0;
    fileIdentifer_ = coder.decodeString("kStringDriveFileID");
    setupDownloadURLAndName(coder.decodeString("kStringDownloadURL"), std::nullopt);
}

void CGoogleDriveFileObject::setDriveFile(const GoogleDriveFile& file) {
    fileIdentifer_ = file.identifier;
    kind_ = GoogleDriveHelper::isGoogleDocType(file.mimeType) ? static_cast<int8_t>(GoogleDriveHelper::getType(file.mimeType))
                                                              : kContentFile;
    std::string name = file.name;
    completedLength_ = 0;
    // The reported extension completes a name that lacks it.
    if (file.mimeType != kDriveObjectFolderType && file.fileExtension && !file.fileExtension->empty()) {
        const std::string& extension = *file.fileExtension;
        const std::string own = platform::TextUtils::pathExtension(name);
        // With extension "jpg", "photo" becomes "photo.jpg" and 4 bytes are noted, the dot
        // included; "photo.JPG" stays as it is, since case is ignored.
        if (strcasecmp(own.c_str(), extension.c_str()) != 0 && !driveNameEndsWith(name, extension)) {
            name += "." + extension;
            completedLength_ = static_cast<uint32_t>(extension.size() + 1);
        }
    }
    setStringFileName(std::move(name));
}

std::optional<std::string> CGoogleDriveFileObject::driveName() const {
    const auto& name = stringFileName();
    // A name shorter than the noted length is returned whole; the subtraction below would
    // otherwise wrap around.
    if (!name || name->size() < completedLength_) return name;
    return name->substr(0, name->size() - completedLength_);
}

const std::optional<std::string>& CGoogleDriveFileObject::stringDownloadURL() const {
    return download_ ? download_->url : kNoDownloadField;
}

const std::optional<std::string>& CGoogleDriveFileObject::stringDownloadName() const {
    return download_ ? download_->name : kNoDownloadField;
}

void CGoogleDriveFileObject::setupDownloadURLAndName(std::optional<std::string> url, std::optional<std::string> name) {
    // Clearing both values frees the block, so a record without a download costs only a pointer.
    if (!url && !name) {
        download_.reset();
        return;
    }
    if (!download_) download_ = std::make_unique<Download>();
    download_->url = std::move(url);
    download_->name = std::move(name);
}

std::string CGoogleDriveFileObject::exportURL(const std::string& apiBase, const std::string& fileId,
                                              const std::string& mimeType) {
    // Both parts are escaped: ids are outside input, and a "+" in a MIME type
    // would otherwise arrive as a blank.
    return apiBase + "/drive/v3/files/" + platform::TextUtils::percentEscapeUnreserved(fileId) +
           "/export?alt=media&mimeType=" + platform::TextUtils::percentEscapeUnreserved(mimeType);
}

std::string CGoogleDriveFileObject::mediaURL(const std::string& apiBase, const std::string& fileId) {
    return apiBase + "/drive/v3/files/" + platform::TextUtils::percentEscapeUnreserved(fileId) + "?alt=media";
}

void CGoogleDriveFileObject::resetDefaultDownloadInfo() {
    if (!hasDriveFile()) return;
    const std::string apiBase = CGoogleDriveClient::shared().settings().apiBase;
    const std::string identifier = fileIdentifer_.value_or("");
    // Starts from the service's name, not the completed one shown in the list.
    std::string name = driveName().value_or("");
    if (kind_ == kContentFile) {
        setupDownloadURLAndName(mediaURL(apiBase, identifier), std::move(name));
        return;
    }
    const std::string mime = GoogleDriveHelper::getDefaultMime(kind_);
    const std::string extension = GoogleDriveHelper::getDefaultExtension(kind_);
    // If the default extension were "docx", "Plan" would become "Plan.docx", while "Plan.docx"
    // would stay unchanged.
    if (platform::TextUtils::pathExtension(name) != extension) name += "." + extension;
    setupDownloadURLAndName(exportURL(apiBase, identifier, mime), std::move(name));
}

std::optional<std::vector<std::string>> CGoogleDriveFileObject::avaiableFileDownloadInfo() const {
    if (!hasDriveFile()) return std::nullopt;
    return std::vector<std::string>();
}
