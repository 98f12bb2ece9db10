/*
 * Names, writes and reads the small hidden file that records which part of a chain runs next. Both
 * the chain GUID taken from a name and the part GUID taken from the content must pass the task
 * GUID check, so a stray or damaged file reads as absent.
 */
#include "transfer/ChainPartRecord.h"

#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "transfer/CTaskObject.h"

#include <string_view>
#include <vector>

namespace {
// A GUID and a line end; anything longer is not a record.
constexpr size_t kMaxRecordBytes = 64;
}  // namespace

std::string ChainPartRecord::nameFor(const std::string& chainGUID) { return "." + chainGUID + kSuffix; }

std::optional<std::string> ChainPartRecord::chainOfName(const std::string& name) {
    const std::string_view suffix = kSuffix;
    // The dot and ".part" take 6 characters, so a name needs at least 7 to leave any chain text.
    if (name.size() <= 1 + suffix.size() || name.front() != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string chain = name.substr(1, name.size() - 1 - suffix.size());
    if (!CTaskObject::isValidTaskGUUID(chain)) return std::nullopt;
    return chain;
}

bool ChainPartRecord::write(platform::OwnedFolder& folder, const std::string& chainGUID, const std::string& partGUID) {
    const std::string text = partGUID + "\n";
    return folder.writeAtomically(nameFor(chainGUID), std::vector<uint8_t>(text.begin(), text.end()), 0644,
                                  platform::FileManager::Flush::none);
}

std::optional<std::string> ChainPartRecord::read(int folderFd, const std::string& chainGUID) {
    auto bytes = platform::FileManager::readFileAt(folderFd, nameFor(chainGUID), kMaxRecordBytes);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Drops the line end that write() adds; text without one is accepted too.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!CTaskObject::isValidTaskGUUID(text)) return std::nullopt;
    return text;
}
