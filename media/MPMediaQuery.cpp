/*
 * Answers filtered and grouped questions about the music library. Predicates on the playlist id
 * choose playlists, the others choose items, and an element has to pass all that concern it.
 * items() gives the flat list, collections() splits it by the grouping type, and collectionCount()
 * gives the number of groups without building them, so a change to the grouping rules belongs in
 * both. The library is asked for its contents at each call, so answers follow a rescan.
 */
#include "media/MPMediaQuery.h"

#include <algorithm>
#include <map>
#include <set>

#include "media/MPMediaLibrary.h"
#include "platform/services/Collation.h"

namespace {

// Null for title, playlist and unknown groupings. The cases must stay the same as in
// groupTextProperty, because collections() tests just this result for null before it uses both.
const char* groupIDProperty(int64_t groupingType) {
    switch (groupingType) {
        case MPMediaQuery::MPMediaGroupingAlbum: return MPMediaItem::MPMediaItemPropertyAlbumPersistentID;
        case MPMediaQuery::MPMediaGroupingArtist: return MPMediaItem::MPMediaItemPropertyArtistPersistentID;
        case MPMediaQuery::MPMediaGroupingComposer: return MPMediaItem::MPMediaItemPropertyComposerPersistentID;
        case MPMediaQuery::MPMediaGroupingGenre: return MPMediaItem::MPMediaItemPropertyGenrePersistentID;
        default: return nullptr;
    }
}

bool isPlaylistPredicate(const MPMediaPropertyPredicate& predicate) {
    return predicate.property() == MPMediaPlaylist::MPMediaPlaylistPropertyPersistentID;
}

// An item without a value for the property fails. Playlist predicates are passed over here since
// playlistPasses judges them; with no predicates left, the item passes.
bool itemPasses(const MPMediaItem& item, const std::vector<std::shared_ptr<MPMediaPropertyPredicate>>& predicates) {
    for (const auto& predicate : predicates) {
        if (isPlaylistPredicate(*predicate)) continue;
        const auto value = item.persistentIDForProperty(predicate->property());
        if (!value || *value != predicate->value()) return false;
    }
    return true;
}

// The counterpart of itemPasses: it looks at playlist predicates alone. Two of them with different
// ids let no playlist through.
bool playlistPasses(const MPMediaPlaylist& playlist,
                    const std::vector<std::shared_ptr<MPMediaPropertyPredicate>>& predicates) {
    for (const auto& predicate : predicates)
        if (isPlaylistPredicate(*predicate) && predicate->value() != playlist.persistentID()) return false;
    return true;
}

}  // namespace

// The library is that of the owner current at construction, and the query goes on using it.
MPMediaQuery::MPMediaQuery(int64_t groupingType)
    : library_(MPMediaLibrary::defaultMediaLibrary()), groupingType_(groupingType) {}

void MPMediaQuery::addFilterPredicate(std::shared_ptr<MPMediaPropertyPredicate> predicate) {
    // Null is dropped here because the filter loops dereference each predicate unchecked.
    if (predicate) predicates_.push_back(std::move(predicate));
}

void MPMediaQuery::removeFilterPredicate(const MPMediaPropertyPredicate& predicate) {
    // Removes each equal predicate, so a filter added twice is gone after one call.
    std::erase_if(predicates_, [&](const auto& held) { return held->isEqual(predicate); });
}

std::vector<std::shared_ptr<const MPMediaItem>> MPMediaQuery::items() const {
    const auto contents = library_->contents();
    const bool byPlaylist = std::any_of(predicates_.begin(), predicates_.end(),
                                        [](const auto& p) { return isPlaylistPredicate(*p); });
    std::vector<std::shared_ptr<const MPMediaItem>> items;
    // With a playlist predicate the items come in the playlist's order, repeats included, and not
    // in the library's title order.
    if (byPlaylist) {
        for (const auto& playlist : contents->playlists) {
            if (!playlistPasses(*playlist, predicates_)) continue;
            for (const auto& item : playlist->items())
                if (itemPasses(*item, predicates_)) items.push_back(item);
        }
        return items;
    }
    for (const auto& item : contents->items)
        if (itemPasses(*item, predicates_)) items.push_back(item);
    return items;
}

