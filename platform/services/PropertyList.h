#pragma once
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Reading and writing property lists (binary and XML) of PlistValue.
// Reading is bounded: input larger than kMaxInputBytes, holding a value more
// than kMaxDepth levels below the root (the writers refuse the same nesting)
// or expanding (through shared references) to more than
// kMaxExpandedNodes values is refused, as is any damaged input. Texts and keys
// are UTF-8 without NUL characters both ways: a value holding another text is
// neither written nor read, and so is an archive reference (UID) above 32
// bits, which the library would cut to another.
class PropertyList {
public:
    enum class Format { Binary, XML };

    static constexpr size_t kMaxInputBytes = 64u * 1024u * 1024u;
    static constexpr int kMaxDepth = 256;
    static constexpr uint64_t kMaxExpandedNodes = 1u << 20;

    // Binary or XML, told apart by the binary header.
    static std::optional<PlistValue> fromData(const std::vector<uint8_t>& bytes);
    static std::optional<PlistValue> fromData(const char* bytes, size_t length);
    // Written by our own writer (BinaryPlistWriter), in the bytes the
    // library writes; toBinaryByLibrary is the library's writer itself,
    // whose time grows with the square of the count of objects, kept to
    // check the two against each other.
    static std::optional<std::vector<uint8_t>> toBinary(const PlistValue& value);
    static std::optional<std::vector<uint8_t>> toBinaryByLibrary(const PlistValue& value);
    static std::optional<std::string> toXML(const PlistValue& value);

    static std::optional<PlistValue> readFile(const std::string& path);
    // Replaces the file at once (FileManager's atomic write).
    static bool writeFile(const PlistValue& value, const std::string& path, Format format = Format::Binary);
};

}  // namespace platform
