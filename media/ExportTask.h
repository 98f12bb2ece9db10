#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CAlbumAssetItem;
class MPMediaItem;

// The item of one export: a library song, a photo-library item, or an
// object of another kind (which no exporter takes). Items are told apart by
// identity, as the coordinator matches an exporter's item with its task.
struct ExportObject {
    std::shared_ptr<const MPMediaItem> song;
    std::shared_ptr<CAlbumAssetItem> albumItem;
    std::shared_ptr<const void> other;

    static ExportObject withSong(std::shared_ptr<const MPMediaItem> song) { return {std::move(song), nullptr, nullptr}; }
    static ExportObject withAlbumItem(std::shared_ptr<CAlbumAssetItem> item) { return {nullptr, std::move(item), nullptr}; }

    bool empty() const { return !song && !albumItem && !other; }
    const void* identity() const {
        if (song) return song.get();
        if (albumItem) return albumItem.get();
        return other.get();
    }
    friend bool operator==(const ExportObject& a, const ExportObject& b) { return a.identity() == b.identity(); }
};

// The record of one item's export in a batch of the export coordinator. Its
// fields are written under the coordinator's task-list lock; the batch's
// receiver reads them during the delivery.
class ExportTask {
public:
    static constexpr int32_t kStateWaiting = 0;
    static constexpr int32_t kStateRunning = 1;
    static constexpr int32_t kStateEnded = 2;

    const ExportObject& exportObj() const { return exportObj_; }
    void setExportObj(ExportObject item) { exportObj_ = std::move(item); }
    int32_t exportState() const { return exportState_; }
    void setExportState(int32_t state) { exportState_ = state; }
    const std::optional<std::string>& exportedPath() const { return exportedPath_; }
    void setExportedPath(std::optional<std::string> path) { exportedPath_ = std::move(path); }
    bool isExportError() const { return exportError_; }
    void setExportError(bool error) { exportError_ = error; }
    int32_t errorCode() const { return errorCode_; }
    void setErrorCode(int32_t code) { errorCode_ = code; }
    const std::string& errString() const { return errString_; }
    const std::string& originalImageFormat() const { return originalImageFormat_; }
    const std::string& curImageFormat() const { return curImageFormat_; }

    // Decides the target file: a new GUID folder of the export pool and the
    // item's name in it (a song's cleaned title with its file's extension, a
    // picture's or video's own file name); sets the picture formats. No
    // path for an item of another kind, a photo asset without a plain file
    // name, or when no folder could be made.
    void generateTargetPath();

    // A song's file name without its extension: the title with one kind of
    // unwanted token replaced by "_" (the first of "/", "&#39", "&quot",
    // "&nbsp" that occurs, all its occurrences), spaces and tabs trimmed at
    // both ends; a title empty after that gives the song's persistent id in
    // decimal.
    static std::string songFileStem(const std::string& title, uint64_t persistentID);

private:
    ExportObject exportObj_;
    int32_t exportState_ = kStateWaiting;
    std::optional<std::string> exportedPath_;
    bool exportError_ = false;
    int32_t errorCode_ = 0;
    std::string errString_;
    std::string originalImageFormat_;
    std::string curImageFormat_;
};
