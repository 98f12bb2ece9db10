/*
 * Saves and restores a Box task's ids and the path of its temporary upload copy, and describes
 * such tasks to the service module. Encoding strips the absolute prefix from the copy's path and
 * decoding adds it back, so the two must change together, keys included. The module's
 * uploadRemoved hook leads to the cleanup, which deletes the copy only after its path has passed
 * several checks.
 */
#include "transfer/CBoxTaskObject.h"
#include "platform/services/ContainerRoot.h"

#include "core/CFileObject.h"
#include "core/CPathManager.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/ExportPool.h"

#include <algorithm>

#include <cmath>
#include "transfer/CServiceModule.h"

std::optional<std::string> CBoxTaskObject::decodeBoxID(const platform::KeyedUnarchiver& coder, const std::string& key) {
    auto value = coder.decodeValue(key);
    if (!value) return std::nullopt;
    if (auto text = value->stringValue()) return text;
    if (auto whole = value->integerValue()) return std::to_string(*whole);
    if (auto real = value->realValue()) {
        // Only a finite whole number becomes an id: 12345.0 gives "12345", while 12.5, NaN or 1e19
        // gives none. The bound lies just under the int64_t limit of about 9.22e18, beyond which
        // the cast would be undefined.
        if (std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.0e18)
            return std::to_string(static_cast<int64_t>(*real));
    }
    return std::nullopt;
}

void CBoxTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (downloadBoxID_) coder.encodeString("kDownloadBoxID", downloadBoxID_);
    if (targetFolderID_) coder.encodeString("kNumberTargetFolderID", targetFolderID_);
    if (uploadingTempFilePath_ && !uploadingTempFilePath_->empty())
        coder.encodeString("kStringUploadSourceTempCopy",
                           CPathManager::sharedPathManager().removeAbsolutePrefixForPath(*uploadingTempFilePath_));
}

void CBoxTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    downloadBoxID_ = decodeBoxID(coder, "kDownloadBoxID");
    targetFolderID_ = decodeBoxID(coder, "kNumberTargetFolderID");
    uploadingTempFilePath_ =
        CPathManager::sharedPathManager().addAbsolutePrefixForPath(coder.decodeString("kStringUploadSourceTempCopy"));
}

void CBoxTaskObject::clearUploadingTempFile() {
    if (!checkTaskMode(kModeUpload) || !uploadingTempFilePath_ || uploadingTempFilePath_->empty()) return;
    auto components = ExportPool::normalizedComponents(*uploadingTempFilePath_);
    auto caches = ExportPool::normalizedComponents(localCachesFolderPath());
    // With a caches folder of five components the path must have exactly six; a file in a
    // subfolder has seven and stays. The size test also keeps the std::equal below from reading
    // past the end of components.
    if (!components || !caches || components->size() != caches->size() + 1) return;
    if (!std::equal(caches->begin(), caches->end(), components->begin())) return;
    // rfind from position 0 matches only at the start of the name.
    if (components->back().rfind(kUploadCachePrefix, 0) != 0) return;
    platform::ContainerRoot::removeItem(*uploadingTempFilePath_);
}

CServiceModule CBoxTaskObject::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeBox;
    module.directionBits = kModeUpload | kModeDownload;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CBoxTaskObject>();
        if (!request.download) task->setTargetFolderID(request.remotePath);
        return task;
    };
    // A download's source is the service's own listed record, which only the
    // connector's layer reads: until it completes the module, none is queued.
    module.fillDownloadSource = [](CTaskObject&, const std::shared_ptr<CFileObject>&) { return false; };
    module.uploadRemoved = [](CTaskObject& task) {
        // The pointer form of the cast gives null for another task type, which is then passed
        // over.
        if (auto box = dynamic_cast<CBoxTaskObject*>(&task)) box->clearUploadingTempFile();
    };
    return module;
}
