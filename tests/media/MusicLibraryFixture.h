/*
 * Fills a test's own music library folder and looks at what the library makes of it. The writers
 * turn a path relative to the library into a full one, create its missing folders, write the file
 * and return the full path, so a test can cut or change that file later. The readers go to the
 * default library object, which lives outside the fixture. Files should be in place before a
 * screen or a query reads the library, or be followed by a refresh.
 */
#pragma once
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MediaTestSupport.h"
#include "media/MPMediaLibrary.h"
#include "media/MPMediaQuery.h"
#include "platform/services/TextUtils.h"

namespace quilltest {

// A fresh container whose music library folder the test fills with songs
// written through the libraries (tags, a cover picture), videos, playlists,
// damaged files and links.
class MusicLibraryFixture : public MediaFixture {
protected:
    std::string library() const { return MPMediaLibrary::libraryPath(); }
    std::string inLibrary(const std::string& relative) const {
        return platform::TextUtils::pathByAppendingComponent(library(), relative);
    }
    std::string makeParent(const std::string& relative) const {
        const std::string path = inLibrary(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return path;
    }
    // A song below the library, tagged with the texts given (empty: none).
    struct Tags {
        // Texts go by position, so {"Alpha", "Ann"} sets title and artist and leaves the other
        // three empty.
        Tags(std::string t = {}, std::string ar = {}, std::string al = {}, std::string g = {}, std::string c = {})
            : title(std::move(t)), artist(std::move(ar)), album(std::move(al)), genre(std::move(g)),
              composer(std::move(c)) {}
        std::string title, artist, album, genre, composer;
    };
    std::string putSong(const std::string& relative, const Tags& tags = {}, int seconds = 1,
                        std::vector<uint8_t> cover = {}, images::SongCodec codec = images::SongCodec::aac) {
        const std::string path = makeParent(relative);
        images::SongOptions options;
        options.codec = codec;
        options.silent = true;
        images::SongTags extras;
        // An empty text adds no tag at all, rather than a tag with an empty value.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"title", tags.title}, {"artist", tags.artist}, {"album", tags.album},
                 {"genre", tags.genre}, {"composer", tags.composer}})
            if (!value.empty()) extras.tags.emplace_back(key, value);
        extras.cover = std::move(cover);
        images::writeSong(path, seconds, options, extras);
        return path;
    }
    std::string putText(const std::string& relative, const std::string& bytes) {
        const std::string path = makeParent(relative);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::vector<uint8_t> cover(uint32_t color = images::kBlue, int width = 60, int height = 60) {
        return images::pngBytes(images::filled(width, height, color));
    }
    static void setModified(const std::string& path, double secondsSince1970) {
        // The fraction of a second is dropped, and lutimes changes a link itself, not the file it
        // points to. A failed assertion here leaves this helper, not the calling test.
        timeval times[2] = {{time_t(secondsSince1970), 0}, {time_t(secondsSince1970), 0}};
        ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
    }
    std::shared_ptr<MPMediaLibrary> musicLibrary() { return MPMediaLibrary::defaultMediaLibrary(); }
    // The titles of the library's items, in its order.
    std::vector<std::string> titles(const std::vector<std::shared_ptr<const MPMediaItem>>& items) const {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item->title());
        return out;
    }
    // Gives the first item with this title, so duplicates after it are not seen, and null when
    // there is none.
    std::shared_ptr<const MPMediaItem> itemTitled(const std::string& title) {
        for (const auto& item : musicLibrary()->contents()->items)
            if (item->title() == title) return item;
        return nullptr;
    }
};

}  // namespace quilltest
