#include "core/HistoryData.h"

#include <cstdlib>

namespace {
// The leading decimal number of a text, as the store's readers take it.
long long leadingNumber(const std::optional<std::string>& text) {
    if (!text) return 0;
    return std::strtoll(text->c_str(), nullptr, 10);
}
}  // namespace

int64_t HistoryData::loadFileSize() const { return leadingNumber(fileSize); }

int HistoryData::loadFileType() const { return static_cast<int>(leadingNumber(fileType)); }
