/*
 * Serialises a PlistValue tree as a binary property list in two passes. The first flattens the
 * tree into a numbered list of objects, storing equal scalars and texts once and refusing values
 * that would not read back the same. The second writes the header, the objects, the table of their
 * offsets and the trailer. The passes are separate because the width of a reference depends on the
 * final object count. The flattened objects point into the caller's tree, which must stay
 * unchanged until the write ends.
 */
#include "platform/services/BinaryPlistWriter.h"

#include "platform/services/TextUtils.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

// String and Key are written alike but count as different kinds, so a text used both as a key and
// as a value is stored twice.
enum class Kind : uint8_t { Boolean, Integer, Real, Date, Uid, String, Key, Data, Array, Dictionary };

// Counts the equality tests made by the table of shared values. It is per thread, so a result must
// be read on the thread that did the write.
thread_local uint64_t comparisons = 0;

// A value that is written once however often it occurs: its kind and either
// its 64 bits or its text.
struct Shared {
    Kind kind;
    uint64_t bits;
    std::string_view text;
    bool operator==(const Shared& other) const {
        ++comparisons;
        return kind == other.kind && bits == other.bits && text == other.text;
    }
};
struct SharedHash {
    size_t operator()(const Shared& key) const {
        // The kind is mixed in because true, the integer 1 and the UID 1 all have the same bits
        // and would otherwise collide.
        const size_t base = std::hash<uint64_t>()(key.bits) ^ (static_cast<size_t>(key.kind) * 0x9E3779B97F4A7C15ull);
        return key.text.empty() ? base : base ^ std::hash<std::string_view>()(key.text);
    }
};

struct Object {
    Kind kind;
    // Scalars use bits, texts use text, data uses data and containers use refs; the two pointers
    // are borrowed from the tree being written.
    uint64_t bits = 0;
    const std::string* text = nullptr;
    const PlistValue::Data* data = nullptr;
    // An array's items; a dictionary's keys, then its values.
    std::vector<uint64_t> refs;
};

// The sizes the library picks for a number of 1, 2, 3, 4 or 8 bytes.
uint8_t neededBytes(uint64_t value) {
    if (value < (1ull << 8)) return 1;
    if (value < (1ull << 16)) return 2;
    if (value < (1ull << 24)) return 3;
    if (value < (1ull << 32)) return 4;
    return 8;
}

// Exact only for powers of two, so callers widen a size of 3 to 4 first.
uint8_t log2Of(uint8_t size) { return static_cast<uint8_t>(std::countr_zero(static_cast<unsigned>(size))); }

class Flattener {
public:
    explicit Flattener(int maxDepth) : maxDepth_(maxDepth) {}

