#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/PHAsset.h"
#include "platform/services/Date.h"

// Reads what the photo library knows of one of its files: a picture whose
// header the image source reads, or a video the media opening opens; its
// size, duration and creation date. The file is outside input: anything that
// does not read as either makes no asset.
class PhotoAssetReader {
public:
    // The asset of a regular file, or null.
    static std::shared_ptr<PHAsset> readAsset(const std::string& path, const std::string& localIdentifier);

    // The EXIF DateTimeOriginal of a JPEG (its APP1 block) or a HEIC (its
    // Exif block), read as UTC; absent when there is none or it is no date.
    static std::optional<platform::Date> exifDateTimeOriginal(const std::string& path);
    // "YYYY:MM:DD HH:MM:SS" as UTC; absent for anything else.
    static std::optional<platform::Date> parseExifDate(std::string_view text);
    // An ISO 8601 time as videos carry it ("2021-03-04T05:06:07.000000Z",
    // also without fraction or zone, read as UTC); absent for anything else.
    static std::optional<platform::Date> parseIsoDate(std::string_view text);
};
