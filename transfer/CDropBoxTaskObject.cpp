#include "transfer/CDropBoxTaskObject.h"

#include "core/CFileObject.h"
#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CDropBoxTaskObject::registerArchiveClass() {
    platform::ArchiveClassRegistry::registerType<CDropBoxTaskObject>(kArchiveClassName, {CTaskObject::kArchiveClassName});
}

void CDropBoxTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (downloadFilePathWithName_) coder.encodeString("kDownloadFilePath", downloadFilePathWithName_);
    if (targetDropboxFolder_) coder.encodeString("kStringTargetFolder", targetDropboxFolder_);
}

void CDropBoxTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    downloadFilePathWithName_ = coder.decodeString("kDownloadFilePath");
    targetDropboxFolder_ = coder.decodeString("kStringTargetFolder");
}
