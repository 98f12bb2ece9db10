/*
 * Stores password items in one small binary file that is read whole and, on a change, rewritten
 * whole. Each public operation that touches items takes a FileGuard first, then loads and decodes
 * the file, works on that private copy, and saves it only if something changed. An early return
 * therefore leaves the stored items as they were. The helpers ending in Locked rely on the caller
 * holding the guard for the whole read-change-write sequence; without it two threads could each
 * save a copy lacking the other's change.
 */
#include "platform/services/OwnedFolder.h"
#include "platform/services/Keychain.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace platform {
namespace {

// The store is "QKC1", an item count and, per item, four fields (service,
// account, generic, data), each a 32-bit big-endian length and its bytes.
constexpr char kMagic[4] = {'Q', 'K', 'C', '1'};

// Far above any real store (a few hundred small items); a larger file is no store of ours.
constexpr size_t kMaxStoreBytes = 16u << 20;

}  // namespace

// Defined here because the header only declares it; InstanceOwner can still key it, as it uses the
// pointer type.
struct Keychain::FileLock {
    std::mutex mutex;
};

namespace {

// Holds the keychain file's lock, and the lock's holder while it is held.
class FileGuard {
public:
    FileGuard() : held_(InstanceOwner::shared<Keychain::FileLock>()), lock_(held_->mutex) {}

private:
    // Must be declared before lock_: members are destroyed in reverse, so the mutex is unlocked
    // before the reference that keeps it alive is dropped.
    std::shared_ptr<Keychain::FileLock> held_;
    std::lock_guard<std::mutex> lock_;
};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    // Highest byte first: 258 is written as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

template <typename Bytes>
void putField(std::vector<uint8_t>& out, const Bytes& b) {
    // An empty field is just a length of zero, so each item takes at least 16 bytes.
    putU32(out, static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

// Walks a byte vector it does not own, which must outlive it. pos_ never passes the end, so the
// subtraction size minus pos_ cannot wrap around.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool u32(uint32_t& v) {
        if (b_.size() - pos_ < 4) return false;
        v = (uint32_t(b_[pos_]) << 24) | (uint32_t(b_[pos_ + 1]) << 16) | (uint32_t(b_[pos_ + 2]) << 8) |
            uint32_t(b_[pos_ + 3]);
        pos_ += 4;
        return true;
    }
    template <typename Bytes>
    bool field(Bytes& out) {
        uint32_t len = 0;
        // Compares the length with what is left instead of adding it to pos_, so a huge length
        // cannot overflow. On failure pos_ may already stand past the length, so the caller gives
        // up on the whole input.
        if (!u32(len) || b_.size() - pos_ < len) return false;
        out.assign(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   b_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
        pos_ += len;
        return true;
    }
    size_t remaining() const { return b_.size() - pos_; }

private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

// Answers nullopt for damaged input, as opposed to an empty vector for a valid store with no
// items, which is 8 bytes long.
std::optional<std::vector<KeychainItem>> decode(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 8 || !std::equal(kMagic, kMagic + 4, bytes.begin())) return std::nullopt;
    Reader r(bytes);
    uint32_t skip = 0, count = 0;
    // Steps over the four magic bytes compared above; the size check guarantees that this read
    // succeeds.
    r.u32(skip);
    if (!r.u32(count)) return std::nullopt;
    // Checked before the vector is sized, so a damaged count cannot demand a huge allocation. With
    // 40 bytes left, 40 / 16 allows 2 items and a count of 3 is refused.
    if (count > r.remaining() / 16) return std::nullopt;  // each item needs at least four lengths
    std::vector<KeychainItem> items(count);
    for (auto& item : items) {
        if (!r.field(item.service) || !r.field(item.account) || !r.field(item.generic) || !r.field(item.data))
            return std::nullopt;
    }
    // Bytes left over mean the count and the contents disagree, so the file counts as damaged.
    if (r.remaining() != 0) return std::nullopt;
    return items;
}

std::vector<uint8_t> encode(const std::vector<KeychainItem>& items) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    putU32(out, static_cast<uint32_t>(items.size()));
    for (const auto& item : items) {
        putField(out, item.service);
        putField(out, item.account);
        putField(out, item.generic);
        putField(out, item.data);
    }
    return out;
}

// A query with neither field set matches every item, so remove() with it empties the store.
bool matches(const KeychainQuery& q, const KeychainItem& item) {
    return (!q.service || *q.service == item.service) && (!q.account || *q.account == item.account);
}

bool sameIdentity(const KeychainItem& a, const KeychainItem& b) {
    return a.service == b.service && a.account == b.account;
}

// The folder of the store, the application's own: a link in its place is
// set aside, never followed, so no secret is written where it leads.
constexpr const char* kStoreName = "keychain.db";
std::shared_ptr<OwnedFolder> storeFolder() { return OwnedFolder::named("Library/Keychains"); }

// Keeps a store that cannot be used as <store>.damaged, so that the next
// write does not destroy it.
void setAside(const std::string& path, const char* reason) {
    std::fprintf(stderr, "warning: keychain store %s; treated as empty and kept as %s.damaged\n", reason,
                 TextUtils::shownText(path).c_str());
    const std::string aside = std::string(kStoreName) + ".damaged";
    auto folder = storeFolder();
    // Clears an earlier damaged copy to make room, so at most one is kept.
    folder->removeItem(aside);
    folder->moveItem(kStoreName, *folder, aside);
}

// Reads the store; a missing file is an empty keychain, a damaged one or one
// larger than any real store too (set aside).
std::vector<KeychainItem> loadLocked() {
    std::string path = Keychain::keychainFile();
    std::error_code ec;
    // The limit is 16 << 20, or 16,777,216 bytes; EFBIG is told apart from other failures because
    // only then is the file set aside unread.
    auto bytes = storeFolder()->readFile(kStoreName, kMaxStoreBytes, &ec);
    if (!bytes && ec.value() == EFBIG) {
        setAside(path, "is larger than any real one");
        return {};
    }
    if (!bytes) {
        // A missing file is the normal state before the first add, so it gives no warning.
        if (ec.value() != ENOENT)
            std::fprintf(stderr, "warning: keychain store cannot be read (%s); treated as empty\n",
                         ec.message().c_str());
        return {};
    }
    if (auto items = decode(*bytes)) return std::move(*items);
    setAside(path, "is damaged");
    return {};
}

bool saveLocked(const std::vector<KeychainItem>& items) {
    auto folder = storeFolder();
    // Opens the folder so that its mode is set through the descriptor, before the file is written
    // into it.
    auto fd = folder->descriptor();
    if (!fd) return false;
    ::fchmod(fd->get(), 0700);
    return folder->writeAtomically(kStoreName, encode(items), 0600);
}

}  // namespace

