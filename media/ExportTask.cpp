/*
 * Decides where the export of one item is written. A song's name is built from its title, a
 * photo-library item's is its own file name, and either is placed in a folder obtained from the
 * exporter. A task that comes out of this without a path is ended as failed by the coordinator and
 * gets no exporter.
 */
#include "media/ExportTask.h"

#include <algorithm>
#include <cctype>

#include "media/CAlbumAssetItem.h"
#include "media/IMAssetExporter.h"
#include "media/MPMediaItem.h"
#include "platform/services/UserDefaults.h"
#include "shell/CSettingViewController.h"

namespace {

std::string upperCased(std::string text) {
    // The parameter is unsigned because std::toupper is undefined for negative values, which bytes
    // beyond ASCII can be in a plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// A name from outside that may stand in a folder as it is: one component,
// neither empty nor "." nor "..", without "/" or a NUL byte.
bool isPlainComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

std::string ExportTask::songFileStem(const std::string& title, uint64_t persistentID) {
    std::string name = title;
    // The order of the tokens matters, as the loop stops after the first that occurs: "A/B&quotC"
    // becomes "A_B&quotC". The tokens have no semicolon, so "Don&#39;t" becomes "Don_;t".
    for (const char* token : {"/", "&#39", "&quot", "&nbsp"}) {
        const std::string t = token;
        if (name.find(t) == std::string::npos) continue;
        for (size_t at = name.find(t); at != std::string::npos; at = name.find(t, at + 1)) name.replace(at, t.size(), "_");
        break;
    }
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return std::to_string(persistentID);
    const size_t last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

void ExportTask::generateTargetPath() {
    if (exportObj_.empty()) return;
    if (exportObj_.song) {
        const MPMediaItem& song = *exportObj_.song;
        std::string extension =
            song.assetURL() ? IMAssetExporter::getFileExtensionWithForAssetURL(*song.assetURL()) : std::string();
        // The extension comes from outside too: only a plain one is kept.
        if (extension.find('/') != std::string::npos || extension.find('\0') != std::string::npos) extension.clear();
        const auto folder = IMAssetExporter::createDirectoryForRepeatName();
        if (!folder) return;
        std::string name = songFileStem(song.title(), song.persistentID());
        if (!extension.empty()) name += "." + extension;
        exportedPath_ = *folder + "/" + name;
        return;
    }
    if (exportObj_.albumItem) {
        const auto& asset = exportObj_.albumItem->libAsset();
        const std::optional<std::string> fileName = asset ? asset->valueForKey("filename") : std::nullopt;
        // The name is checked before the folder is made, so a refused one leaves no empty folder
        // behind.
        if (!fileName || !isPlainComponent(*fileName)) return;
        const size_t dot = fileName->rfind('.');
        originalImageFormat_ = dot == std::string::npos ? std::string() : fileName->substr(dot + 1);
        std::string name = *fileName;
        // With the setting on, "IMG_1.heic" becomes "IMG_1.jpg" with the formats "heic" and "JPG";
        // with it off, name and format stay as they are. A name without a dot has an empty format
        // and can't get in here, so dot is a valid position below.
        if (upperCased(originalImageFormat_) == "HEIC" &&
            platform::UserDefaults::standard().boolForKey(CSettingViewController::kPhotoFormatKey)) {
            curImageFormat_ = "JPG";
            name = fileName->substr(0, dot) + ".jpg";
        } else {
            curImageFormat_ = originalImageFormat_;
        }
        const auto folder = IMAssetExporter::createDirectoryForRepeatName();
        if (!folder) return;
        exportedPath_ = *folder + "/" + name;
        return;
    }
    // Any other kind of object has no target.
}