    // Returns the object's index, or nothing when the value or anything below it cannot be stored,
    // which abandons the whole write. The root has depth 0, and the limit also bounds the
    // recursion.
    std::optional<uint64_t> add(const PlistValue& value, int depth) {
        if (depth > maxDepth_) return std::nullopt;
        switch (value.type()) {
        case PlistValue::Type::Boolean: return shared(Kind::Boolean, *value.boolValue() ? 1 : 0, nullptr);
        case PlistValue::Type::Integer:
            // A negative number becomes its 64-bit two's complement, so it always takes 8 bytes:
            // -1 is written as 0x13 and eight 0xFF bytes.
            return shared(Kind::Integer, static_cast<uint64_t>(*value.integerValue()), nullptr);
        // Reals are compared by bit pattern, which keeps 0.0 and -0.0 as separate objects.
        case PlistValue::Type::Real: return shared(Kind::Real, std::bit_cast<uint64_t>(*value.realValue()), nullptr);
        case PlistValue::Type::Date: {
            // Kept as 32-bit seconds since 2001 and microseconds, as the
            // library's date holds them.
            const double t = value.dateValue()->timeIntervalSinceReferenceDate();
            // Rounding down keeps the fraction non-negative for dates before 2001 too: -0.25 gives
            // second -1 and 750000 microseconds.
            double sec = std::floor(t);
            if (!std::isfinite(t) || sec < INT32_MIN || sec > INT32_MAX) return std::nullopt;
            int32_t usec = static_cast<int32_t>(std::lround((t - sec) * 1e6));
            // A fraction can round up to a full second: 4.9999999 gives second 4 and 1000000
            // microseconds, which is carried to second 5 and 0.
            if (usec >= 1000000) {
                if (sec >= INT32_MAX) return std::nullopt;
                sec += 1;
                usec = 0;
            }
            const double stored = static_cast<double>(static_cast<int32_t>(sec)) + static_cast<double>(usec) / 1000000;
            return shared(Kind::Date, std::bit_cast<uint64_t>(stored), nullptr);
        }
        case PlistValue::Type::Uid:
            // The readers keep 32 bits of a reference: a wider one is refused
            // rather than read back as another (BinaryPlistCheck).
            if (value.uidValue()->value > UINT32_MAX) return std::nullopt;
            return shared(Kind::Uid, value.uidValue()->value, nullptr);
        case PlistValue::Type::String: return text(Kind::String, *value.stringPtr());
        case PlistValue::Type::Data: {
            // Data is not looked up among the shared values, so equal blocks are each written in
            // full.
            objects.push_back(Object{Kind::Data, 0, nullptr, value.dataPtr(), {}});
            return objects.size() - 1;
        }
        case PlistValue::Type::Array: {
            // The container takes its index before its items are added, which puts the root at
            // index 0. The references are stored through the index at the end, because adding
            // items can reallocate the list and would leave a reference to the element dangling.
            const uint64_t at = objects.size();
            objects.push_back(Object{Kind::Array, 0, nullptr, nullptr, {}});
            std::vector<uint64_t> refs;
            refs.reserve(value.arrayPtr()->size());
            for (const auto& item : *value.arrayPtr()) {
                auto ref = add(item, depth + 1);
                if (!ref) return std::nullopt;
                refs.push_back(*ref);
            }
            objects[at].refs = std::move(refs);
            return at;
        }
        case PlistValue::Type::Dictionary: {
            const uint64_t at = objects.size();
            objects.push_back(Object{Kind::Dictionary, 0, nullptr, nullptr, {}});
            const auto& dict = *value.dictionaryPtr();
            // For a dictionary of a = 1 and b = 2 at index 0, visited in that order, the objects
            // are a at 1, 1 at 2, b at 3 and 2 at 4, so the references are 1, 3, 2, 4.
            std::vector<uint64_t> refs(dict.size() * 2);
            size_t i = 0;
            for (const auto& [key, item] : dict) {
                auto keyRef = text(Kind::Key, key);
                auto itemRef = keyRef ? add(item, depth + 1) : std::nullopt;
                if (!itemRef) return std::nullopt;
                refs[i] = *keyRef;
                refs[dict.size() + i] = *itemRef;
                ++i;
            }
            objects[at].refs = std::move(refs);
            return at;
        }
        }
        return std::nullopt;
    }

    std::vector<Object> objects;

private:
    std::optional<uint64_t> text(Kind kind, const std::string& value) {
        // Texts are kept as C strings: one with a NUL, or not UTF-8, would be
        // stored as another text.
        if (value.find('\0') != std::string::npos || !TextUtils::isValidUTF8(value)) return std::nullopt;
        return shared(kind, 0, &value);
    }
    uint64_t shared(Kind kind, uint64_t bits, const std::string* text) {
        const Shared key{kind, bits, text ? std::string_view(*text) : std::string_view()};
        // The next free index is offered with the key; if an equal value is already known, the
        // table keeps its older index and that one is returned.
        auto [at, added] = seen_.emplace(key, objects.size());
        if (added) objects.push_back(Object{kind, bits, text, nullptr, {}});
        return at->second;
    }

    const int maxDepth_;
    std::unordered_map<Shared, uint64_t, SharedHash> seen_;
};

class Output {
public:
    void byte(uint8_t b) { bytes.push_back(b); }
    void bigEndian(uint64_t value, uint8_t size) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void integer(uint64_t value) {
        uint8_t size = neededBytes(value);
        // The marker holds the size as a power of two, so 3 bytes cannot be expressed: 70000
        // becomes 0x12 followed by 00 01 11 70.
        if (size == 3) size = 4;
        byte(static_cast<uint8_t>(0x10 | log2Of(size)));
        bigEndian(value, size);
    }
    // A marker with the count in its low half, or 0xF and the count after it.
    void counted(uint8_t marker, uint64_t count) {
        // A count of 14 fits the marker, giving 0x5E for an ASCII text; 15 gives 0x5F, then the
        // integer 0x10 0x0F.
        byte(static_cast<uint8_t>(marker | (count < 15 ? count : 0xF)));
        if (count >= 15) integer(count);
    }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<uint8_t> bytes;
};

bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// UTF-16 code units of valid UTF-8.
std::vector<uint16_t> utf16Of(const std::string& text) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xF0) {
            code = c & 0x07;
            length = 4;
        } else if (c >= 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else if (c >= 0xC0) {
            code = c & 0x1F;
            length = 2;
        }
        // Continuation bytes are read without a bounds check, which relies on Flattener having
        // refused invalid UTF-8.
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its low ten bits 0xDE00.
            code -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 | (code >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
    }
    return units;
}

void writeObject(Output& out, const Object& object, uint8_t refSize) {
    switch (object.kind) {
    case Kind::Boolean: out.byte(object.bits ? 0x09 : 0x08); return;
    case Kind::Integer: out.integer(object.bits); return;
    case Kind::Real: {
        const double value = std::bit_cast<double>(object.bits);
        const auto narrow = static_cast<float>(value);
        // The short form is used only when nothing is lost: 0.5 takes 4 bytes, 0.1 takes 8. A NaN
        // never equals itself and so takes 8.
        if (static_cast<double>(narrow) == value) {
            out.byte(0x22);
            out.bigEndian(std::bit_cast<uint32_t>(narrow), 4);
        } else {
            out.byte(0x23);
            out.bigEndian(object.bits, 8);
        }
        return;
    }
    case Kind::Date:
        out.byte(0x33);
        out.bigEndian(object.bits, 8);
        return;
    case Kind::Uid: {
        const uint64_t value = object.bits;
        uint8_t size = neededBytes(value);
        if (size == 3) size = 4;
        // Unlike an integer's marker, this one holds the size minus one: 300 is written as 0x81 01
        // 2C.
        out.byte(static_cast<uint8_t>(0x80 | (size - 1)));
        out.bigEndian(value, size);
        return;
    }
    case Kind::String:
    case Kind::Key:
        if (isAscii(*object.text)) {
            out.counted(0x50, object.text->size());
            out.raw(object.text->data(), object.text->size());
        } else {
            const auto units = utf16Of(*object.text);
            // The count is in UTF-16 units, not characters or bytes, so a surrogate pair counts as
            // two.
            out.counted(0x60, units.size());
            for (uint16_t unit : units) out.bigEndian(unit, 2);
        }
        return;
    case Kind::Data:
        out.counted(0x40, object.data->size());
        out.raw(object.data->data(), object.data->size());
        return;
    case Kind::Array:
    case Kind::Dictionary:
        // A dictionary's count is its number of pairs, half of its references.
        out.counted(object.kind == Kind::Array ? 0xA0 : 0xD0,
                    object.kind == Kind::Array ? object.refs.size() : object.refs.size() / 2);
        for (uint64_t ref : object.refs) out.bigEndian(ref, refSize);
        return;
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> BinaryPlistWriter::write(const PlistValue& value, int maxDepth) {
    comparisons = 0;
    Flattener flat(maxDepth);
    if (!flat.add(value, 0)) return std::nullopt;
    const uint64_t count = flat.objects.size();
    // Sized by the count rather than the highest index, so 256 objects already use 2-byte
    // references.
    const uint8_t refSize = neededBytes(count);
    Output out;
    out.raw("bplist00", 8);
    std::vector<uint64_t> offsets;
    offsets.reserve(count);
    for (const auto& object : flat.objects) {
        offsets.push_back(out.bytes.size());
        writeObject(out, object, refSize);
    }
    const uint64_t tableAt = out.bytes.size();
    // The table starts after the last object, so a size that holds its position holds each offset.
    // A size of 3 is allowed here, as it is stored as a plain number.
    const uint8_t offsetSize = neededBytes(tableAt);
    for (uint64_t offset : offsets) out.bigEndian(offset, offsetSize);
    // The trailer is 32 bytes: six zeros, the two sizes, then the object count, the root's index
    // and the table's position in 8 bytes each.
    for (int i = 0; i < 6; ++i) out.byte(0);
    out.byte(offsetSize);
    out.byte(refSize);
    out.bigEndian(count, 8);
    out.bigEndian(0, 8);
    out.bigEndian(tableAt, 8);
    return std::move(out.bytes);
}

uint64_t BinaryPlistWriter::lastComparisons() { return comparisons; }

}  // namespace platform