// These paths are text for callers and warnings; reading and writing go through storeFolder().
std::string Keychain::keychainFolder() { return Container::libraryPath() + "/Keychains"; }
std::string Keychain::keychainFile() { return keychainFolder() + "/" + kStoreName; }

int32_t Keychain::add(const KeychainItem& item) {
    // One of the two may be empty, but an item with neither would have nothing to identify it.
    if (item.account.empty() && item.service.empty()) return errSecParam;
    FileGuard lock;
    auto items = loadLocked();
    for (const auto& existing : items) {
        if (sameIdentity(existing, item)) return errSecDuplicateItem;
    }
    // Appended last, which gives copyMatching() its oldest-first order.
    items.push_back(item);
    return saveLocked(items) ? errSecSuccess : errSecIO;
}

// Edits the loaded copy in place, so items keep their order. Each item is matched before its own
// fields change.
int32_t Keychain::update(const KeychainQuery& query, const KeychainUpdate& changes) {
    FileGuard lock;
    auto items = loadLocked();
    bool found = false;
    for (auto& item : items) {
        if (!matches(query, item)) continue;
        found = true;
        if (changes.service) item.service = *changes.service;
        if (changes.account) item.account = *changes.account;
        if (changes.generic) item.generic = *changes.generic;
        if (changes.data) item.data = *changes.data;
    }
    if (!found) return errSecItemNotFound;
    // Checked after all changes, since a query may match several items: setting account "c" on
    // items "a" and "b" of one service makes them alike. Returning here drops the copy, so none of
    // the changes is stored.
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (sameIdentity(items[i], items[j])) return errSecDuplicateItem;
    return saveLocked(items) ? errSecSuccess : errSecIO;
}

int32_t Keychain::copyMatching(const KeychainQuery& query, KeychainItem* result) {
    FileGuard lock;
    for (auto& item : loadLocked()) {
        if (!matches(query, item)) continue;
        // A null result turns the call into a plain existence test. Moving out is fine because the
        // loaded vector is a temporary that lives until the loop ends.
        if (result) *result = std::move(item);
        return errSecSuccess;
    }
    return errSecItemNotFound;
}

int32_t Keychain::copyAllMatching(const KeychainQuery& query, std::vector<KeychainItem>* results) {
    FileGuard lock;
    std::vector<KeychainItem> found;
    for (auto& item : loadLocked()) {
        if (matches(query, item)) found.push_back(std::move(item));
    }
    if (found.empty()) return errSecItemNotFound;
    // The caller's vector is replaced, not appended to, and stays untouched when nothing matches.
    if (results) *results = std::move(found);
    return errSecSuccess;
}

int32_t Keychain::remove(const KeychainQuery& query) {
    FileGuard lock;
    auto items = loadLocked();
    size_t before = items.size();
    std::erase_if(items, [&](const KeychainItem& item) { return matches(query, item); });
    // An unchanged size means nothing was erased, so the file is not rewritten.
    if (items.size() == before) return errSecItemNotFound;
    return saveLocked(items) ? errSecSuccess : errSecIO;
}

}  // namespace platform
