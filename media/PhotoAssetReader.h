#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/PHAsset.h"
#include "platform/services/Date.h"

// Reads what the photo library knows of one of its files: a picture whose
// header the image source reads, or a video the media opening opens; its
// size, duration and creation date. The file is outside input: anything that
// does not read as either makes no asset.
class PhotoAssetReader {
public:
    // The asset of a regular file, or null. A picture's size, orientation
    // and date come from the head of its file; the whole file is read only
    // when its headers lie beyond that.
    static std::shared_ptr<PHAsset> readAsset(const std::string& path, const std::string& localIdentifier);
    // The assets of many files (path, local identifier), read side by side
    // on a few workers while the caller waits: in the files' order, null for
    // a file that makes none.
    using FileList = std::vector<std::pair<std::string, std::string>>;
    static std::vector<std::shared_ptr<PHAsset>> readAssets(const FileList& files);

    // The EXIF DateTimeOriginal of a JPEG (its APP1 block) or a HEIC (its
    // Exif block), read as UTC; absent when there is none or it is no date.
    static std::optional<platform::Date> exifDateTimeOriginal(const std::string& path);
    // The same from a file's bytes in memory.
    static std::optional<platform::Date> exifDateTimeOriginalOfBytes(const std::vector<uint8_t>& bytes);
    // The date of a HEIC's Exif block: the offset of its TIFF header (four
    // bytes, big-endian), then the EXIF data.
    static std::optional<platform::Date> dateOfHeifExifBlock(const std::vector<uint8_t>& block);
    // "YYYY:MM:DD HH:MM:SS" as UTC; absent for anything else.
    static std::optional<platform::Date> parseExifDate(std::string_view text);
    // An ISO 8601 time as videos carry it ("2021-03-04T05:06:07.000000Z",
    // also without fraction or zone, read as UTC); absent for anything else.
    static std::optional<platform::Date> parseIsoDate(std::string_view text);
};
