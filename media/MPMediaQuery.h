#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/MPMediaItemCollection.h"
#include "media/MPMediaPropertyPredicate.h"

class MPMediaLibrary;

// A question to the music library: its items, or its items grouped by one
// property (the grouping value), narrowed by equality predicates on the id
// properties. The answers are read from the library each time they are
// asked for, so they follow a refresh. A query is changed on one thread at a
// time; a copy is independent of it.
class MPMediaQuery {
public:
    static constexpr int64_t MPMediaGroupingTitle = 0;
    static constexpr int64_t MPMediaGroupingAlbum = 1;
    static constexpr int64_t MPMediaGroupingArtist = 2;
    static constexpr int64_t MPMediaGroupingAlbumArtist = 3;
    static constexpr int64_t MPMediaGroupingComposer = 4;
    static constexpr int64_t MPMediaGroupingGenre = 5;
    static constexpr int64_t MPMediaGroupingPlaylist = 6;

    static std::shared_ptr<MPMediaQuery> songsQuery() { return std::make_shared<MPMediaQuery>(MPMediaGroupingTitle); }
    static std::shared_ptr<MPMediaQuery> albumsQuery() { return std::make_shared<MPMediaQuery>(MPMediaGroupingAlbum); }
    static std::shared_ptr<MPMediaQuery> artistsQuery() { return std::make_shared<MPMediaQuery>(MPMediaGroupingArtist); }
    static std::shared_ptr<MPMediaQuery> composersQuery() {
        return std::make_shared<MPMediaQuery>(MPMediaGroupingComposer);
    }
    static std::shared_ptr<MPMediaQuery> genresQuery() { return std::make_shared<MPMediaQuery>(MPMediaGroupingGenre); }
    static std::shared_ptr<MPMediaQuery> playlistsQuery() {
        return std::make_shared<MPMediaQuery>(MPMediaGroupingPlaylist);
    }

    // A query of the current owner's library.
    explicit MPMediaQuery(int64_t groupingType = MPMediaGroupingTitle);
    std::shared_ptr<MPMediaQuery> mcopy() const { return std::make_shared<MPMediaQuery>(*this); }

    int64_t groupingType() const { return groupingType_; }
    void setGroupingType(int64_t type) { groupingType_ = type; }

    const std::vector<std::shared_ptr<MPMediaPropertyPredicate>>& filterPredicates() const { return predicates_; }
    void addFilterPredicate(std::shared_ptr<MPMediaPropertyPredicate> predicate);
    // Removes every predicate equal to it.
    void removeFilterPredicate(const MPMediaPropertyPredicate& predicate);

    // The items that pass every predicate: the library's items by title, or,
    // with a playlist predicate, the items of that playlist in its order.
    std::vector<std::shared_ptr<const MPMediaItem>> items() const;
    // The groups of the grouping value: one per item (songs), the albums,
    // artists, composers or genres of the items by name, or the playlists
    // by name. Album artist and other values group nothing.
    std::vector<std::shared_ptr<const MPMediaItemCollection>> collections() const;
    // How many collections() answers, counted without building or sorting
    // them (what the main thread may ask while drawing a row).
    size_t collectionCount() const;
    // The item property whose text names a group of the grouping value (an
    // album's title, an artist, ...); nullptr for the values that group nothing
    // by text.
    static const char* groupTextProperty(int64_t groupingType);

private:
    std::shared_ptr<MPMediaLibrary> library_;
    int64_t groupingType_;
    std::vector<std::shared_ptr<MPMediaPropertyPredicate>> predicates_;
};
