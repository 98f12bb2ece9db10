#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"

#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/GoogleDriveHelper.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"

void CGoogleDriveFileObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CFileObject::encodeWithCoder(coder);
    coder.encodeString("kStringDriveFileID", fileIdentifer_);
    coder.encodeString("kStringDownloadURL", stringDownloadURL_);
}

void CGoogleDriveFileObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CFileObject::initWithCoder(coder);
    driveFile_.reset();
    stringDownloadName_.reset();
    fileIdentifer_ = coder.decodeString("kStringDriveFileID");
    stringDownloadURL_ = coder.decodeString("kStringDownloadURL");
}

void CGoogleDriveFileObject::setupDownloadURLAndName(std::optional<std::string> url, std::optional<std::string> name) {
    stringDownloadURL_ = std::move(url);
    stringDownloadName_ = std::move(name);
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
    if (!driveFile_) return;
    const std::string apiBase = CGoogleDriveClient::shared().settings().apiBase;
    const GoogleDriveFile& file = *driveFile_;
    if (!GoogleDriveHelper::isGoogleDocType(file.mimeType)) {
        setupDownloadURLAndName(mediaURL(apiBase, file.identifier), file.name);
        return;
    }
    const int kind = GoogleDriveHelper::getType(file.mimeType);
    const std::string mime = GoogleDriveHelper::getDefaultMime(kind);
    const std::string extension = GoogleDriveHelper::getDefaultExtension(kind);
    std::string name = file.name;
    if (platform::TextUtils::pathExtension(name) != extension) name += "." + extension;
    setupDownloadURLAndName(exportURL(apiBase, file.identifier, mime), name);
}

std::optional<std::vector<std::string>> CGoogleDriveFileObject::avaiableFileDownloadInfo() const {
    if (!driveFile_) return std::nullopt;
    return std::vector<std::string>();
}
