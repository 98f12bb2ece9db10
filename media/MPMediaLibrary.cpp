/*
 * Reads the music folder into a snapshot of items and playlists and answers lookups from it.
 * contents() hands out the snapshot, scanning on first use or after addItemWithoutAsset, while
 * refresh() scans at once. scanLocked reuses the entries of unchanged files, builds a new Contents
 * and puts it in place under mutex_, so a caller that holds an older snapshot can go on reading
 * it. The lookups by id and by asset URL go through contents(), so they find nothing either while
 * access is refused.
 */
#include "media/MPMediaLibrary.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "media/MusicLibraryReader.h"
#include "platform/imaging/AVURLAsset.h"
#include "platform/services/Collation.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/LibraryAuthorization.h"

using namespace platform;

namespace {

// Playlist files larger than this are not read.
constexpr size_t kMaxPlaylistBytes = 1024 * 1024;

// The extension is compared in lower case, so "Mix.M3U" counts as a playlist too.
bool isPlaylistName(const std::string& relativePath) {
    const std::string ext = TextUtils::asciiLowercase(TextUtils::pathExtension(relativePath));
    return ext == "m3u" || ext == "m3u8";
}

// A dot at the start of any component hides the path, so "Rock/.tmp/a.mp3" is left out although
// its file name is visible.
bool hasHiddenComponent(const std::string& relativePath) {
    std::istringstream parts(relativePath);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (!part.empty() && part.front() == '.') return true;
    return false;
}

// A playlist entry as a path below the library folder: relative to the
// playlist's folder, "." parts dropped; none for an entry that could leave
// the folder (absolute, "..", a URL).
std::optional<std::string> libraryRelativeEntry(const std::string& folder, std::string entry) {
    if (entry.empty() || entry.front() == '/' || entry.find("://") != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    // The folder goes in as one part, even when it has several levels such as "Rock/Live".
    if (!folder.empty()) parts.push_back(folder);
    std::istringstream in(entry);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        // Refused even where the path would stay inside, as in "a/../b.mp3", so no climbing has to
        // be worked out.
        if (part == "..") return std::nullopt;
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    std::string joined;
    // The result has to be spelled like the scan's relative paths to be found: folder "Rock" with
    // the entry "./Live//a.mp3" gives "Rock/Live/a.mp3", without a leading slash.
    for (const auto& p : parts) joined = joined.empty() ? p : TextUtils::pathByAppendingComponent(joined, p);
    return joined;
}

// Equal titles are ordered by path, so songs of the same name do not change places between scans.
bool titleOrder(const std::shared_ptr<const MPMediaItem>& a, const std::shared_ptr<const MPMediaItem>& b) {
    const int order = Collation::localizedCaseInsensitiveCompare(a->title(), b->title());
    if (order != 0) return order < 0;
    return a->relativePath() < b->relativePath();
}

}  // namespace

std::shared_ptr<MPMediaLibrary> MPMediaLibrary::defaultMediaLibrary() { return InstanceOwner::shared<MPMediaLibrary>(); }

std::string MPMediaLibrary::libraryPath() { return TextUtils::pathByAppendingComponent(Container::root(), kFolderName); }

std::function<std::optional<std::string>(const std::string& url)> MPMediaLibrary::assetURLResolver() {
    // The library of the owner current now: a load's worker may outlive it.
    std::weak_ptr<MPMediaLibrary> library = defaultMediaLibrary();
    return [library](const std::string& url) -> std::optional<std::string> {
        auto held = library.lock();
        return held ? held->pathForAssetURL(url) : std::nullopt;
    };
}

std::shared_ptr<const MPMediaLibrary::Contents> MPMediaLibrary::contents() {
    // A library the user refused to share shows nothing, whoever asks.
    const int64_t status = LibraryAuthorization::mediaLibrary().authorizationStatus();
    if (status == LibraryAuthorization::kDenied || status == LibraryAuthorization::kRestricted) {
        // Returned before mutex_ is taken and without a scan; callers get an empty snapshot, not
        // null, and can read it without a check.
        static const auto nothing = std::make_shared<const Contents>();
        return nothing;
    }
    // Held through the scan, so callers that arrive during the first one wait and then share its
    // snapshot.
    std::lock_guard lock(mutex_);
    if (!scanned_) scanLocked();
    return contents_;
}

// Scans without asking for the authorization; contents() still hides the result while access is
// refused.
void MPMediaLibrary::refresh() {
    std::lock_guard lock(mutex_);
    scanLocked();
}

// A linear search in title order; should two items share an id, the first one is returned.
std::shared_ptr<const MPMediaItem> MPMediaLibrary::itemWithPersistentID(uint64_t persistentID) {
    const auto held = contents();
    for (const auto& item : held->items)
        if (item->persistentID() == persistentID) return item;
    return nullptr;
}

std::optional<std::string> MPMediaLibrary::pathForAssetURL(const std::string& url) {
    const auto id = MusicLibraryReader::persistentIDOfAssetURL(url);
    if (!id) return std::nullopt;
    const auto item = itemWithPersistentID(*id);
    // The id alone does not decide: the item must have a file, and its own URL must equal the one
    // asked for. Entries added without an asset have an empty path and end here.
    if (!item || item->path().empty() || item->assetURL() != url) return std::nullopt;
    return item->path();
}

void MPMediaLibrary::addItemWithoutAsset(MPMediaItem::Properties properties) {
    // Whatever file the caller named is cleared, so the entry cannot be resolved to a path.
    properties.assetURL.reset();
    properties.path.clear();
    // An id of 0 stands for none given. The replacement depends on the title alone, so a caller
    // that adds one title twice gives its own ids to tell the entries apart.
    if (properties.persistentID == 0)
        properties.persistentID = MPMediaItem::persistentIDOfText("entry:" + properties.title);
    std::lock_guard lock(mutex_);
    withoutAsset_.push_back(std::make_shared<const MPMediaItem>(std::move(properties)));
    // Shown with the next read of the folder.
    scanned_ = false;
}

// Call with mutex_ held: it replaces files_ and contents_ and reads withoutAsset_.
void MPMediaLibrary::scanLocked() {
    // Set before reading, so a folder that cannot be listed counts as scanned and is not tried
    // again at each contents().
    scanned_ = true;
    const std::string root = libraryPath();
    std::map<std::string, Scanned> files;
    std::vector<std::string> playlistPaths;
    // A folder that cannot be listed gives no files, and the library then holds just the entries
    // without an asset.
    for (const auto& relative : FileManager::subpathsOfDirectory(root).value_or(std::vector<std::string>{})) {
        if (hasHiddenComponent(relative)) continue;
        const std::string path = TextUtils::pathByAppendingComponent(root, relative);
        const auto attributes = FileManager::attributesOfItem(path);
        if (!attributes || attributes->type != FileType::regular) continue;
        if (isPlaylistName(relative)) {
            playlistPaths.push_back(relative);
            continue;
        }
        // The item stays null unless readItem succeeds. Such an entry is stored as well, so a file
        // that is no song is not opened again until its size or time changes.
        Scanned entry{attributes->size, attributes->modificationDate.timeIntervalSince1970(), nullptr};
        const auto known = files_.find(relative);
        // files_ still holds the previous scan here. Both size and time have to match for its
        // entry to be taken over.
        if (known != files_.end() && known->second.size == entry.size && known->second.modified == entry.modified) {
            files.emplace(relative, known->second);
            continue;
        }
        std::string why;
        bool again = false;
        if (auto properties = MusicLibraryReader::readItem(path, relative, &why, &again)) {
            entry.item = std::make_shared<const MPMediaItem>(std::move(*properties));
        } else if (again) {
            // Not the file's verdict: left out of this reading only.
            std::fprintf(stderr, "quillmere: music library: %s is not read now: %s\n",
                         TextUtils::shownText(relative).c_str(), TextUtils::shownText(why).c_str());
            // Not entered in files, so the next scan finds no known entry and tries the file
            // again.
            continue;
        } else {
            std::fprintf(stderr, "quillmere: music library: %s is no song: %s\n",
                         TextUtils::shownText(relative).c_str(), TextUtils::shownText(why).c_str());
        }
        files.emplace(relative, std::move(entry));
    }
    // Replaced as a whole, which drops the entries of files that have gone from the folder.
    files_ = std::move(files);

    auto contents = std::make_shared<Contents>();
    std::map<std::string, std::shared_ptr<const MPMediaItem>> byPath;
    for (const auto& [relative, entry] : files_) {
        if (!entry.item) continue;
        contents->items.push_back(entry.item);
        byPath.emplace(relative, entry.item);
    }
    // These have no entry in byPath, so a playlist file cannot list them.
    contents->items.insert(contents->items.end(), withoutAsset_.begin(), withoutAsset_.end());
    std::stable_sort(contents->items.begin(), contents->items.end(), titleOrder);
    // Read after the items, because the entries are looked up in byPath. Playlist files are not
    // remembered in files_ and are read at each scan.
    for (const auto& relative : playlistPaths) {
        const std::string path = TextUtils::pathByAppendingComponent(root, relative);
        // "Rock/Mix.m3u" is named "Mix", while its id comes from the whole relative path, so
        // playlists of one name in two folders have different id texts.
        contents->playlists.push_back(std::make_shared<const MPMediaPlaylist>(
            MPMediaItem::persistentIDOfText("playlist:" + relative),
            TextUtils::makeValidUTF8(TextUtils::deletingPathExtension(TextUtils::lastPathComponent(relative))),
            readPlaylist(path, relative, byPath)));
    }
    std::stable_sort(contents->playlists.begin(), contents->playlists.end(), [](const auto& a, const auto& b) {
        return Collation::localizedCaseInsensitiveCompare(a->name(), b->name()) < 0;
    });
    contents_ = std::move(contents);
}

// A playlist that cannot be read yields an empty list; scanLocked still lists it under its name.
std::vector<std::shared_ptr<const MPMediaItem>> MPMediaLibrary::readPlaylist(
    const std::string& path, const std::string& relativePath,
    const std::map<std::string, std::shared_ptr<const MPMediaItem>>& byPath) const {
    std::vector<std::shared_ptr<const MPMediaItem>> items;
    const auto bytes = FileManager::readFile(path, kMaxPlaylistBytes);
    if (!bytes) {
        std::fprintf(stderr, "quillmere: music library: the playlist %s cannot be read\n",
                     TextUtils::shownText(relativePath).c_str());
        return items;
    }
    const std::string folder = TextUtils::deletingLastPathComponent(relativePath);
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        // A UTF-8 byte order mark would otherwise become part of the first entry, which then
        // matches no path.
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // Lines starting with "#" are comments or directives such as "#EXTM3U".
        if (line.empty() || line.front() == '#') continue;
        // Entries that leave the folder, or pass through a link (never
        // scanned), name no item of the library.
        const auto relative = libraryRelativeEntry(folder, line);
        if (!relative) continue;
        const auto found = byPath.find(*relative);
        // An entry with no item is skipped, and a song listed twice is added twice, as the file
        // has it.
        if (found != byPath.end()) items.push_back(found->second);
    }
    return items;
}
