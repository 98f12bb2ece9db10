#pragma once
#include "platform/services/Archivable.h"
#include "platform/services/Date.h"
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// Reads the keyed-archive format written by KeyedArchiver (and by the
// platform whose format it is). Reading is strict: every object class must be
// registered and allowed by the caller's allow-list (a class is allowed when it
// or one of its registered parents is listed); the plain value classes (texts,
// numbers, data, dates, arrays, dictionaries) are always allowed. A missing key
// or a value of another kind answers nothing. A damaged or hostile archive
// (bad references, cycles, too deep nesting, classes outside the list) makes
// the whole read answer nothing; it never crashes or loops.
class KeyedUnarchiver {
public:
    static constexpr int kMaxObjectDepth = 1000;

    static std::shared_ptr<Archivable> unarchiveObjectWithData(const std::vector<uint8_t>& bytes,
                                                              const std::set<std::string>& allowedClasses);
    static std::shared_ptr<Archivable> unarchiveObjectWithFile(const std::string& path,
                                                              const std::set<std::string>& allowedClasses);
    // The root is an array of objects (history files); nothing when it is not.
    static std::optional<std::vector<std::shared_ptr<Archivable>>> unarchiveObjectArrayWithData(
        const std::vector<uint8_t>& bytes, const std::set<std::string>& allowedClasses);
    static std::optional<std::vector<std::shared_ptr<Archivable>>> unarchiveObjectArrayWithFile(
        const std::string& path, const std::set<std::string>& allowedClasses);

    template <class T>
    static std::shared_ptr<T> unarchiveObjectWithFile(const std::string& path, const std::set<std::string>& allowed) {
        return std::dynamic_pointer_cast<T>(unarchiveObjectWithFile(path, allowed));
    }

    // True when the object holds the key, also when its value is "$null".
    bool containsValueForKey(const std::string& key) const;
    std::optional<std::string> decodeString(const std::string& key) const;
    std::optional<int64_t> decodeInt64(const std::string& key) const;
    std::optional<int32_t> decodeInt32(const std::string& key) const;  // nothing when out of range
    std::optional<bool> decodeBool(const std::string& key) const;
    std::optional<double> decodeDouble(const std::string& key) const;  // integers are widened
    std::optional<Date> decodeDate(const std::string& key) const;
    std::optional<std::vector<uint8_t>> decodeData(const std::string& key) const;
    // A plain value (text, number, boolean, data, date, or arrays and
    // dictionaries of those); nothing for "$null" and for objects of classes.
    std::optional<PlistValue> decodeValue(const std::string& key) const;
    std::shared_ptr<Archivable> decodeObject(const std::string& key) const;
    std::optional<std::vector<std::shared_ptr<Archivable>>> decodeObjectArray(const std::string& key) const;

    template <class T>
    std::shared_ptr<T> decodeObject(const std::string& key) const {
        return std::dynamic_pointer_cast<T>(decodeObject(key));
    }
    // Nothing when absent or when any element is not a T.
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> decodeObjectArray(const std::string& key) const {
        auto all = decodeObjectArray(key);
        if (!all) return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all->size());
        for (auto& object : *all) {
            auto typed = std::dynamic_pointer_cast<T>(object);
            if (!typed) return std::nullopt;
            out.push_back(std::move(typed));
        }
        return out;
    }

    struct State;  // shared by the coders of one read

    KeyedUnarchiver(State& state, const PlistValue::Dictionary& object) : state_(state), object_(object) {}
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

private:
    const PlistValue* rawValue(const std::string& key) const;
    // The entry a UID value points at; null when out of range or not a UID.
    const PlistValue* resolved(const std::string& key) const;

    State& state_;
    const PlistValue::Dictionary& object_;
};

}  // namespace platform
