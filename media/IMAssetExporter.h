#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/ExportTask.h"
#include "platform/imaging/AVAssetExportSession.h"
#include "platform/imaging/UIImage.h"

class ALAssetRepresentation;
class IMAssetExporter;
namespace platform {
class Timer;
}

// What an exporter tells its coordinator, synchronously on the thread on
// which its work ends.
class IMExportAssetDelegate {
public:
    virtual ~IMExportAssetDelegate() = default;
    virtual void ExporterExportAssetToURL(IMAssetExporter& /*exporter*/, const std::string& /*url*/) {}
    virtual void ExporterExportErrorCode(IMAssetExporter& /*exporter*/, int32_t /*code*/) {}
    virtual void ExporterAtProgess(IMAssetExporter& /*exporter*/, float /*progress*/) {}
};

// Exports one library item into its target file (resultUrl): a song by
// passthrough export (an mp3 song through a temporary QuickTime movie whose
// audio payload is cut out), a video by passthrough export of the photo
// library's session, a picture redrawn at the export size and written as
// PNG, HEIC or JPEG. It reports exactly once: success with the file, or a
// result code.
class IMAssetExporter : public std::enable_shared_from_this<IMAssetExporter> {
public:
    // Result codes.
    static constexpr int32_t kErrorNotDetermined = 0;
    static constexpr int32_t kErrorUnsupported = 1;
    static constexpr int32_t kErrorNothingToExport = 2;
    static constexpr int32_t kErrorNoTarget = 3;
    static constexpr int32_t kErrorTargetExists = 4;
    static constexpr int32_t kErrorNotCompleted = 5;
    static constexpr int32_t kErrorCancelled = 6;
    static constexpr int32_t kErrorStillWaiting = 7;
    static constexpr int32_t kErrorNoSpace = 8;
    static constexpr int32_t kErrorWriteFailed = 9;

    // Kinds of source a URL names (decideExportSourceTypeWithUrl).
    static constexpr int32_t kSourceOther = 0;
    static constexpr int32_t kSourceAudio = 1;
    static constexpr int32_t kSourcePictureOrVideo = 2;
    // The key of the export session in a progress timer's user information.
    static constexpr const char* kExportSessionKey = "ExportSession";

    // The longest file name the file systems take, in bytes.
    static constexpr size_t kMaxNameBytes = 255;
    // The mdat copy's buffer.
    static constexpr size_t kCopyChunk = 102400;
    // The chunk of the copy of a large representation.
    static constexpr size_t kBigCopyChunk = 10485760;

    // A new exporter; resets the kind of the last classified source.
    IMAssetExporter();

    std::shared_ptr<IMExportAssetDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<IMExportAssetDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::string>& resultUrl() const { return resultUrl_; }
    void setResultUrl(std::optional<std::string> path) { resultUrl_ = std::move(path); }
    const ExportObject& exportSourceAsset() const { return exportSourceAsset_; }
    const std::string& originalImageFormat() const { return originalImageFormat_; }
    void setOriginalImageFormat(std::string format) { originalImageFormat_ = std::move(format); }
    const std::string& curImageFormat() const { return curImageFormat_; }
    void setCurImageFormat(std::string format) { curImageFormat_ = std::move(format); }
    std::shared_ptr<platform::AVAssetExportSession> exportSession() const;

    // The session's status (0 before one exists).
    platform::AVAssetExportSessionStatus status() const;

    // The one entry of the coordinator: the free-space check, then the
    // export of the item's kind.
    void exportAssetAsSourceFormat(const ExportObject& item);
    void exportAssetAsSourceFormatWithItem(const std::shared_ptr<const MPMediaItem>& song);
    void exportAssetAsSourceFormatWithAsset(const std::shared_ptr<CAlbumAssetItem>& item);

    // Cuts the payload of the movie's "mdat" atom out into resultUrl. Atom
    // sizes count their header; a size of 1 is followed by a 64-bit size, an
    // mdat size of 0 runs to the end of the file, and any other size below
    // the header's length is damage. Another atom of size 0 ends the search.
    // Answers the failure ("Couldn't open source file", "Couldn't open
    // destination file", "Didn't find mdat chunk", or a short read or
    // write), after which no target file is left; none on success.
    std::optional<std::string> extractQuicktimeMovie(const std::string& moviePath);

