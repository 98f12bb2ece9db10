#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/Error.h"

// The stored bytes of a photo-library asset (its file), read piece by
// piece.
class ALAssetRepresentation {
public:
    static constexpr const char* kErrorDomain = "ALAssetsLibraryErrorDomain";
    static constexpr int64_t kErrorDataUnavailable = -3110;

    explicit ALAssetRepresentation(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The size in bytes; -1 when the file cannot be read.
    int64_t size() const;
    // Copies up to `length` bytes from `offset` into the buffer and answers
    // how many; 0 past the end, or with `error` set when the file cannot be
    // read.
    size_t getBytesFromOffsetLengthError(uint8_t* buffer, int64_t offset, size_t length,
                                         std::optional<platform::Error>* error) const;

private:
    std::string path_;
};
