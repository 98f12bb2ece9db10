#pragma once
#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/Keychain.h"
#include "platform/services/TextUtils.h"
#include "support/RawRecord.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace hosttest {

using quilltest::RawRecord;

inline std::string savedFilePath(const std::string& guid) {
    return platform::TextUtils::pathByAppendingComponent(CHostObject::hostConfPath(), guid);
}

inline bool writeRawRecordFile(const std::string& fileName, const std::string& className,
                               std::function<void(platform::KeyedArchiver&)> write) {
    platform::FileManager::createDirectory(CHostObject::hostConfPath());
    return platform::KeyedArchiver::archiveRootObjectToFile(RawRecord(className, std::move(write)),
                                                            savedFilePath(fileName));
}

// True when the file's raw bytes hold the text anywhere.
inline bool fileHoldsText(const std::string& path, const std::string& text) {
    auto bytes = platform::FileManager::readFile(path);
    if (!bytes) return false;
    return std::string(bytes->begin(), bytes->end()).find(text) != std::string::npos;
}

// True when some file under .hostConf holds the text.
inline bool hostConfHoldsText(const std::string& text) {
    auto names = platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath());
    if (!names) return false;
    for (const auto& name : *names)
        if (fileHoldsText(savedFilePath(name), text)) return true;
    return false;
}

inline bool keychainHoldsText(const std::string& text) {
    return fileHoldsText(platform::Keychain::keychainFile(), text);
}

// Runs a table of equality cases ({name, change, equal}): two sample records,
// the change made to the second (or to both, when it takes two records), then
// the comparison both ways.
template <class Record, class Case, size_t N>
void expectEqualityCases(std::shared_ptr<Record> (*sample)(), const Case (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = sample();
        auto b = sample();
        if constexpr (std::is_invocable_v<decltype(c.change), Record&, Record&>)
            c.change(*a, *b);
        else
            c.change(*b);
        EXPECT_EQ(a->isEqualTo(*b), c.equal);
        EXPECT_EQ(b->isEqualTo(*a), c.equal);
    }
}

}  // namespace hosttest