    // Encodes the picture by curImageFormat (PNG, HEIC at 0.9, else JPEG: 0.9
    // for a converted HEIC picture, 1.0 otherwise) and writes it as a new
    // file; false when it could not be encoded or written whole.
    bool saveImageDataToFile(const platform::UIImage& image, const std::string& path);

    // Decide the target when none was set: by the song rule or the photo
    // rule of an export task (a new GUID folder of the pool; the photo rule
    // also sets the picture formats). False after reporting code 2 (no asset
    // URL, no file name) or 3 (no target resulted).
    bool decideResultUrl();
    bool decideResultUrlForALAsset();

    // Classifies a URL by its lower-cased extension: audio (mp3, aif, m4a,
    // wav), picture or video (mov, qt, mp4, m4v, jpg, jpeg, png, heic), or
    // other; the answer is also kept as exportSourceType().
    static int32_t decideExportSourceTypeWithUrl(const std::optional<std::string>& url);
    static int32_t exportSourceType();
    // That kind, held by the current owner.
    struct LastSourceType;

    // One step of a progress timer whose user information holds an export
    // session under kExportSessionKey: reports its progress; once it
    // completed, stops the timer and reports success; once it failed or was
    // cancelled, stops the timer and reports code 5.
    void updateExportProgress(platform::Timer& timer, const std::map<std::string, std::any>& userInfo);

    // Copies a picture's stored bytes into a new target file, in chunks of
    // kCopyChunk with the share done reported after each chunk, or of
    // kBigCopyChunk with the share of the chunk reported after each write.
    // Then reports success; a chunk that cannot be read or written removes
    // the partial file and reports code 9.
    void exportAssetTypePhotoOnSubThreadWithAssetRepresentation(const ALAssetRepresentation& representation);
    void exportAssetTypePhotoOnSubThreadWithBigAssetRepresentation(const ALAssetRepresentation& representation);

    // Removes an entry of the export pool (a GUID folder or a copy in it):
    // true when nothing is there or it was removed. The pool itself and
    // anything outside it are refused (false).
    static bool deleteFileWithPath(const std::string& path);

    // The extension an asset URL names: a library URL's own path extension,
    // else the text after the last "." of the URL up to its last "?" (none
    // without a URL or a ".").
    static std::string getFileExtensionWithForAssetURL(const std::optional<std::string>& url);
    // A library URL ("ipod-library" scheme) whose path extension is one of
    // mp3, aif, m4a, wav, mov, qt, mp4, m4v, jpg, jpeg, png, heic.
    static bool validIpodLibraryURL(const std::string& url);

    // A new GUID folder in the export pool (the pool made first when
    // missing); none when it cannot be made.
    static std::optional<std::string> createDirectoryForRepeatName();

private:
    void reportSuccess(const std::string& path);
    void reportError(int32_t code);
    // The target's checks before anything is written: a name the file
    // systems take, and no file there yet.
    bool targetUsable();
    void exportSong(const std::shared_ptr<platform::AVAssetExportSession>& session, const char* fileType);
    // An mp3 song goes through a temporary QuickTime movie in the
    // container's tmp/, whose audio payload is then cut out; the movie is
    // removed in every case.
    void doMp3Export(const std::shared_ptr<platform::AVAssetExportSession>& session);
    static std::string changeDestURLForTempMovFile();
    void exportVideo(const std::shared_ptr<CAlbumAssetItem>& item);
    void exportPicture(const std::shared_ptr<CAlbumAssetItem>& item);
    void writePicture(const std::shared_ptr<platform::UIImage>& image);
    // The target an export task would give the item; false after code 3.
    bool takeTargetOf(const ExportObject& item);
    void copyRepresentation(const ALAssetRepresentation& representation, size_t chunk, bool progressPerWrite);

    std::weak_ptr<IMExportAssetDelegate> delegate_;
    std::optional<std::string> resultUrl_;
    ExportObject exportSourceAsset_;
    std::shared_ptr<const MPMediaItem> exportItem_;
    std::shared_ptr<CAlbumAssetItem> exportALAssetItem_;
    std::string originalImageFormat_;
    std::string curImageFormat_;
    mutable std::mutex sessionMutex_;
    std::shared_ptr<platform::AVAssetExportSession> exportSession_;
};
