#include "core/CHistoryObject.h"

#include "core/CPathManager.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CHistoryObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString("kStringFileName", stringFileName_);
    if (stringFilePath_ && !stringFilePath_->empty())
        coder.encodeString("kStringFilePath", CPathManager::sharedPathManager().removeAbsolutePrefixForPath(*stringFilePath_));
    coder.encodeDate("kFinishTime", finishTime_);
    coder.encodeValue("kFileSize", fileSize_ ? std::optional<platform::PlistValue>(static_cast<int64_t>(*fileSize_))
                                             : std::nullopt);
}

void CHistoryObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    stringFileName_ = coder.decodeString("kStringFileName");
    stringFilePath_ = CPathManager::sharedPathManager().addAbsolutePrefixForPath(coder.decodeString("kStringFilePath"));
    finishTime_ = coder.decodeDate("kFinishTime");
    fileSize_.reset();
    if (auto size = coder.decodeValue("kFileSize")) {
        if (auto whole = size->integerValue()) {
            fileSize_ = static_cast<uint64_t>(*whole);
        } else if (auto number = size->numberValue(); number && *number >= 0) {
            fileSize_ = static_cast<uint64_t>(*number);
        }
    }
}

std::optional<std::string> CHistoryObject::stringFilePathWithName() const {
    if (!stringFilePath_ || !stringFileName_) return std::nullopt;
    return *stringFilePath_ + "/" + *stringFileName_;
}

bool CHistoryObject::isFileExsit() const {
    auto path = stringFilePathWithName();
    return path && platform::FileManager::fileExistsAtPath(*path);
}
