#pragma once
#include <atomic>
#include "core/CNamedEntry.h"
#include "platform/services/Archivable.h"
#include "platform/services/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class UIImage;
class WorkerPool;
}

// The record of one file or folder as every browser lists it, local or
// remote, and as the task centre queues it for a transfer.
class CFileObject : public platform::Archivable,
                    public CNamedEntry,
                    public std::enable_shared_from_this<CFileObject> {
public:
    // Bits of fileFlag; the same values in every subsystem.
    static constexpr uint64_t kFlagFolder = 0x40000000;
    static constexpr uint64_t kFlagFile = 0x20000000;
    static constexpr uint64_t kFlagExportCopy = 0x80000;      // temporary copy in the export pool
    static constexpr uint64_t kFlagSelected = 128;
    static constexpr uint64_t kFlagHighlighted = 64;
    static constexpr uint64_t kFlagRemoteListing = 0x5800000;  // entry of an FTP, FTPS or SFTP listing
    static constexpr uint64_t kFlagNoArchivedFlag = 0x80000000;

    CFileObject() = default;
    ~CFileObject() override = default;

    // Keyed archive: the name and folder (CNamedEntry), "kModifyTime",
    // "kFileSize" (a number object) and "kFileFlag" (an inline integer). A subclass writes
    // and reads these first, then its own keys. Reading without "kFileFlag"
    // gives the flag kFlagNoArchivedFlag.
    static constexpr const char* kArchiveClassName = "CFileObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    const std::optional<platform::Date>& modifyTime() const { return modifyTime_; }
    void setModifyTime(std::optional<platform::Date> v) { modifyTime_ = v; }
    const std::optional<int64_t>& fileSize() const { return fileSize_; }
    void setFileSize(std::optional<int64_t> v) { fileSize_ = v; }
    uint64_t fileFlag() const { return fileFlag_; }
    void setFileFlag(uint64_t v) { fileFlag_ = v; }
    const std::shared_ptr<platform::UIImage>& thumbnailImg() const { return thumbnailImg_; }
    void setThumbnailImg(std::shared_ptr<platform::UIImage> v) { thumbnailImg_ = std::move(v); }
    bool isVideoFile() const { return isVideoFile_; }
    void setIsVideoFile(bool v) { isVideoFile_ = v; }
    bool isImgFile() const { return isImgFile_; }
    void setIsImgFile(bool v) { isImgFile_ = v; }
    bool loadingThumbnail() const { return loadingThumbnail_; }
    void setLoadingThumbnail(bool v) { loadingThumbnail_ = v; }
    const std::function<void()>& completeThumbnailBlock() const { return completeThumbnailBlock_; }
    void setCompleteThumbnailBlock(std::function<void()> v) { completeThumbnailBlock_ = std::move(v); }

    // The folder joined with the name (exactly one "/" between them); absent
    // without a folder.
    std::optional<std::string> stringFilePathWithName() const;
    // The name up to its last "."; absent when there is no "." or the last
    // "." is the first character.
    std::optional<std::string> fileStemName() const;
    // The lower-cased extension of the name's last component; empty when there
    // is none, absent when there is no name.
    std::optional<std::string> fileExtensionName() const;

    void setModifyTimeWithDate(std::optional<platform::Date> date) { modifyTime_ = date; }
    // Whole seconds since 1970-01-01 00:00 UTC.
    void setModifyTimeWithGMT(int64_t seconds) { modifyTime_ = platform::Date(static_cast<double>(seconds)); }
    // "yyyy-MM-dd'T'HH:mm:ss" in the local zone; absent when the text does not match.
    virtual void setModifyTimeWithString(const std::string& text);
    // "LLL dd, yyyy hh:mm a" (en_US, local zone); absent without a date.
    std::optional<std::string> stringModifyTime() const;

    void addFileFlag(uint64_t mask) { fileFlag_ |= mask; }
    void removeFileFlag(uint64_t mask) { fileFlag_ &= ~mask; }
    // True when any bit of the mask is set.
    bool checkFileFlag(uint64_t mask) const { return (fileFlag_ & mask) != 0; }

    // Equal when both full paths are present and equal (case-sensitive).
    virtual bool isEqualTo(const CFileObject& other) const;

    // The size text of fileSize (an absent size counts as 0); absent above 1024^4.
    std::optional<std::string> stringFileSize() const;

    // The resource name of the entry's icon, and that image.
    std::string determineFileImageName() const;
    std::shared_ptr<platform::UIImage> determineFileImage() const;

    // Main thread. Starts the thumbnail work of the record, or joins the work
    // that runs: the completion replaces one stored before, and when the work
    // ends (on the main thread) loadingThumbnail() turns false and the stored
    // completion runs once. The work runs on thumbnailPool(), not on a thread
    // of its own: a folder of many pictures shares a few threads. A picture
    // (fileIsPicture) gets a thumbnail of at most 68 pixels on its long side,
    // a video (fileIsVidoe) its frame at one second in at most 68 x 68; a
    // failure leaves thumbnailImg() empty, other files leave it as it was.
    // The record must be held by a shared_ptr for the work to report back;
    // a record that is not gets its completion at once and no thumbnail.
    virtual void prepareThumbnailWithCompeletion(std::function<void()> completion);
    // Main thread. The row that waited left the screen: the stored completion
    // is dropped, and work still queued is skipped (loadingThumbnail() turns
    // false when the skip is reported, no thumbnail made); work already
    // making the picture stops at its decoder's next look at
    // DecodeBudget::cancelled() and counts as skipped, unless its picture
    // was made by then. A new request before the skip is reported starts
    // the work again.
    void cancelThumbnail();
    static constexpr unsigned kThumbnailMaxPixels = 68;
    // The threads that make thumbnails (two at most), one pool per run of
    // the application.
    static platform::WorkerPool& thumbnailPool();
    static constexpr size_t kThumbnailThreads = 2;
    struct ThumbnailPool {
        ThumbnailPool();
        ~ThumbnailPool();
        std::unique_ptr<platform::WorkerPool> pool;
    };

    // Size text computed in 32-bit floating point: "0 B".."1024 B",
    // "1.0 K".."1024.0 K", then M and G; absent above 1024^4.
    static std::optional<std::string> fileSizeStringWithSize(float size);
    // The icon resource name for an extension (any case), and that image.
    static std::string fileIconNameWithExtension(const std::string& extension);
    static std::shared_ptr<platform::UIImage> fileIconWithExtension(const std::string& extension);
    static bool fileIsVidoe(const std::string& pathOrName);
    static bool fileIsPicture(const std::string& pathOrName);

private:
    std::optional<platform::Date> modifyTime_;
    std::optional<int64_t> fileSize_;
    uint64_t fileFlag_ = 0;
    std::shared_ptr<platform::UIImage> thumbnailImg_;
    bool isVideoFile_ = false;
    bool isImgFile_ = false;
    bool loadingThumbnail_ = false;
    std::function<void()> completeThumbnailBlock_;
    // Set to skip the queued work of the running request.
    std::shared_ptr<std::atomic<bool>> thumbnailCancelled_;
};
