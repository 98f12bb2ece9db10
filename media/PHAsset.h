#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/Date.h"

// One picture or video of the device's photo library: a regular file of the
// library folder. Its id is its path below that folder, so it stays the same
// from one scan to the next.
class PHAsset {
public:
    static constexpr int64_t PHAssetMediaTypeUnknown = 0;
    static constexpr int64_t PHAssetMediaTypeImage = 1;
    static constexpr int64_t PHAssetMediaTypeVideo = 2;

    struct Properties {
        std::string localIdentifier;
        std::string path;
        int64_t mediaType = PHAssetMediaTypeUnknown;
        platform::Date creationDate;
        double duration = 0.0;  // seconds; 0 for a picture
        int pixelWidth = 0;     // upright
        int pixelHeight = 0;
    };

    explicit PHAsset(Properties properties) : properties_(std::move(properties)) {}

    const std::string& localIdentifier() const { return properties_.localIdentifier; }
    // The file of the asset.
    const std::string& path() const { return properties_.path; }
    int64_t mediaType() const { return properties_.mediaType; }
    platform::Date creationDate() const { return properties_.creationDate; }
    double duration() const { return properties_.duration; }
    int pixelWidth() const { return properties_.pixelWidth; }
    int pixelHeight() const { return properties_.pixelHeight; }

    // The asset's value for a key; "filename" is the name of its file.
    std::optional<std::string> valueForKey(const std::string& key) const;

private:
    Properties properties_;
};
