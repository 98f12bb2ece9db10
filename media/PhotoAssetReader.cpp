/*
 * Turns files into assets with their media type, upright size and creation date, and gives null
 * for those it cannot read. readAssets() spreads the files over a few workers that call
 * readAsset(), which takes the video or the picture way by file name. The date comes from the
 * file's own data where it can be parsed, and from the modification time otherwise. Pictures are
 * tried from their first bytes before the whole file is opened.
 */
#include "media/PhotoAssetReader.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libheif/heif.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/CFileObject.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/HeifDecoder.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/LibavLibrary.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {

using ExifDataRef = OwnedHandle<ExifData, exif_data_unref>;
using ExifLoaderRef = OwnedHandle<ExifLoader, exif_loader_unref>;
using AssetHeifContext = OwnedHandle<heif_context, heif_context_free>;
using AssetHeifHandle = OwnedHandle<heif_image_handle, heif_image_handle_release>;

// Larger Exif blocks than this are not read.
constexpr size_t kMaxExifBytes = 1024 * 1024;
// The bytes read first: a picture's headers (a JPEG's EXIF block included)
// lie there in nearly every file.
constexpr size_t kHeadBytes = 64 * 1024;
// Workers reading a library's files side by side.
constexpr size_t kReaders = 4;

// Accepts null, so callers can pass on whatever libexif returned. Only the first 19 characters are
// used, as in "2023:05:01 12:00:00", which leaves off a closing zero byte.
std::optional<Date> dateOfExif(ExifData* exif) {
    if (!exif) return std::nullopt;
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size < 19) return std::nullopt;
    return PhotoAssetReader::parseExifDate(
        std::string_view(reinterpret_cast<const char*>(entry->data), std::min<size_t>(entry->size, 19)));
}

// A JPEG's EXIF date from its first bytes (the library walks the markers to
// the APP1 block).
std::optional<Date> jpegExifDateOfBytes(const std::vector<uint8_t>& bytes) {
    ExifDataRef exif(exif_data_new_from_data(bytes.data(), static_cast<unsigned>(bytes.size())));
    return dateOfExif(exif.get());
}

std::optional<Date> jpegExifDate(const std::string& path) {
    ExifLoaderRef loader(exif_loader_new());
    if (!loader) return std::nullopt;
    exif_loader_write_file(loader.get(), path.c_str());
    ExifDataRef exif(exif_loader_get_data(loader.get()));
    return dateOfExif(exif.get());
}

// The date of the Exif block of a HEIC's primary picture.
std::optional<Date> heifExifDateOfContext(heif_context* context) {
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context, &primary).code != heif_error_Ok) return std::nullopt;
    AssetHeifHandle handle(primary);
    heif_item_id id = 0;
    // Room for one ID: a picture with several Exif blocks is dated by the first one listed.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1) return std::nullopt;
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    // The size comes from the file, so it is bounded before memory is set aside; fewer than 4
    // bytes cannot hold the leading offset.
    if (size < 4 || size > kMaxExifBytes) return std::nullopt;
    std::vector<uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) return std::nullopt;
    return PhotoAssetReader::dateOfHeifExifBlock(block);
}

std::optional<Date> heifExifDate(const std::string& path) {
    AssetHeifContext context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    return heifExifDateOfContext(context.get());
}

// Tests only the box type at bytes 4 to 7, not the brand, so other files of this container family
// pass too and are left to libheif to accept or refuse.
bool isHeifHead(const std::vector<uint8_t>& b) { return b.size() >= 12 && std::memcmp(b.data() + 4, "ftyp", 4) == 0; }
bool isJpegHead(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8; }

