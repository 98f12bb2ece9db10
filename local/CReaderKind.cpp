/*
 * Holds the installed viewer kinds in a table belonging to the current instance owner and matches
 * files against them. A mutex in the table guards its list, and lookups answer empty when the
 * owner has no table. The kinds are shared as const objects, so one handed out earlier stays valid
 * after install() puts another in its place.
 */
#include "local/CReaderKind.h"

#include <algorithm>
#include <mutex>

#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/QLPreviewController.h"

using namespace platform;

// The installed kinds of the current owner, in classification order.
struct CReaderKind::Table {
    std::mutex mutex;
    std::vector<std::shared_ptr<const CReaderKind>> kinds;
};

const std::string& CReaderOpening::currentFile() const {
    // The result is a reference, so an index out of range answers a static empty string: with 3
    // paths, 0 to 2 are accepted and -1 or 3 are not.
    static const std::string none;
    if (index < 0 || index >= static_cast<int64_t>(paths.size())) return none;
    return paths[static_cast<size_t>(index)];
}

bool CReaderKind::takes(const std::string& path) const {
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) return false;
    return !needsPreview || QLPreviewController::canPreviewItem(path);
}

bool CReaderKind::isKindOf(const std::string& path) const { return recognises ? recognises(path) : takes(path); }

void CReaderKind::install(CReaderKind kind) {
    auto table = InstanceOwner::shared<CReaderKind::Table>();
    auto made = std::make_shared<const CReaderKind>(std::move(kind));
    std::lock_guard lock(table->mutex);
    auto same = std::find_if(table->kinds.begin(), table->kinds.end(),
                             [&](const auto& k) { return k->type == made->type; });
    // Replacing in place keeps the classification order: with types 1, 2 and 3 installed, a new
    // type 2 stays second.
    if (same != table->kinds.end()) {
        *same = std::move(made);
    } else {
        table->kinds.push_back(std::move(made));
    }
}

std::vector<std::shared_ptr<const CReaderKind>> CReaderKind::installed() {
    auto table = InstanceOwner::installed<CReaderKind::Table>();
    if (!table) return {};
    std::lock_guard lock(table->mutex);
    return table->kinds;
}

std::shared_ptr<const CReaderKind> CReaderKind::ofType(int32_t type) {
    auto table = InstanceOwner::installed<CReaderKind::Table>();
    if (!table) return nullptr;
    std::lock_guard lock(table->mutex);
    for (const auto& kind : table->kinds) {
        if (kind->type == type) return kind;
    }
    return nullptr;
}
