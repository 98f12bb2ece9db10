#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "media/ExportTask.h"
#include "platform/imaging/AVAssetExportSession.h"
#include "platform/imaging/UIImage.h"

class IMAssetExporter;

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

    // The longest file name the file systems take, in bytes.
    static constexpr size_t kMaxNameBytes = 255;
    // The mdat copy's buffer.
    static constexpr size_t kCopyChunk = 102400;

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