// Takes plain digits only, no sign or blank, and leaves out untouched on failure. A text cut short
// is refused before anything is read.
bool readNumber(std::string_view text, size_t at, size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

// Takes the fields as UTC, whatever zone the device is in. Second 60 is let through for leap
// seconds: timegm() carries it over, so 23:59:60 becomes 00:00:00 of the next day.
std::optional<Date> utcDate(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return Date(static_cast<double>(timegm(&tm)));
}

// A video the media probe admits, with a video stream: its upright size,
// its duration and its "creation_time", from the probe's answer (kept for
// the file as it is on disk, so a second reading asks nothing).
bool readVideo(const std::string& path, PHAsset::Properties& properties) {
    const MediaProbeAnswer answer = MediaFileOpener::probe(path);
    // The sides are exchanged below when the rounded number of quarter turns is odd: 90 and -90
    // give 1 and -1, so 1920 by 1080 becomes 1080 by 1920, while 180 gives 2 and changes nothing.
    int width = answer.videoWidth, height = answer.videoHeight;
    if (!answer.opened || width <= 0 || height <= 0) return false;
    // A quarter turn either way shows the frame on its side.
    if (answer.videoRotation && (std::lround(*answer.videoRotation / 90.0) % 2) != 0) std::swap(width, height);
    properties.mediaType = PHAsset::PHAssetMediaTypeVideo;
    properties.pixelWidth = width;
    properties.pixelHeight = height;
    if (answer.durationMicroseconds > 0) properties.duration = static_cast<double>(answer.durationMicroseconds) / 1e6;
    // A missing or unreadable time leaves the date that readAsset() set from the file.
    if (!answer.creationTime.empty()) {
        if (auto date = PhotoAssetReader::parseIsoDate(answer.creationTime)) properties.creationDate = *date;
    }
    return true;
}

}  // namespace

std::optional<Date> PhotoAssetReader::parseExifDate(std::string_view text) {
    int y, mo, d, h, mi, s;
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    if (!readNumber(text, 0, 4, y) || !readNumber(text, 5, 2, mo) || !readNumber(text, 8, 2, d) ||
        !readNumber(text, 11, 2, h) || !readNumber(text, 14, 2, mi) || !readNumber(text, 17, 2, s))
        return std::nullopt;
    return utcDate(y, mo, d, h, mi, s);
}

// Brings a time with an offset to UTC. "2023-05-01T12:00:00.25+02:00" gives 12:00:00, a fraction
// of 0.25 and an offset of 7200 seconds, and so 10:00:00.25. Without a sign after the seconds, as
// with Z or nothing, the offset is 0.
std::optional<Date> PhotoAssetReader::parseIsoDate(std::string_view text) {
    int y, mo, d, h, mi, s;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!readNumber(text, 0, 4, y) || !readNumber(text, 5, 2, mo) || !readNumber(text, 8, 2, d) ||
        !readNumber(text, 11, 2, h) || !readNumber(text, 14, 2, mi) || !readNumber(text, 17, 2, s))
        return std::nullopt;
    auto date = utcDate(y, mo, d, h, mi, s);
    if (!date) return std::nullopt;
    size_t at = 19;
    double fraction = 0.0, scale = 0.1;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) fraction += (text[at] - '0') * scale;
    }
    double offset = 0.0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int oh = 0, om = 0;
        // The colon is optional: in "+02:00" the minutes start 4 places after the sign, in "+0200"
        // 3. An offset of hours alone gives no date.
        const size_t minutesAt = (at + 3 < text.size() && text[at + 3] == ':') ? at + 4 : at + 3;
        if (!readNumber(text, at + 1, 2, oh) || !readNumber(text, minutesAt, 2, om)) return std::nullopt;
        offset = (text[at] == '+' ? 1 : -1) * (oh * 3600.0 + om * 60.0);
    }
    return Date(date->timeIntervalSince1970() + fraction - offset);
}

std::optional<Date> PhotoAssetReader::exifDateTimeOriginal(const std::string& path) {
    auto head = FileManager::readFileHead(path, 12);
    if (!head || head->size() < 12) return std::nullopt;
    if (isJpegHead(*head)) return jpegExifDate(path);
    if (isHeifHead(*head)) return heifExifDate(path);
    return std::nullopt;
}

std::optional<Date> PhotoAssetReader::exifDateTimeOriginalOfBytes(const std::vector<uint8_t>& bytes) {
    if (isJpegHead(bytes)) return jpegExifDateOfBytes(bytes);
    if (!isHeifHead(bytes)) return std::nullopt;
    HeifDecoder::initLibrary();
    AssetHeifContext context(heif_context_alloc());
    // The context reads straight from bytes, which must stay unchanged until it is freed; being
    // local, it is freed before this returns.
    if (!context || heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
                        heif_error_Ok)
        return std::nullopt;
    return heifExifDateOfContext(context.get());
}

