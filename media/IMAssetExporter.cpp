/*
 * Carries a song, video or picture out of the media library into a file and tells the delegate how
 * it ended. exportAssetAsSourceFormat picks the route by the kind of item; targetUsable then
 * settles resultUrl_, which the later export steps dereference without asking again, so it has to
 * come first. Songs and videos end in a session's completion handler, an mp3 song passing through
 * extractQuicktimeMovie on the way, while pictures end in writePicture. The handlers hold a
 * shared_ptr to the exporter, so an exporter must itself be owned by one. The session is guarded
 * by sessionMutex_, and the last source kind is shared across exporters.
 */
#include "media/IMAssetExporter.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/LockedField.h"
#include "platform/services/OwnedSetting.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>

#include "core/CStorageSpaceManager.h"
#include "core/NSStringExtension.h"
#include "core/Utils.h"
#include "media/ALAssetRepresentation.h"
#include "media/CAlbumAssetItem.h"
#include "media/MPMediaItem.h"
#include "media/PHImageManager.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/TextUtils.h"
#include "platform/services/Timer.h"
#include "transfer/ExportPool.h"

using platform::AVAssetExportSessionStatus;

namespace {

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string upperCasedFormat(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Reads exactly n bytes; false at the end of the file or on an error before.
bool readFully(int fd, uint8_t* into, size_t n) {
    // One read may give fewer bytes than asked, so the loop goes on from what has arrived; an
    // interrupted call is repeated and does not count as an error.
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, into + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// Writes all n bytes, going on after a partial or interrupted write. On false, some of the bytes
// may already be in the file, so the caller has to remove it.
bool writeFully(int fd, const uint8_t* from, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::write(fd, from + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += size_t(put);
    }
    return true;
}

// The path of a URL with a scheme ("scheme://host/path?query"): from the
// first "/" after the host to the query or fragment.
std::string urlPath(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t start = url.find('/', scheme + 3);
    if (start == std::string::npos) return {};
    const size_t end = url.find_first_of("?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first byte weighs most: the bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258. n must be at most 8, or
// the leading bytes are shifted out.
uint64_t bigEndian(const uint8_t* bytes, size_t n) {
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::shared_ptr<platform::AVAssetExportSession> IMAssetExporter::exportSession() const {
    return platform::LockedField::read(sessionMutex_, exportSession_);
}

// Works on its own shared_ptr to the session, so the session stays alive during the call even if
// the field is replaced meanwhile.
AVAssetExportSessionStatus IMAssetExporter::status() const {
    auto session = exportSession();
    return session ? session->status() : AVAssetExportSessionStatus::Unknown;
}

// The delegate is held weakly: locking it keeps it alive for the length of the call, and when it
// is gone the report is dropped silently.
void IMAssetExporter::reportSuccess(const std::string& path) {
    if (auto d = delegate()) d->ExporterExportAssetToURL(*this, path);
}

void IMAssetExporter::reportError(int32_t code) {
    if (auto d = delegate()) d->ExporterExportErrorCode(*this, code);
}

std::optional<std::string> IMAssetExporter::createDirectoryForRepeatName() {
    auto pool = ExportPool::pool();
    const std::string name = NSStringExtension::stringWithGUUID();
    if (!pool->createFolder(name)) return std::nullopt;
    return pool->pathOf(name);
}

bool IMAssetExporter::targetUsable() {
    // Without a preset target the song rule is used when exportItem_ is set, else the photo rule,
    // so callers store their item before they call this. A target decided here skips the two
    // checks below, which are for a path set from outside. With such a preset path the picture
    // formats are not derived either and stay as their setters left them.
    if (!resultUrl_ || resultUrl_->empty()) return exportItem_ ? decideResultUrl() : decideResultUrlForALAsset();
    // A name the file systems refuse would fail only when written; it is
    // refused here, with its path kept for the failure's message.
    if (platform::TextUtils::lastPathComponent(*resultUrl_).size() > kMaxNameBytes) {
        reportError(kErrorNoTarget);
        return false;
    }
    if (platform::ContainerRoot::attributesOfItem(*resultUrl_)) {
        reportError(kErrorTargetExists);
        return false;
    }
    return true;
}

bool IMAssetExporter::validIpodLibraryURL(const std::string& url) {
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the URL.
    if (url.rfind("ipod-library:", 0) != 0) return false;
    const std::string extension = platform::TextUtils::pathExtension(urlPath(url));
    return platform::TextUtils::isOneOf(extension,
                                        {"mp3", "aif", "m4a", "wav", "mov", "qt", "mp4", "m4v", "jpg", "jpeg", "png", "heic"});
}

std::string IMAssetExporter::getFileExtensionWithForAssetURL(const std::optional<std::string>& url) {
    if (!url) return {};
    if (validIpodLibraryURL(*url)) {
        std::string extension = platform::TextUtils::pathExtension(urlPath(*url));
        if (!extension.empty()) return extension;
    }
    const std::string beforeQuery = url->substr(0, url->rfind('?'));
    const size_t dot = beforeQuery.rfind('.');
    return dot == std::string::npos ? std::string() : beforeQuery.substr(dot + 1);
}

std::string IMAssetExporter::changeDestURLForTempMovFile() {
    auto tmp = platform::OwnedFolder::named("tmp");
    const std::string name = NSStringExtension::stringWithGUUID() + ".mov";
    tmp->removeItem(name);
    return tmp->pathOf(name);
}

void IMAssetExporter::exportAssetAsSourceFormat(const ExportObject& item) {
    // Kept before the first check, so that a delegate told of an early failure can already read
    // the item from exportSourceAsset().
    exportSourceAsset_ = item;
    if (!CStorageSpaceManager::checkFreeSpace()) return reportError(kErrorNoSpace);
    // An item that carries both a song and an album item is exported as the song; one with neither
    // ends with code 1.
    if (item.song) return exportAssetAsSourceFormatWithItem(item.song);
    if (item.albumItem) return exportAssetAsSourceFormatWithAsset(item.albumItem);
    reportError(kErrorUnsupported);
}

void IMAssetExporter::exportAssetAsSourceFormatWithItem(const std::shared_ptr<const MPMediaItem>& song) {
    exportItem_ = song;
    if (!song) return reportError(kErrorNothingToExport);
    // targetUsable has already reported when it answers false, so a second report here would break
    // the rule of one report per export.
    if (!targetUsable()) return;
    // Reached only with a preset target. When the target had to be decided, decideResultUrl has
    // already refused a song without an asset URL with code 2; here the same lack gives code 3.
    if (!song->assetURL()) return reportError(kErrorNoTarget);
    const std::string url = *song->assetURL();
    auto session = platform::AVAssetExportSession::exportSessionWithAssetPresetName(
        platform::AVURLAsset::URLAssetWithURL(url), platform::AVAssetExportPresetPassthrough);
    if (!session) return reportError(kErrorNoTarget);
    {
        // The lock covers just the assignment. The session is published before the export starts,
        // so exportSession() and status() can follow it from another thread.
        std::lock_guard lock(sessionMutex_);
        exportSession_ = session;
    }
    // mp3 is taken out first because it has no entry in the table below: it is exported as a
    // QuickTime movie and unpacked afterwards.
    if (platform::TextUtils::pathExtension(urlPath(url)) == "mp3") return doMp3Export(session);
    const std::string extension = getFileExtensionWithForAssetURL(url);
    const char* type = extension == "m4a"   ? platform::AVFileTypeAppleM4A
                       : extension == "wav" ? platform::AVFileTypeWAVE
                       : extension == "aif" ? platform::AVFileTypeAIFF
                       : extension == "m4v" ? platform::AVFileTypeAppleM4V
                                            : nullptr;
    // The comparison is exact, so an extension outside these four, or one in capitals, ends here
    // with code 1 before the session has started.
    if (!type) return reportError(kErrorUnsupported);
    exportSong(session, type);
}

void IMAssetExporter::exportSong(const std::shared_ptr<platform::AVAssetExportSession>& session, const char* fileType) {
    session->setOutputURL(*resultUrl_);
    session->setOutputFileType(fileType);
    // The handler may run after the caller has let go of the exporter; the captured self keeps it
    // and resultUrl_ alive until the report is made.
    auto self = shared_from_this();
    session->exportAsynchronouslyWithCompletionHandler([self, session] {
        // Any status but Completed becomes code 5 here, cancelling included; doMp3Export and
        // exportVideo tell those cases apart.
        if (session->status() == AVAssetExportSessionStatus::Completed) return self->reportSuccess(*self->resultUrl_);
        self->reportError(kErrorNotCompleted);
    });
}

void IMAssetExporter::doMp3Export(const std::shared_ptr<platform::AVAssetExportSession>& session) {
    // The session writes to the temporary movie and not to resultUrl_; the target file is created
    // only once extractQuicktimeMovie has found the audio in it.
    const std::string movie = changeDestURLForTempMovFile();
    session->setOutputURL(movie);
    session->setOutputFileType(platform::AVFileTypeQuickTimeMovie);
    auto self = shared_from_this();
    session->exportAsynchronouslyWithCompletionHandler([self, session, movie] {
        // -1 stands for "no failure". Zero cannot, since kErrorNotDetermined is 0 and has to be
        // reported as a failure.
        int32_t code = -1;
        switch (session->status()) {
            case AVAssetExportSessionStatus::Failed: code = kErrorNotCompleted; break;
            case AVAssetExportSessionStatus::Cancelled: code = kErrorCancelled; break;
            case AVAssetExportSessionStatus::Unknown: code = kErrorNotDetermined; break;
            case AVAssetExportSessionStatus::Waiting: code = kErrorStillWaiting; break;
            default:
                // extractQuicktimeMovie answers a text on failure and none on success, so a true
                // condition means failure. The text itself is dropped and only code 5 goes on.
                if (self->extractQuicktimeMovie(movie)) code = kErrorNotCompleted;
                break;
        }
        // Removed before either report, so the movie no longer takes up space when the delegate
        // reacts, for example by starting the next export.
        platform::ContainerRoot::removeItem(movie);
        if (code >= 0) return self->reportError(code);
        self->reportSuccess(*self->resultUrl_);
    });
}

void IMAssetExporter::exportAssetAsSourceFormatWithAsset(const std::shared_ptr<CAlbumAssetItem>& item) {
    // Stored before targetUsable, whose photo rule reads the file name from this field.
    exportALAssetItem_ = item;
    if (!item || !item->libAsset()) return reportError(kErrorNothingToExport);
    if (!targetUsable()) return;
    if (item->isVideo()) return exportVideo(item);
    // A picture the item already holds is written at once, and the report comes before this call
    // returns. Otherwise the photo library is asked and the report comes from its callback.
    if (auto image = item->assetImage()) return writePicture(image);
    exportPicture(item);
}

void IMAssetExporter::exportVideo(const std::shared_ptr<CAlbumAssetItem>& item) {
    PHVideoRequestOptions options;
    // Lets the photo library fetch a video that is not stored on the device, so the callback can
    // come much later than the request.
    options.networkAccessAllowed = true;
    options.deliveryMode = PHVideoRequestOptions::DeliveryMode::Automatic;
    auto self = shared_from_this();
    PHImageManager::defaultManager()->requestExportSessionForVideo(
        item->libAsset(), options, platform::AVAssetExportPresetPassthrough,
        [self](const std::shared_ptr<platform::AVAssetExportSession>& session, const PHImageResultInfo&) {
            // No session means there is nothing to start, so the failure is reported here; the
            // inner handler would never run.
            if (!session) return self->reportError(kErrorNoTarget);
            {
                std::lock_guard lock(self->sessionMutex_);
                self->exportSession_ = session;
            }
            session->setOutputURL(*self->resultUrl_);
            session->setOutputFileType(platform::AVFileTypeQuickTimeMovie);
            session->exportAsynchronouslyWithCompletionHandler([self, session] {
                switch (session->status()) {
                    case AVAssetExportSessionStatus::Completed: return self->reportSuccess(*self->resultUrl_);
                    case AVAssetExportSessionStatus::Cancelled: return self->reportError(kErrorCancelled);
                    case AVAssetExportSessionStatus::Waiting: return self->reportError(kErrorStillWaiting);
                    case AVAssetExportSessionStatus::Unknown: return self->reportError(kErrorNotDetermined);
                    // Takes in Failed as well as any status not named above.
                    default: return self->reportError(kErrorNotCompleted);
                }
            });
        });
}

void IMAssetExporter::exportPicture(const std::shared_ptr<CAlbumAssetItem>& item) {
    PHImageRequestOptions options;
    options.resizeMode = PHImageRequestOptions::ResizeMode::Fast;
    options.deliveryMode = PHImageRequestOptions::DeliveryMode::HighQualityFormat;
    options.networkAccessAllowed = true;
    auto self = shared_from_this();
    PHImageManager::defaultManager()->requestImageForAsset(
        item->libAsset(), Utils::getDefaultPhotoSize(), PHImageContentMode::AspectFit, options,
        [self](const std::shared_ptr<platform::UIImage>& image, const PHImageResultInfo& info) {
            // The library may hand over a low-quality preview before the final picture. Writing it
            // would report success too early, and the final picture would then be refused because
            // the file exists.
            if (info.degraded) return;
            if (!image) return self->reportError(kErrorNotCompleted);
            self->writePicture(image);
        });
}

void IMAssetExporter::writePicture(const std::shared_ptr<platform::UIImage>& image) {
    if (saveImageDataToFile(*image, *resultUrl_)) return reportSuccess(*resultUrl_);
    reportError(kErrorNotCompleted);
}

bool IMAssetExporter::saveImageDataToFile(const platform::UIImage& image, const std::string& path) {
    // Formats are compared in capitals, so "png" and "PNG" are the same. An empty or unknown
    // format falls through to JPEG.
    const std::string format = upperCasedFormat(curImageFormat_);
    std::optional<std::vector<uint8_t>> data;
    if (format == "PNG")
        data = platform::ImageEncoder::PNGRepresentation(image);
    else if (format == "HEIC")
        data = platform::ImageEncoder::HEICRepresentation(image, 0.9);
    else
        data = platform::ImageEncoder::JPEGRepresentation(image, upperCasedFormat(originalImageFormat_) == "HEIC" ? 0.9 : 1.0);
    if (!data) return false;
    // Written whole or not at all, and never over a file that is there; the
    // pool's folder reached from the container's root, no link followed.
    std::string name;
    platform::UniqueFd folder = platform::ContainerRoot::openParent(path, &name);
    if (!folder) return false;
    return platform::FileManager::writeAtomicallyAt(folder.get(), name, *data, 0644, nullptr,
                                                    platform::FileManager::Flush::fileAndFolder, false);
}

std::optional<std::string> IMAssetExporter::extractQuicktimeMovie(const std::string& moviePath) {
    if (!resultUrl_) return "Couldn't open destination file";
    platform::UniqueFd movie = platform::ContainerRoot::openPath(moviePath, O_RDONLY);
    if (!movie) return "Couldn't open source file";
    for (;;) {
        uint8_t header[16];
        // Each round reads one atom header: four bytes of size, then four of type. Reaching the
        // end of the file here means that no mdat atom was found.
        if (!readFully(movie.get(), header, 8)) return "Didn't find mdat chunk";
        uint64_t size = bigEndian(header, 4);
        uint64_t headerLength = 8;
        const bool mdat = std::equal(header + 4, header + 8, "mdat");
        // The real size follows in the next 8 bytes and the header grows to 16, which the payload
        // length below must take into account.
        if (size == 1) {
            if (!readFully(movie.get(), header + 8, 8)) return "Didn't find mdat chunk";
            size = bigEndian(header + 8, 8);
            headerLength = 16;
        }
        const bool toEnd = size == 0;
        if (toEnd && !mdat) return "Didn't find mdat chunk";
        // Guards the subtractions below: a size of 5 with a header of 8 would wrap round to a huge
        // unsigned length.
        if (!toEnd && size < headerLength) return "Didn't find mdat chunk";
        if (!mdat) {
            // The header is already read, so only the rest is skipped: an atom of size 20 moves on
            // by 12 bytes. A seek past the end of the file succeeds, and the next header read then
            // fails.
            if (::lseek(movie.get(), off_t(size - headerLength), SEEK_CUR) < 0) return "Didn't find mdat chunk";
            continue;
        }
        // Opened only when the mdat atom is found, so the failures above leave no target file
        // behind.
        platform::UniqueFd target = platform::ContainerRoot::openPath(*resultUrl_, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!target) return "Couldn't open destination file";
        // Closes the target before unlinking it, then passes the reason on as the result of the
        // whole method.
        auto fail = [&](const char* why) -> std::optional<std::string> {
            target.reset();
            ::unlink(resultUrl_->c_str());
            return why;
        };
        std::vector<uint8_t> buffer(kCopyChunk);
        // Wraps round when size is 0, but is not read in that case, since toEnd then governs the
        // loop. For an mdat size of 250008 with a header of 8, left starts at 250000 and the copy
        // takes chunks of 102400, 102400 and 45200 bytes.
        uint64_t left = size - headerLength;
        for (;;) {
            size_t want = kCopyChunk;
            if (!toEnd) {
                if (left == 0) break;
                want = size_t(std::min<uint64_t>(left, kCopyChunk));
            }
            ssize_t got = 0;
            do got = ::read(movie.get(), buffer.data(), want);
            while (got < 0 && errno == EINTR);
            if (got < 0) return fail("The movie could not be read");
            // End of file is the normal finish for an mdat that runs to the end, but a cut-off
            // payload when its size was stated.
            if (got == 0) {
                if (toEnd) break;
                return fail("The mdat chunk is cut short");
            }
            // With a stated size a short read is topped up to the full chunk, so that left can be
            // lowered by exactly what is written.
            if (!toEnd && size_t(got) < want && !readFully(movie.get(), buffer.data() + got, want - size_t(got)))
                return fail("The mdat chunk is cut short");
            const size_t have = toEnd ? size_t(got) : want;
            if (!writeFully(target.get(), buffer.data(), have)) return fail("The audio could not be written");
            if (!toEnd) left -= have;
        }
        // A write error may show only when the file is closed, so the result is checked. release()
        // gives up the descriptor first, so it is not closed a second time.
        if (::close(target.release()) != 0) return fail("The audio could not be written");
        return std::nullopt;
    }
}

// The kind of the last source classified, held by the current owner.
struct IMAssetExporter::LastSourceType : platform::OwnedSetting<int32_t> {
    LastSourceType() : OwnedSetting(kSourceOther) {}
};

// The kind is not a field of the exporter: making any new exporter sets it back for the others of
// the same owner, so read exportSourceType() before another is made.
IMAssetExporter::IMAssetExporter() { platform::InstanceOwner::shared<LastSourceType>()->set(kSourceOther); }

int32_t IMAssetExporter::exportSourceType() { return platform::InstanceOwner::shared<LastSourceType>()->get(); }

int32_t IMAssetExporter::decideExportSourceTypeWithUrl(const std::optional<std::string>& url) {
    // Also the answer without a URL or with an unknown extension. It is stored in these cases too,
    // so no kind from an earlier call remains.
    int32_t kind = kSourceOther;
    if (url) {
        std::string extension = platform::TextUtils::pathExtension(urlPath(*url));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        if (platform::TextUtils::isOneOf(extension, {"mp3", "aif", "m4a", "wav"})) {
            kind = kSourceAudio;
        } else if (platform::TextUtils::isOneOf(extension,
                                                {"mov", "qt", "mp4", "m4v", "jpg", "jpeg", "png", "heic"})) {
            kind = kSourcePictureOrVideo;
        }
    }
    platform::InstanceOwner::shared<LastSourceType>()->set(kind);
    return kind;
}

bool IMAssetExporter::decideResultUrl() {
    // targetUsable comes here only with a song, but the method is public, so the missing song is
    // checked again.
    if (!exportItem_ || !exportItem_->assetURL()) {
        reportError(kErrorNothingToExport);
        return false;
    }
    return takeTargetOf(ExportObject::withSong(exportItem_));
}

bool IMAssetExporter::decideResultUrlForALAsset() {
    const auto& asset = exportALAssetItem_ ? exportALAssetItem_->libAsset() : nullptr;
    const auto fileName = asset ? asset->valueForKey("filename") : std::nullopt;
    if (!fileName || fileName->empty()) {
        reportError(kErrorNothingToExport);
        return false;
    }
    return takeTargetOf(ExportObject::withAlbumItem(exportALAssetItem_));
}

bool IMAssetExporter::takeTargetOf(const ExportObject& item) {
    // A throwaway task applies the naming rules, so an exporter used alone gets the same kind of
    // target as one started from a queued task. Only its path and formats are kept.
    ExportTask task;
    task.setExportObj(item);
    task.generateTargetPath();
    if (!task.exportedPath()) {
        reportError(kErrorNoTarget);
        return false;
    }
    resultUrl_ = task.exportedPath();
    if (item.albumItem) {
        // saveImageDataToFile later picks the encoder and the quality from these two. For a song
        // they stay untouched.
        originalImageFormat_ = task.originalImageFormat();
        curImageFormat_ = task.curImageFormat();
    }
    return true;
}

void IMAssetExporter::updateExportProgress(platform::Timer& timer, const std::map<std::string, std::any>& userInfo) {
    auto found = userInfo.find(kExportSessionKey);
    if (found == userInfo.end()) return;
    // The pointer form of any_cast gives null on another type instead of throwing. The entry must
    // hold exactly this shared_ptr type; anything else makes the step do nothing and leaves the
    // timer running.
    const auto* held = std::any_cast<std::shared_ptr<platform::AVAssetExportSession>>(&found->second);
    if (!held || !*held) return;
    const auto& session = *held;
    // Progress goes out before the status is looked at, so the delegate hears the last value ahead
    // of the final report.
    if (auto d = delegate()) d->ExporterAtProgess(*this, session->progress());
    switch (session->status()) {
        case AVAssetExportSessionStatus::Completed:
            // The timer is stopped before the report, so that no later tick reports the same end
            // again.
            timer.invalidate();
            return reportSuccess(session->outputURL());
        case AVAssetExportSessionStatus::Failed:
        case AVAssetExportSessionStatus::Cancelled:
            timer.invalidate();
            return reportError(kErrorNotCompleted);
        default: return;
    }
}

void IMAssetExporter::exportAssetTypePhotoOnSubThreadWithAssetRepresentation(
    const ALAssetRepresentation& representation) {
    copyRepresentation(representation, kCopyChunk, false);
}

void IMAssetExporter::exportAssetTypePhotoOnSubThreadWithBigAssetRepresentation(
    const ALAssetRepresentation& representation) {
    copyRepresentation(representation, kBigCopyChunk, true);
}

void IMAssetExporter::copyRepresentation(const ALAssetRepresentation& representation, size_t chunk,
                                         bool progressPerWrite) {
    if (!resultUrl_ || resultUrl_->empty()) return reportError(kErrorNoTarget);
    // A copy, because the delegate is called during the loop and could set another resultUrl; the
    // clean-up and the report must still name the file opened here.
    const std::string target = *resultUrl_;
    // A new file: one already there is never written over.
    platform::UniqueFd out = platform::ContainerRoot::openPath(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
    // Nothing is unlinked on this path: the open may have failed because a file already exists
    // there, and that file must stay.
    if (!out) return reportError(kErrorWriteFailed);
    auto fail = [&] {
        out.reset();
        ::unlink(target.c_str());
        reportError(kErrorWriteFailed);
    };
    const int64_t size = representation.size();
    if (size < 0) return fail();
    // The buffer is no larger than the picture: 3000 bytes need only 3000, not the full chunk. The
    // lower bound of 1 covers size 0, where the loop is skipped and an empty file is reported as
    // success.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(int64_t(chunk), std::max<int64_t>(size, 1))));
    int64_t done = 0;
    while (done < size) {
        const size_t want = size_t(std::min<int64_t>(int64_t(buffer.size()), size - done));
        std::optional<platform::Error> error;
        const size_t got = representation.getBytesFromOffsetLengthError(buffer.data(), done, want, &error);
        // A representation that ends early or cannot be read leaves a file
        // that is not the picture: the copy fails.
        if (error || got != want) return fail();
        size_t written = 0;
        while (written < got) {
            const ssize_t put = ::write(out.get(), buffer.data() + written, got - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return fail();
            written += size_t(put);
            if (progressPerWrite) {
                // This share is of the current chunk, so it rises to 1.0 and starts afresh with
                // the next one.
                if (auto d = delegate()) d->ExporterAtProgess(*this, float(double(written) / double(got)));
            }
        }
        done += int64_t(got);
        if (!progressPerWrite) {
            // This share is of the whole picture: 250000 bytes in chunks of 102400 report 0.4096,
            // 0.8192 and 1.0.
            if (auto d = delegate()) d->ExporterAtProgess(*this, float(double(done) / double(size)));
        }
    }
    // A failed close can mean lost data, so the file is removed. fail() is not used because the
    // descriptor has already been released.
    if (::close(out.release()) != 0) {
        ::unlink(target.c_str());
        return reportError(kErrorWriteFailed);
    }
    reportSuccess(target);
}

bool IMAssetExporter::deleteFileWithPath(const std::string& path) {
    // The check comes before the removal, so a path that is refused never reaches removeItem.
    if (!ExportPool::holdsItem(path)) return false;
    return ExportPool::removeItem(path);
}
