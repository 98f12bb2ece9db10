#pragma once
#include "platform/services/Archivable.h"
#include "platform/services/Date.h"
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// Writes the keyed-archive format: a binary property list holding
// "$archiver" = "NSKeyedArchiver", "$version" = 100000, "$top" = {"root": UID}
// and "$objects" = ["$null", ...]. Integers, booleans and reals given to the
// scalar encoders are stored inline in their object; texts, data, dates,
// arrays, dictionaries and objects are entries of "$objects" referenced by UID.
// An object encoded twice is written once and referenced twice; an object that
// (directly or not) contains itself makes the whole archive fail.
class KeyedArchiver {
public:
    static constexpr int kMaxObjectDepth = 1000;

    static std::optional<std::vector<uint8_t>> archivedDataWithRootObject(const Archivable& root);
    // The root is an array of objects (history files).
    static std::optional<std::vector<uint8_t>> archivedDataWithRootObjectArray(
        const std::vector<std::shared_ptr<Archivable>>& objects);
    // Written atomically (temporary file in the same folder, then rename).
    static bool archiveRootObjectToFile(const Archivable& root, const std::string& path);
    static bool archiveRootObjectArrayToFile(const std::vector<std::shared_ptr<Archivable>>& objects,
                                             const std::string& path);

    // Scalars, stored inline.
    void encodeInt64(const std::string& key, int64_t value);
    void encodeInt32(const std::string& key, int32_t value);
    void encodeBool(const std::string& key, bool value);
    void encodeDouble(const std::string& key, double value);
    // Object kinds; nullopt / an empty pointer writes the "$null" reference.
    void encodeString(const std::string& key, const std::optional<std::string>& value);
    void encodeData(const std::string& key, const std::optional<std::vector<uint8_t>>& value);
    void encodeDate(const std::string& key, const std::optional<Date>& value);
    void encodeObject(const std::string& key, const std::shared_ptr<const Archivable>& object);
    void encodeObjectArray(const std::string& key, const std::vector<std::shared_ptr<Archivable>>& objects);
    // Any property-list value as an object: numbers and booleans become
    // number entries of "$objects" (as a number object is archived), arrays
    // and dictionaries their array and dictionary objects, dates date objects.
    void encodeValue(const std::string& key, const std::optional<PlistValue>& value);

    // True once something could not be encoded; the archive is then refused.
    bool failed() const { return failed_; }

    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

private:
    KeyedArchiver();
    std::optional<std::vector<uint8_t>> finish(uint64_t rootUid);
    uint64_t appendObject(PlistValue value);
    uint64_t uidForString(const std::string& text);
    uint64_t uidForClass(const std::string& name, const std::vector<std::string>& chain);
    uint64_t uidForArchivable(const Archivable& object);
    uint64_t uidForObjectArray(const std::vector<std::shared_ptr<Archivable>>& objects);
    uint64_t uidForValue(const PlistValue& value, int depth);
    PlistValue::Dictionary* current();

    PlistValue::Array objects_;
    std::map<std::string, uint64_t> strings_;
    std::map<std::string, uint64_t> classes_;
    std::map<const Archivable*, uint64_t> written_;
    std::set<const Archivable*> inProgress_;
    std::vector<std::shared_ptr<const Archivable>> keepAlive_;  // so no address is reused mid-archive
    std::vector<uint64_t> stack_;  // object entries being filled, innermost last
    bool failed_ = false;
};

}  // namespace platform