// A HEIC's Exif block starts with the offset of its TIFF header.
std::optional<Date> PhotoAssetReader::dateOfHeifExifBlock(const std::vector<uint8_t>& block) {
    const size_t size = block.size();
    if (size < 4 || size > kMaxExifBytes) return std::nullopt;
    // Big-endian, and counted from the byte after these four: 00 00 00 06 means 6, so the TIFF
    // header starts at block[10]. The check below cannot wrap around, since size is at least 4.
    const uint32_t offset = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
    if (offset > size - 4) return std::nullopt;
    // libexif expects this marker in front of the TIFF header, so it is added whether or not the
    // skipped bytes held one.
    static const uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<uint8_t> data(kHeader, kHeader + sizeof kHeader);
    data.insert(data.end(), block.begin() + 4 + offset, block.end());
    ExifDataRef exif(exif_data_new_from_data(data.data(), static_cast<unsigned>(data.size())));
    return dateOfExif(exif.get());
}

std::shared_ptr<PHAsset> PhotoAssetReader::readAsset(const std::string& path, const std::string& localIdentifier) {
    auto attributes = FileManager::attributesOfItem(path);
    if (!attributes || attributes->type != FileType::regular) return nullptr;
    PHAsset::Properties properties;
    properties.localIdentifier = localIdentifier;
    properties.path = path;
    // A video keeps the file's time unless it carries its own.
    properties.creationDate = attributes->modificationDate;
    // A file with a video's name that the probe does not admit is dropped, not tried as a picture.
    if (CFileObject::fileIsVidoe(path)) {
        if (!readVideo(path, properties)) return nullptr;
        return std::make_shared<PHAsset>(std::move(properties));
    }
    auto head = FileManager::readFileHead(path, kHeadBytes);
    if (!head || head->empty()) return nullptr;
    // Fewer bytes than asked for means the head is the entire file. A file of exactly 65536 bytes
    // counts as not whole, which costs at most further reading.
    const bool whole = head->size() < kHeadBytes;
    auto source = ImageSource::createWithData(*head);
    // Headers beyond the head (a TIFF's directory at its end): the whole file.
    if (!source && !whole) source = ImageSource::createWithPath(path);
    const auto info = source ? source->propertiesAtIndex(0) : std::nullopt;
    if (!info) return nullptr;
    properties.mediaType = PHAsset::PHAssetMediaTypeImage;
    const bool sideways = orientationIsSideways(info->orientation);
    properties.pixelWidth = sideways ? info->pixelHeight : info->pixelWidth;
    properties.pixelHeight = sideways ? info->pixelWidth : info->pixelHeight;
    std::optional<Date> date;
    const bool jpeg = isJpegHead(*head);
    if (jpeg) date = jpegExifDateOfBytes(*head);
    // A JPEG held in full has already given its answer, so it is not read again. A longer JPEG
    // with no date in its head goes through the file, as do the other formats; those that are
    // neither JPEG nor HEIC by their first bytes end there without a date.
    if (!date && !(jpeg && whole)) date = exifDateTimeOriginal(path);
    properties.creationDate = date.value_or(attributes->modificationDate);
    return std::make_shared<PHAsset>(std::move(properties));
}

std::vector<std::shared_ptr<PHAsset>> PhotoAssetReader::readAssets(const FileList& files) {
    // Sized before the workers start: each index is handed out once, so they write to different
    // slots without a lock, and the results keep the order of files that PHPhotoLibrary::install()
    // relies on.
    std::vector<std::shared_ptr<PHAsset>> assets(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) assets[i] = readAsset(files[i].first, files[i].second);
    };
    std::vector<std::shared_ptr<WorkerThread>> workers;
    // One worker for up to 7 files and one more for each further 8, at most 4: 20 files give 20 /
    // 8 + 1 = 3.
    for (size_t n = 0; n < std::min(kReaders, files.size() / 8 + 1); ++n) {
        auto worker = WorkerThread::create("Photo library", work);
        if (worker->start()) workers.push_back(std::move(worker));
    }
    // Without a worker the files are read here; else the caller waits.
    if (workers.empty()) work();
    // The workers use this method's locals by reference, so it must not return before they have
    // ended.
    for (auto& worker : workers) worker->join();
    return assets;
}
