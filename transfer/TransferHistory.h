#pragma once
#include "platform/services/FileManager.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CHistoryObject;
class CTaskObject;

// The history of one direction: the last finished transfers, oldest first,
// kept in memory and in their keyed-archive file under Caches. Main thread.
class TransferHistory {
public:
    using HistoryList = std::vector<std::shared_ptr<CHistoryObject>>;
    static constexpr size_t kLimit = 20;

    explicit TransferHistory(std::string fileName) : fileName_(std::move(fileName)) {}

    // Caches/<file name> of the current container.
    std::string filePath() const;
    // The list archived in the file; nothing when the file is missing or
    // does not read as a list of history entries.
    std::optional<HistoryList> load() const;
    // The list in memory; while it is empty, the file's entries are read in.
    HistoryList& entries();
    // Drops the oldest entry while the list holds kLimit or more and appends
    // the task's entry; the file is rewritten by writeAdded, so that the
    // entries of many transfers ending together cost one write.
    void addEntryForTask(const CTaskObject& task);
    // Rewrites the file when entries were added since it was last written:
    // whole at its path at once (it survives the process being killed), made
    // durable later by flushUnflushed. Answers whether it wrote.
    bool writeAdded();
    // Flushes the file a write left unflushed, and its folder; answers
    // whether there was one.
    bool flushUnflushed();
    // Removes those very entries (compared by identity) and rewrites the
    // file, also when the list is now empty.
    void removeEntries(const HistoryList& removed);

private:
    bool write(platform::FileManager::Flush flush);

    std::string fileName_;
    HistoryList entries_;
    bool unflushed_ = false;
    bool added_ = false;
};
