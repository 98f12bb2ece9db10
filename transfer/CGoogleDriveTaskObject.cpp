#include "transfer/CGoogleDriveTaskObject.h"

#include "core/CFileObject.h"
#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CGoogleDriveTaskObject::registerArchiveClass() {
    platform::ArchiveClassRegistry::registerType<CGoogleDriveTaskObject>(kArchiveClassName,
                                                                         {CTaskObject::kArchiveClassName});
}

void CGoogleDriveTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (downloadDriveURL_) coder.encodeString("kStringDownloadURL", downloadDriveURL_);
    if (targetFolderID_) coder.encodeString("kStringTargetFolderID", targetFolderID_);
}

void CGoogleDriveTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    downloadDriveURL_ = coder.decodeString("kStringDownloadURL");
    targetFolderID_ = coder.decodeString("kStringTargetFolderID");
}
