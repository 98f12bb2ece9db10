#pragma once
#include <optional>
#include <string>

#include "media/MPMediaItem.h"

// Reads what the music library knows of one of its files through the
// media probe (MediaFileOpener::probe): the tags (title, artist, album, genre,
// composer), the duration, whether it holds a video, and the attached
// picture (where it lies in the file, not its bytes). The file is outside input: texts that are not UTF-8 are made
// valid, and a file the opening refuses, or one without sound or picture
// streams, makes no item.
class MusicLibraryReader {
public:
    // The item's properties (id and asset URL set from the relative path),
    // or none with `why` set to the reason, and `again` (when given) set
    // where that is no verdict on the file (another program holds it, the
    // probe was stopped): it is read again next time.
    static std::optional<MPMediaItem::Properties> readItem(const std::string& path, const std::string& relativePath,
                                                           std::string* why, bool* again = nullptr);
    // The asset URL of a library item: "ipod-library://item/item.EXT?id=N".
    static std::string assetURL(uint64_t persistentID, const std::string& extension);
    // The id an asset URL of that form names; none for any other text.
    static std::optional<uint64_t> persistentIDOfAssetURL(const std::string& url);
};
