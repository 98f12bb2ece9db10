/*
 * Converts property lists between bytes, the library's node tree and PlistValue. Reading checks
 * size and nesting before the library parses, then fromNode copies the tree into values that own
 * their contents, and the tree is freed. XML output goes the other way through toNode, while
 * binary output goes straight to BinaryPlistWriter without building a tree here. Both recursions
 * are all or nothing: one item that cannot be converted fails the whole document, so no partial
 * result comes out.
 */
#include "platform/services/PropertyList.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/BinaryPlistCheck.h"
#include "platform/services/BinaryPlistWriter.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Lets a unique_ptr own a node tree, so that an early return frees the root together with its
// children.
struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Nesting of <array> and <dict> elements in an XML property list, counted
// without parsing, so that the parser never recurses deeper than we allow.
bool xmlNestingWithin(const char* text, size_t length, int maxDepth) {
    // Counts the elements open at this point; a closing tag takes back what its opening tag added,
    // so siblings do not add up. With maxDepth 256, 257 nested arrays pass (257 - 1 = 256) and a
    // 258th is refused.
    int depth = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '<') continue;
        const char* p = text + i + 1;
        size_t left = length - i - 1;
        bool closing = left > 0 && *p == '/';
        if (closing) {
            ++p;
            --left;
        }
        size_t nameLength = 0;
        if (left >= 5 && std::memcmp(p, "array", 5) == 0) nameLength = 5;
        else if (left >= 4 && std::memcmp(p, "dict", 4) == 0) nameLength = 4;
        // A name that ends exactly at the end of the input has no character after it to read, so
        // it is left uncounted.
        if (nameLength == 0 || left == nameLength) continue;
        char after = p[nameLength];
        // The name must end here, so that a longer name such as <dictionary> is not counted as
        // <dict>.
        if (after != '>' && after != '/' && after != ' ' && after != '\t' && after != '\n' && after != '\r') continue;
        if (closing) {
            --depth;
            continue;
        }
        // An opening tag may hold attributes, so its end is searched for; a tag that never ends
        // refuses the input.
        const void* close = std::memchr(p, '>', left);
        if (!close) return false;
        // Reading one byte back stays inside the tag: p stands at the name, so the byte before '>'
        // is at the earliest the name's last letter.
        if (static_cast<const char*>(close)[-1] == '/') continue;  // <array/>
        // The outermost element lies at depth 0, as the root of the binary form.
        if (++depth - 1 > maxDepth) return false;
    }
    return true;
}

// Texts and keys are stored as UTF-8: the library keeps C strings (a NUL
// would cut the text short) and its binary writer cuts a text at the first
// byte that is not UTF-8, so either would store another text than asked.
bool storableText(const std::string& text) {
    return text.find('\0') == std::string::npos && TextUtils::isValidUTF8(text);
}

// Copies one node and everything below it; the tree stays with the caller. A null node, a depth
// past the limit, a type without a case below or a text that is not UTF-8 gives nullopt, which the
// enclosing containers pass up.
std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (!node || depth > PropertyList::kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The 64 bits are taken as signed, so 2^64 - 1 comes back as -1, mirroring the cast in
        // toNode.
        return PlistValue(static_cast<int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        std::string text = s ? std::string(s, length) : std::string();
        if (!TextUtils::isValidUTF8(text)) return std::nullopt;
        return PlistValue(std::move(text));
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        // The library hands out a copy of the key that the caller must free; text already holds
        // its own.
        std::free(s);
        if (!TextUtils::isValidUTF8(text)) return std::nullopt;
        return PlistValue(std::move(text));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The two parts add up again: sec -1 and usec 750000 give -0.25, the reverse of the split
        // in toNode.
        return PlistValue(Date::fromReferenceInterval(sec + usec / 1e6));
    }
    case PLIST_DATA: {
        char* d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        // With a null d both ends of the range are null and the data is empty, whatever len says.
        PlistValue::Data data(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + (d ? len : 0));
        std::free(d);
        return PlistValue(std::move(data));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return PlistValue(PlistUid{v});
    }
    case PLIST_ARRAY: {
        PlistValue::Array array;
        array.reserve(plist_array_get_size(node));
        // By iteration: the library finds an item by index by walking the
        // list from its start, which would make a long array quadratic.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        if (!it) return std::nullopt;
        bool ok = true;
        for (;;) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            // A null child marks the end of the array.
            if (!child) break;
            auto item = fromNode(child, depth + 1);
            if (!item) {
                // A failure leaves the loop instead of returning, so that the iterator is freed on
                // both paths.
                ok = false;
                break;
            }
            array.push_back(std::move(*item));
        }
        std::free(it);
        if (!ok) return std::nullopt;
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistValue::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it) return std::nullopt;
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            std::string name = key;
            // The key is a copy that belongs to this loop, unlike the value, which stays part of
            // the tree and must not be freed here.
            std::free(key);
            auto item = TextUtils::isValidUTF8(name) ? fromNode(value, depth + 1) : std::nullopt;
            if (!item) {
                ok = false;
                break;
            }
            dict.emplace(std::move(name), std::move(*item));
        }
        std::free(it);
        if (!ok) return std::nullopt;
        return PlistValue(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

// Builds a new node tree that the caller owns and must free, or returns null. Depth is counted as
// in fromNode, so nesting accepted here is also accepted on reading.
plist_t toNode(const PlistValue& value, int depth) {
    if (depth > PropertyList::kMaxDepth) return nullptr;
    switch (value.type()) {
    case PlistValue::Type::String:
        if (!storableText(*value.stringPtr())) return nullptr;
        return plist_new_string(value.stringPtr()->c_str());
    case PlistValue::Type::Integer: return plist_new_uint(static_cast<uint64_t>(*value.integerValue()));
    case PlistValue::Type::Boolean: return plist_new_bool(*value.boolValue() ? 1 : 0);
    case PlistValue::Type::Real: return plist_new_real(*value.realValue());
    case PlistValue::Type::Date: {
        // The library keeps dates as 32-bit seconds since 2001 plus microseconds.
        double t = value.dateValue()->timeIntervalSinceReferenceDate();
        double sec = std::floor(t);
        // The range test comes before the casts to int32_t, because converting a double outside
        // that range is undefined.
        if (!std::isfinite(t) || sec < INT32_MIN || sec > INT32_MAX) return nullptr;
        // Flooring keeps usec from being negative: -0.25 splits into sec -1 and usec 750000.
        // Rounding can reach a full second: 1.9999997 gives 1 and 1000000, which is then carried
        // to 2 and 0.
        int32_t usec = static_cast<int32_t>(std::lround((t - sec) * 1e6));
        if (usec >= 1000000) {
            // At the last 32-bit second there is no room for the carry, so the date is refused.
            if (sec >= INT32_MAX) return nullptr;
            sec += 1;
            usec = 0;
        }
        return plist_new_date(static_cast<int32_t>(sec), usec);
    }
    case PlistValue::Type::Data: {
        const auto* data = value.dataPtr();
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    }
    case PlistValue::Type::Uid: return plist_new_uid(value.uidValue()->value);
    case PlistValue::Type::Array: {
        // Owns the half-built array, so that returning null for a bad item frees the items already
        // appended.
        PlistPtr array(plist_new_array());
        for (const auto& item : *value.arrayPtr()) {
            plist_t child = toNode(item, depth + 1);
            if (!child) return nullptr;
            // Appending hands the child over to the array; it must not be freed separately after
            // this.
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    case PlistValue::Type::Dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, item] : *value.dictionaryPtr()) {
            // A key is passed on as a C string too, so it obeys the same rule as a text.
            if (!storableText(key)) return nullptr;
            plist_t child = toNode(item, depth + 1);
            if (!child) return nullptr;
            plist_dict_set_item(dict.get(), key.c_str(), child);
        }
        return dict.release();
    }
    }
    return nullptr;
}

}  // namespace

