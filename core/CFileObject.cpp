/*
 * Implements the archivable record of a file or folder: its keyed encoding, its display texts and
 * icons, and its thumbnail. A thumbnail request stores its completion on the main thread, hands
 * the path to a shared worker pool, and takes the result back through the main run loop, where the
 * record is updated and the completion runs. The record's thumbnail state belongs to the main
 * thread; the worker shares only an atomic cancel flag with it and holds the record weakly. File
 * type decisions rest on the extension alone, not on the file's content.
 */
#include "core/CFileObject.h"

#include "core/CoreHooks.h"
#include "core/CustomDate.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "core/UIImageExtension.h"
#include "platform/services/RunLoop.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/services/WorkerPool.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/DateFormatterCache.h"
#include "platform/services/TextUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>

using platform::TextUtils;

namespace {

// The two levels of the result differ: no value means the file is neither picture nor video and
// the record keeps its thumbnail, while a null image inside a value means making it failed and
// clears the thumbnail.
std::optional<std::shared_ptr<platform::UIImage>> standardThumbnailMaker(const std::string& path) {
    if (CFileObject::fileIsPicture(path))
        return UIImageExtension::imageWithThumbnailAtPathMaxSize(path, CFileObject::kThumbnailMaxPixels);
    if (CFileObject::fileIsVidoe(path))
        return UIImageExtension::imageWithVideoThumbnailAtPathMaxSize(path, CFileObject::kThumbnailMaxPixels);
    return std::nullopt;
}

}  // namespace

void CFileObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    encodeNameAndFolder(coder);
    coder.encodeDate("kModifyTime", modifyTime_);
    coder.encodeValue("kFileSize", fileSize_ ? std::optional<platform::PlistValue>(*fileSize_) : std::nullopt);
    coder.encodeInt64("kFileFlag", static_cast<int64_t>(fileFlag_));
}

// Must read what encodeWithCoder writes, under the same keys.
void CFileObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    decodeNameAndFolder(coder);
    modifyTime_ = coder.decodeDate("kModifyTime");
    // Cleared first, so that a record read into twice does not keep an old size when the key is
    // missing or holds no number.
    fileSize_.reset();
    if (auto size = coder.decodeValue("kFileSize")) {
        // The whole number is preferred because it needs no conversion; otherwise the number is
        // cut towards zero, so 1536.7 is read as 1536.
        if (auto whole = size->integerValue()) {
            fileSize_ = *whole;
        } else if (auto number = size->numberValue()) {
            fileSize_ = static_cast<int64_t>(*number);
        }
    }
    // The fallback flag has neither the folder nor the file bit, so such a record fails both
    // checks and gets its icon by extension.
    auto flag = coder.decodeInt64("kFileFlag");
    fileFlag_ = flag ? static_cast<uint64_t>(*flag) : kFlagNoArchivedFlag;
}

std::optional<std::string> CFileObject::stringFilePathWithName() const {
    if (!stringFilePath()) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(*stringFilePath(), stringFileName().value_or(""));
}

std::optional<std::string> CFileObject::fileStemName() const {
    if (!stringFileName()) return std::nullopt;
    size_t dot = stringFileName()->rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return stringFileName()->substr(0, dot);
}

// Uses pathExtension and not the dot search of fileStemName, so a name without an extension gives
// an empty text here but an absent stem there.
std::optional<std::string> CFileObject::fileExtensionName() const {
    if (!stringFileName()) return std::nullopt;
    return TextUtils::asciiLowercase(platform::TextUtils::pathExtension(*stringFileName()));
}

void CFileObject::setModifyTimeWithString(const std::string& text) {
    // A fixed machine pattern: read with the POSIX locale so user settings
    // such as a 12-hour clock cannot change how it parses.
    modifyTime_ = platform::DateFormatterCache::sharedFormatter("yyyy-MM-dd'T'HH:mm:ss", "en_US_POSIX")->parse(text);
}

std::optional<std::string> CFileObject::stringModifyTime() const {
    if (!modifyTime_) return std::nullopt;
    return CustomDate::stringFromDateDateFormat(*modifyTime_, CustomDate::kRowPattern);
}

// A record without a folder has no full path and equals nothing, not even itself. This is stricter
// than CFileItem, which compares names alone.
bool CFileObject::isEqualTo(const CFileObject& other) const {
    auto mine = stringFilePathWithName();
    auto theirs = other.stringFilePathWithName();
    return mine && theirs && *mine == *theirs;
}

std::optional<std::string> CFileObject::stringFileSize() const {
    return fileSizeStringWithSize(static_cast<float>(fileSize_.value_or(0)));
}

