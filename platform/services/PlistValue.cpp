/*
 * Reads a property-list value by testing which alternative its variant holds. The typed accessors
 * hand back copies, so changing a result leaves the value itself as it was, while valueForKey
 * lends a pointer into the stored dictionary.
 */
#include "platform/services/PlistValue.h"

namespace platform {

std::optional<std::string> PlistValue::stringValue() const {
    if (auto* v = std::get_if<std::string>(&value_)) return *v;
    return std::nullopt;
}

// No conversion takes place: a real 3.0 answers nothing, and an unsigned 64-bit maximum stored
// through the constructor reads back as -1.
std::optional<int64_t> PlistValue::integerValue() const {
    if (auto* v = std::get_if<int64_t>(&value_)) return *v;
    return std::nullopt;
}

std::optional<bool> PlistValue::boolValue() const {
    if (auto* v = std::get_if<bool>(&value_)) return *v;
    return std::nullopt;
}

std::optional<double> PlistValue::realValue() const {
    if (auto* v = std::get_if<double>(&value_)) return *v;
    return std::nullopt;
}

std::optional<double> PlistValue::numberValue() const {
    if (auto* v = std::get_if<double>(&value_)) return *v;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992. A boolean is
    // not counted as a number.
    if (auto* v = std::get_if<int64_t>(&value_)) return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<platform::Date> PlistValue::dateValue() const {
    if (auto* v = std::get_if<platform::Date>(&value_)) return *v;
    return std::nullopt;
}

std::optional<PlistValue::Data> PlistValue::dataValue() const {
    if (auto* v = std::get_if<Data>(&value_)) return *v;
    return std::nullopt;
}

// Copies every nested element; arrayPtr avoids that cost.
std::optional<PlistValue::Array> PlistValue::arrayValue() const {
    if (auto* v = std::get_if<Array>(&value_)) return *v;
    return std::nullopt;
}

std::optional<PlistValue::Dictionary> PlistValue::dictionaryValue() const {
    if (auto* v = std::get_if<Dictionary>(&value_)) return *v;
    return std::nullopt;
}

std::optional<PlistUid> PlistValue::uidValue() const {
    if (auto* v = std::get_if<PlistUid>(&value_)) return *v;
    return std::nullopt;
}

// The pointer stays good while the entry exists; adding other keys does not move it.
const PlistValue* PlistValue::valueForKey(const std::string& key) const {
    auto* dict = std::get_if<Dictionary>(&value_);
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

}  // namespace platform
