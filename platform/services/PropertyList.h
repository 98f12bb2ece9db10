#pragma once
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Reading and writing property lists (binary and XML) of PlistValue.
// Reading is bounded: input larger than kMaxInputBytes, nested deeper than
// kMaxDepth or expanding (through shared references) to more than
// kMaxExpandedNodes values is refused, as is any damaged input.
class PropertyList {
public:
    enum class Format { Binary, XML };

    static constexpr size_t kMaxInputBytes = 64u * 1024u * 1024u;
    static constexpr int kMaxDepth = 256;
    static constexpr uint64_t kMaxExpandedNodes = 1u << 20;

    // Binary or XML, told apart by the binary header.
    static std::optional<PlistValue> fromData(const std::vector<uint8_t>& bytes);
    static std::optional<PlistValue> fromData(const char* bytes, size_t length);
    static std::optional<std::vector<uint8_t>> toBinary(const PlistValue& value);
    static std::optional<std::string> toXML(const PlistValue& value);

    static std::optional<PlistValue> readFile(const std::string& path);
    // Writes atomically: a temporary file in the same folder, then a rename.
    static bool writeFile(const PlistValue& value, const std::string& path, Format format = Format::Binary);

    // Whole-file helpers used by the archive and defaults code.
    static std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxBytes = kMaxInputBytes);
    static bool writeFileAtomically(const std::string& path, const void* bytes, size_t length);
};

}  // namespace platform