// Only the folder bit is tested; a record with no flags at all is treated as a file. The folder's
// name is a resource key and must match the image's name letter for letter.
std::string CFileObject::determineFileImageName() const {
    if (checkFileFlag(kFlagFolder)) return "floder";
    auto extension = fileExtensionName();
    if (!extension) return "unsupported";
    return fileIconNameWithExtension(*extension);
}

std::shared_ptr<platform::UIImage> CFileObject::determineFileImage() const {
    return platform::UIImage::imageNamed(determineFileImageName());
}

std::shared_ptr<platform::UIImage> CFileObject::fileIconWithExtension(const std::string& extension) {
    return platform::UIImage::imageNamed(fileIconNameWithExtension(extension));
}

void CFileObject::prepareThumbnailWithCompeletion(std::function<void()> completion) {
    // Stored before the check for running work, so a joined request also takes effect. A
    // completion replaced here is never called.
    completeThumbnailBlock_ = std::move(completion);
    if (loadingThumbnail_) {
        // The running work takes the new completion; queued work that was
        // to be skipped is made after all.
        if (thumbnailCancelled_) thumbnailCancelled_->store(false);
        return;
    }
    // Empty when no shared_ptr holds the record. The worker could then not report back, so the
    // request ends at once.
    std::weak_ptr<CFileObject> weak = weak_from_this();
    const auto path = stringFilePathWithName();
    if (weak.expired() || !path) {
        // The completion is moved out and the member emptied before the call, because the
        // completion may itself request a thumbnail and store a new one. The explicit null is
        // needed since a moved-from std::function has no specified state. The same pattern is used
        // at each place that runs it.
        auto done = std::move(completeThumbnailBlock_);
        completeThumbnailBlock_ = nullptr;
        if (done) done();
        return;
    }
    // An installed maker replaces the standard one entirely. It is copied into the job, so
    // changing the hook later affects only later requests.
    auto maker = CoreHooks::installed()->thumbnailMaker;
    if (!maker) maker = standardThumbnailMaker;
    loadingThumbnail_ = true;
    // Each job has its own flag, shared with the record, so the worker can still read it after the
    // record is gone.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    thumbnailCancelled_ = cancelled;
    const bool queued = thumbnailPool().submit([weak, path = *path, maker = std::move(maker), cancelled] {
        // A request that was cancelled before its turn makes nothing; one
        // cancelled while its picture is decoded stops there and has made
        // nothing either.
        bool skipped = cancelled->load();
        std::optional<std::shared_ptr<platform::UIImage>> thumbnail;
        if (!skipped) {
            platform::DecodeBudget::Cancellation cancellation(*cancelled);
            thumbnail = maker(path);
            // A decode stopped by the cancel returns no picture, which would look like a failure
            // and wipe an existing thumbnail. Dropping the result turns it into "leave as it was".
            // A picture finished despite the cancel is kept.
            if (cancellation.stoppedADecode() && !(thumbnail && *thumbnail)) {
                skipped = true;
                thumbnail.reset();
            }
        }
        platform::RunLoop::main().post([weak, thumbnail = std::move(thumbnail), skipped] {
            auto record = weak.lock();
            if (!record) return;
            if (thumbnail) record->thumbnailImg_ = *thumbnail;
            // The loading state is reset before the completion runs. Otherwise a request made from
            // the completion, or the repeated one below, would join a job that has already ended
            // and wait for ever.
            record->loadingThumbnail_ = false;
            record->thumbnailCancelled_.reset();
            auto done = std::move(record->completeThumbnailBlock_);
            record->completeThumbnailBlock_ = nullptr;
            // After a cancel there is normally no completion left, and the skip ends here. One
            // that is present although the work was skipped came with a newer request.
            if (!done) return;
            // Asked for again after the skip was decided: made now.
            if (skipped) record->prepareThumbnailWithCompeletion(std::move(done));
            else done();
        });
    });
    // No job will report back in this case, so the state is undone here and the completion runs
    // before the method returns, without a thumbnail.
    if (!queued) {  // the pool has been shut down
        loadingThumbnail_ = false;
        thumbnailCancelled_.reset();
        auto done = std::move(completeThumbnailBlock_);
        completeThumbnailBlock_ = nullptr;
        if (done) done();
    }
}

// loadingThumbnail_ stays true until the job reports, so that a new request joins it and does not
// start a second job beside it. The flag pointer is tested too, because setLoadingThumbnail can
// mark a record as loading without any job.
void CFileObject::cancelThumbnail() {
    completeThumbnailBlock_ = nullptr;
    if (loadingThumbnail_ && thumbnailCancelled_) thumbnailCancelled_->store(true);
}

