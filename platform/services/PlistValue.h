#pragma once
#include "platform/services/Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {

// A reference to another entry of a keyed archive's object table. Binary
// property lists carry it as a value kind of its own.
struct PlistUid {
    uint64_t value = 0;
    bool operator==(const PlistUid&) const = default;
};

// One property-list value: text, 64-bit integer, boolean, floating point,
// date, data, array or dictionary (and the archive reference kind above).
// Typed accessors answer nothing when the value is of another kind.
class PlistValue {
public:
    enum class Type { String, Integer, Boolean, Real, Date, Data, Array, Dictionary, Uid };
    using Data = std::vector<uint8_t>;
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;

    PlistValue() : value_(Dictionary{}) {}  // an empty dictionary
    PlistValue(std::string v) : value_(std::move(v)) {}
    PlistValue(const char* v) : value_(std::string(v ? v : "")) {}
    // Every integral type; unsigned 64-bit values are kept bit for bit.
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    PlistValue(T v) : value_(static_cast<int64_t>(v)) {}
    PlistValue(bool v) : value_(v) {}
    PlistValue(double v) : value_(v) {}
    PlistValue(platform::Date v) : value_(v) {}
    PlistValue(Data v) : value_(std::move(v)) {}
    PlistValue(Array v) : value_(std::move(v)) {}
    PlistValue(Dictionary v) : value_(std::move(v)) {}
    PlistValue(PlistUid v) : value_(v) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isReal() const { return type() == Type::Real; }
    bool isDate() const { return type() == Type::Date; }
    bool isData() const { return type() == Type::Data; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isUid() const { return type() == Type::Uid; }

    std::optional<std::string> stringValue() const;
    std::optional<int64_t> integerValue() const;
    std::optional<bool> boolValue() const;
    std::optional<double> realValue() const;
    // An integer or a real, as a double.
    std::optional<double> numberValue() const;
    std::optional<platform::Date> dateValue() const;
    std::optional<Data> dataValue() const;
    std::optional<Array> arrayValue() const;
    std::optional<Dictionary> dictionaryValue() const;
    std::optional<PlistUid> uidValue() const;

    // Borrowed views, without copying; null when of another kind.
    const std::string* stringPtr() const { return std::get_if<std::string>(&value_); }
    const Data* dataPtr() const { return std::get_if<Data>(&value_); }
    const Array* arrayPtr() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionaryPtr() const { return std::get_if<Dictionary>(&value_); }
    Array* arrayPtr() { return std::get_if<Array>(&value_); }
    Dictionary* dictionaryPtr() { return std::get_if<Dictionary>(&value_); }

    // The entry of a dictionary; null when absent or when this is no dictionary.
    const PlistValue* valueForKey(const std::string& key) const;

    bool operator==(const PlistValue& other) const { return value_ == other.value_; }

private:
    std::variant<std::string, int64_t, bool, double, platform::Date, Data, Array, Dictionary, PlistUid> value_;
};

}  // namespace platform