std::optional<PlistValue> PropertyList::fromData(const std::vector<uint8_t>& bytes) {
    return fromData(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<PlistValue> PropertyList::fromData(const char* bytes, size_t length) {
    // The upper limit also guarantees that the casts of length to uint32_t below lose nothing.
    if (!bytes || length == 0 || length > kMaxInputBytes) return std::nullopt;
    plist_t root = nullptr;
    if (length >= 8 && std::memcmp(bytes, "bplist", 6) == 0) {
        // This has to come before plist_from_bin, which is reached only when the check accepts the
        // bytes under both limits.
        if (!BinaryPlistCheck::isSafe(reinterpret_cast<const uint8_t*>(bytes), length, kMaxDepth, kMaxExpandedNodes))
            return std::nullopt;
        plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
    } else {
        // The parser keeps texts as C strings and stops the process on one
        // holding a NUL byte: no well-formed XML holds one anyway.
        if (std::memchr(bytes, 0, length) || !xmlNestingWithin(bytes, length, kMaxDepth)) return std::nullopt;
        plist_from_xml(bytes, static_cast<uint32_t>(length), &root);
    }
    // Takes the tree at once, so that it is freed on return, after fromNode has copied everything
    // out of it.
    PlistPtr owner(root);
    if (!root) return std::nullopt;
    return fromNode(root, 0);
}

std::optional<std::vector<uint8_t>> PropertyList::toBinary(const PlistValue& value) {
    return BinaryPlistWriter::write(value, kMaxDepth);
}

std::optional<std::vector<uint8_t>> PropertyList::toBinaryByLibrary(const PlistValue& value) {
    PlistPtr root(toNode(value, 0));
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    if (!out) return std::nullopt;
    // The bytes are copied because the library's buffer has to go back through plist_to_bin_free
    // and cannot be adopted by the vector.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return bytes;
}

std::optional<std::string> PropertyList::toXML(const PlistValue& value) {
    PlistPtr root(toNode(value, 0));
    if (!root) return std::nullopt;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &out, &length);
    if (!out) return std::nullopt;
    std::string text(out, length);
    plist_to_xml_free(out);
    return text;
}

std::optional<PlistValue> PropertyList::readFile(const std::string& path) {
    // The application's own files (settings) are reached from the root.
    auto bytes = ContainerRoot::readFile(path, kMaxInputBytes);
    if (!bytes) return std::nullopt;
    return fromData(*bytes);
}

bool PropertyList::writeFile(const PlistValue& value, const std::string& path, Format format) {
    if (format == Format::Binary) {
        auto bytes = toBinary(value);
        // When the conversion fails, the && stops before the write, so an existing file keeps its
        // contents.
        return bytes && ContainerRoot::writeAtomically(path, *bytes);
    }
    auto text = toXML(value);
    return text && ContainerRoot::writeAtomically(path, std::vector<uint8_t>(text->begin(), text->end()));
}

}  // namespace platform
