/*
 * Archives a finished transfer's name, folder, finish time and size, reads them back, and tests
 * whether the transferred file still exists.
 */
#include "core/CHistoryObject.h"

#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"

void CHistoryObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeNameAndFolder(coder);
    coder.encodeDate("kFinishTime", finishTime_);
    coder.encodeValue("kFileSize", fileSize_ ? std::optional<platform::PlistValue>(static_cast<int64_t>(*fileSize_))
                                             : std::nullopt);
}

void CHistoryObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    decodeNameAndFolder(coder);
    finishTime_ = coder.decodeDate("kFinishTime");
    // Cleared first, so that reading into a used entry keeps no old size when the key is absent or
    // unusable.
    fileSize_.reset();
    if (auto size = coder.decodeValue("kFileSize")) {
        if (auto whole = size->integerValue()) {
            fileSize_ = static_cast<uint64_t>(*whole);
        } else if (auto number = size->numberValue(); number && *number >= 0) {
            // A fraction is cut off, 12.7 becoming 12; a negative number reaching this branch
            // leaves the size absent.
            fileSize_ = static_cast<uint64_t>(*number);
        }
    }
}

std::optional<std::string> CHistoryObject::stringFilePathWithName() const {
    if (!stringFilePath() || !stringFileName()) return std::nullopt;
    return *stringFilePath() + "/" + *stringFileName();
}

bool CHistoryObject::isFileExsit() const {
    auto path = stringFilePathWithName();
    return path && platform::FileManager::fileExistsAtPath(*path);
}
