#pragma once
#include "platform/services/Date.h"
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Typed settings persisted as a binary property list under the container's
// Library/Preferences. Every change is written to disk at once (atomically).
// Thread-safe: readers take a snapshot of the values and never wait for a
// write to reach the disk; writers are serialised. The store
// follows the current container: when Container::preferencesPath() changes,
// the values are read again from the new container's file.
class UserDefaults {
public:
    static constexpr const char* kDefaultFileName = "com.quillmere.app.plist";

    static UserDefaults& standard();
    explicit UserDefaults(std::string fileName = kDefaultFileName);

    std::optional<PlistValue> objectForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    // As the platform reads them: a boolean, a non-zero number, or the text
    // "YES"/"true"/a non-zero number is true; absent is false.
    bool boolForKey(const std::string& key);
    // A number (reals truncated) or a numeric text; 0 when absent.
    int64_t integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key);
    std::optional<Date> dateForKey(const std::string& key);
    std::optional<PlistValue::Array> arrayForKey(const std::string& key);
    std::optional<PlistValue::Dictionary> dictionaryForKey(const std::string& key);

    // nullopt removes the key. Answers whether the file was written.
    bool setObject(const std::string& key, const std::optional<PlistValue>& value);
    bool setString(const std::string& key, const std::string& value);
    bool setBool(const std::string& key, bool value);
    bool setInteger(const std::string& key, int64_t value);
    bool setDouble(const std::string& key, double value);
    bool removeObjectForKey(const std::string& key);
    // Writes the values to disk; answers whether that worked.
    bool synchronize();

    // The file the values live in, for the current container.
    std::string filePath() const;

private:
    using Snapshot = std::shared_ptr<const PlistValue::Dictionary>;
    // The values of the file at the path (read again when the container
    // changed). The path is found, and the file read, with no lock of ours
    // held: both reach the owner, whose lock may be held by a maker that
    // reads the defaults.
    Snapshot current(const std::string& path);
    Snapshot snapshot();
    bool update(const std::string& key, const std::optional<PlistValue>& value, bool change);

    std::string fileName_;
    std::mutex writeMutex_;  // one writer at a time, held across the file write
    std::mutex mutex_;       // guards the two fields below, held briefly
    std::string loadedPath_;
    Snapshot values_;
};

}  // namespace platform
