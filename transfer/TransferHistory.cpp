/*
 * Keeps a bounded list of finished transfers in memory and mirrors it to one archive file. Adding
 * an entry only marks the list as changed, so a caller must follow with writeAdded, and later
 * flushUnflushed, while removal writes and flushes at once. Both paths end in write, which settles
 * the two flags.
 */
#include "transfer/TransferHistory.h"

#include "core/CHistoryObject.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/Container.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "transfer/CTaskObject.h"

#include <algorithm>
#include <set>

std::string TransferHistory::filePath() const { return platform::Container::cachesPath() + "/" + fileName_; }

std::optional<TransferHistory::HistoryList> TransferHistory::load() const {
    static const std::set<std::string> allowed = {CHistoryObject::kArchiveClassName};
    auto objects = platform::KeyedUnarchiver::unarchiveObjectArrayWithFile(filePath(), allowed);
    if (!objects) return std::nullopt;
    HistoryList history;
    history.reserve(objects->size());
    for (auto& object : *objects) {
        auto entry = std::dynamic_pointer_cast<CHistoryObject>(object);
        // One object of another type rejects the whole file, so no partial list is returned.
        if (!entry) return std::nullopt;
        history.push_back(std::move(entry));
    }
    return history;
}

TransferHistory::HistoryList& TransferHistory::entries() {
    // Emptiness doubles as the not-yet-loaded mark; a failed load leaves the list empty and the
    // next call tries again.
    if (entries_.empty()) {
        if (auto loaded = load()) entries_ = std::move(*loaded);
    }
    return entries_;
}

bool TransferHistory::write(platform::FileManager::Flush flush) {
    std::vector<std::shared_ptr<platform::Archivable>> objects(entries_.begin(), entries_.end());
    const auto bytes = platform::KeyedArchiver::archivedDataWithRootObjectArray(objects);
    // On failure both flags keep their values, so added entries stay pending for the next
    // writeAdded.
    if (!bytes || !platform::OwnedFolder::named("Library/Caches")->writeAtomically(fileName_, *bytes, 0644, flush))
        return false;
    unflushed_ = flush != platform::FileManager::Flush::fileAndFolder;
    added_ = false;
    return true;
}

void TransferHistory::addEntryForTask(const CTaskObject& task) {
    // Loads the saved entries first; otherwise the next write would replace them with the new one
    // alone.
    HistoryList& history = entries();
    while (history.size() >= kLimit) history.erase(history.begin());
    // From 20 entries the loop leaves 19, and this makes 20 again.
    history.push_back(CHistoryObject::initWithTaskObj(task));
    added_ = true;
}

bool TransferHistory::writeAdded() { return added_ && write(platform::FileManager::Flush::none); }

bool TransferHistory::flushUnflushed() {
    if (!unflushed_) return false;
    unflushed_ = false;
    auto caches = platform::OwnedFolder::named("Library/Caches");
    caches->syncItem(fileName_);
    caches->sync();
    return true;
}

void TransferHistory::removeEntries(const HistoryList& removed) {
    HistoryList& history = entries();
    std::erase_if(history, [&](const std::shared_ptr<CHistoryObject>& entry) {
        return std::find(removed.begin(), removed.end(), entry) != removed.end();
    });
    // Also carries entries added but not yet written.
    write(platform::FileManager::Flush::fileAndFolder);
}