CFileObject::ThumbnailPool::ThumbnailPool() : pool(std::make_unique<platform::WorkerPool>("Thumbnails", kThumbnailThreads)) {}

// Defined here because the header only forward-declares WorkerPool, and the unique_ptr needs the
// complete type to destroy it.
CFileObject::ThumbnailPool::~ThumbnailPool() = default;

platform::WorkerPool& CFileObject::thumbnailPool() { return *platform::InstanceOwner::shared<ThumbnailPool>()->pool; }

std::optional<std::string> CFileObject::fileSizeStringWithSize(float size) {
    char buffer[64];
    // Sizes up to 1 never enter the loop below and would end as absent, so they are printed
    // directly.
    if (!(size > 1.0f)) {
        std::snprintf(buffer, sizeof buffer, "%.0f B", static_cast<double>(size));
        return std::string(buffer);
    }
    const float step = 1.0f / 1024.0f;
    float value = size;
    int divisions = 0;
    // Runs one division past the unit to show, which the multiplication by 1024 undoes. 5368709120
    // becomes 5242880, 5120, 5 and then about 0.0049: four divisions, shown as "5.0 G". 1000 needs
    // one and stays "1000 B". A fifth division means the size is above 1024^4.
    while (value > 1.0f) {
        value *= step;
        ++divisions;
    }
    const double shown = static_cast<double>(value * 1024.0f);
    switch (divisions) {
        case 1: std::snprintf(buffer, sizeof buffer, "%.0f B", shown); break;
        case 2: std::snprintf(buffer, sizeof buffer, "%.1f K", shown); break;
        case 3: std::snprintf(buffer, sizeof buffer, "%.1f M", shown); break;
        case 4: std::snprintf(buffer, sizeof buffer, "%.1f G", shown); break;
        default: return std::nullopt;
    }
    return std::string(buffer);
}

// The lists share no extension, so their order does not matter. Where the extension itself is
// returned, that type has its own icon name. The resources are not consulted, so unlike in
// CFileItem a new image has no effect until its extension is listed here.
std::string CFileObject::fileIconNameWithExtension(const std::string& extension) {
    const std::string ext = TextUtils::asciiLowercase(extension);
    if (TextUtils::isOneOf(ext, {"png", "jpg", "bmp", "jpeg", "gif", "tiff", "tif", "heic"})) return "pic";
    if (TextUtils::isOneOf(ext, {"m", "h", "c", "csv", "java", "mm", "js", "cpp", "mp3"})) return ext;
    if (TextUtils::isOneOf(ext, {"wav", "m4a"})) return "music";
    if (TextUtils::isOneOf(ext, {"mov", "3gp"})) return ext;
    if (ext == "m3p") return "video";
    if (TextUtils::isOneOf(ext, {"mp4", "m4v", "avi", "rm"})) return ext;
    if (ext == "qt") return "video";
    if (ext == "pdf") return "pdf";
    if (TextUtils::isOneOf(ext, {"doc", "docx"})) return "doc";
    if (TextUtils::isOneOf(ext, {"pptx", "ppt"})) return "ppt";
    if (TextUtils::isOneOf(ext, {"xlsx", "xls"})) return "xls";
    if (ext == "key") return "keynote";
    if (ext == "numbers") return "numbers";
    if (ext == "pages") return "pages";
    if (TextUtils::isOneOf(ext, {"html", "htm"})) return "html";
    if (ext == "txt") return "txt";
    if (ext == "zip") return "zip";
    return "unsupported";
}

// Decides which files standardThumbnailMaker treats as videos. The list is separate from the icon
// names, so an extension added here gains a thumbnail but keeps its icon.
bool CFileObject::fileIsVidoe(const std::string& pathOrName) {
    return TextUtils::isOneOf(TextUtils::asciiLowercase(platform::TextUtils::pathExtension(pathOrName)),
                   {"mov", "3gp", "m3p", "mp4", "m4v", "avi", "rm"});
}

// Tested before fileIsVidoe when a thumbnail is made, so an extension put in both lists would be
// handled as a picture.
bool CFileObject::fileIsPicture(const std::string& pathOrName) {
    return TextUtils::isOneOf(TextUtils::asciiLowercase(platform::TextUtils::pathExtension(pathOrName)),
                   {"png", "jpg", "bmp", "jpeg", "gif", "tiff", "heic", "webp"});
}