std::vector<std::shared_ptr<const MPMediaItemCollection>> MPMediaQuery::collections() const {
    std::vector<std::shared_ptr<const MPMediaItemCollection>> groups;
    // Handled apart from items(), whose flat list no longer tells which playlist a song came from.
    if (groupingType_ == MPMediaGroupingPlaylist) {
        for (const auto& playlist : library_->contents()->playlists) {
            if (!playlistPasses(*playlist, predicates_)) continue;
            std::vector<std::shared_ptr<const MPMediaItem>> items;
            for (const auto& item : playlist->items())
                if (itemPasses(*item, predicates_)) items.push_back(item);
            // A new playlist with the same id and name but only the items that pass. One left
            // without items is still listed, as collectionCount() counts it too.
            groups.push_back(std::make_shared<const MPMediaPlaylist>(playlist->persistentID(), playlist->name(),
                                                                     std::move(items)));
        }
        return groups;
    }
    const auto items = this->items();
    // Each song forms a group of its own, so the groups keep the order of items().
    if (groupingType_ == MPMediaGroupingTitle) {
        for (const auto& item : items)
            groups.push_back(std::make_shared<const MPMediaItemCollection>(std::vector{item}));
        return groups;
    }
    const char* idProperty = groupIDProperty(groupingType_);
    const char* textProperty = groupTextProperty(groupingType_);
    if (!idProperty) return groups;
    // Groups in the order of their names, items in the library's order.
    std::map<uint64_t, std::vector<std::shared_ptr<const MPMediaItem>>> byID;
    std::vector<std::pair<std::string, uint64_t>> names;
    for (const auto& item : items) {
        // Dereferenced unchecked: this needs MPMediaItem to give a value for each of the four
        // grouping ids.
        const uint64_t id = *item->persistentIDForProperty(idProperty);
        auto& members = byID[id];
        // Tested before the item is added, so an id gets one name, taken from its first item.
        // Items with the album ids 5, 9 and 5 give two names and the groups {first, third} and
        // {second}.
        if (members.empty()) names.emplace_back(*item->textForProperty(textProperty), id);
        members.push_back(item);
    }
    // Groups with equal names but different ids stay separate, in the order in which their first
    // items came.
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return platform::Collation::localizedCaseInsensitiveCompare(a.first, b.first) < 0;
    });
    // Each id occurs once in names, so its list can be moved out of the map.
    for (const auto& [name, id] : names)
        groups.push_back(std::make_shared<const MPMediaItemCollection>(std::move(byID[id])));
    return groups;
}

size_t MPMediaQuery::collectionCount() const {
    if (groupingType_ == MPMediaGroupingPlaylist) {
        const auto contents = library_->contents();
        // Filters on item properties play no part here, because collections() keeps a playlist
        // whose items are all filtered out.
        return static_cast<size_t>(std::count_if(contents->playlists.begin(), contents->playlists.end(),
                                                 [&](const auto& playlist) { return playlistPasses(*playlist, predicates_); }));
    }
    const auto items = this->items();
    if (groupingType_ == MPMediaGroupingTitle) return items.size();
    const char* idProperty = groupIDProperty(groupingType_);
    if (!idProperty) return 0;
    // Counts distinct ids, which are what collections() groups by: the album ids 5, 9 and 5 count
    // as 2.
    std::set<uint64_t> ids;
    for (const auto& item : items) ids.insert(*item->persistentIDForProperty(idProperty));
    return ids.size();
}

// Gives the property whose text names a group, and by which collections() sorts. A new grouping
// needs a case here as well as in groupIDProperty.
const char* MPMediaQuery::groupTextProperty(int64_t groupingType) {
    switch (groupingType) {
        case MPMediaGroupingAlbum: return MPMediaItem::MPMediaItemPropertyAlbumTitle;
        case MPMediaGroupingArtist: return MPMediaItem::MPMediaItemPropertyArtist;
        case MPMediaGroupingComposer: return MPMediaItem::MPMediaItemPropertyComposer;
        case MPMediaGroupingGenre: return MPMediaItem::MPMediaItemPropertyGenre;
        default: return nullptr;
    }
}
