#include "media/PhotoLibraryScan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "platform/services/FileManager.h"
#include "platform/services/MainThread.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"

using namespace platform;

namespace {

using ScanClock = std::chrono::steady_clock;

std::optional<FileType> scanEntryType(const std::string& path) {
    auto attributes = FileManager::attributesOfItem(path);
    if (!attributes) return std::nullopt;
    return attributes->type;
}

ScanClock::duration scanSeconds(double seconds) {
    return std::chrono::duration_cast<ScanClock::duration>(std::chrono::duration<double>(seconds));
}

// The readers of every scan. Process-wide: a reader left behind is a thread
// of the process that outlives its scan and the owner that started it.
// Taken after a scan's own lock, never before it.
struct ProcessReaders {
    std::mutex mutex;
    size_t running = 0;               // started and not yet ended
    std::multiset<std::string> held;  // the files readers left behind are still reading
};

ProcessReaders& processReaders() {
    static auto* readers = new ProcessReaders();  // never destroyed: a left-behind reader may end after exit began
    return *readers;
}

}  // namespace

// Shared by the watcher, the readers and the main thread; guarded by `mutex`
// but for `listing`, which only the watcher writes, before any reader starts.
struct PhotoLibraryScan::State {
    // A reader's file: which, since when, and whether it was given up.
    struct Reader {
        std::shared_ptr<WorkerThread> worker;
        size_t index = 0;
        ScanClock::time_point since{};
        bool busy = false;
        bool givenUp = false;
        bool leftBehind = false;  // its file counted among the process's held files
    };

    std::mutex mutex;
    std::condition_variable changed;
    PhotoLibraryListing listing;
    std::vector<std::shared_ptr<PHAsset>> assets;
    std::vector<char> settled;
    size_t next = 0;
    size_t settledCount = 0;
    bool stopped = false;
    std::vector<Reader> readers;
    Done done;

    // The reader of slot `slot`: takes files until none is left, the scan
    // stops or its file was given up.
    void read(size_t slot) {
        for (;;) {
            size_t index = 0;
            std::pair<std::string, std::string> file;  // a copy: a reader left behind outlives the listing
            {
                std::lock_guard lock(mutex);
                if (stopped || readers[slot].givenUp) return;
                // A file a left-behind reader still reads would hold this one too.
                while (next < listing.files.size() && isHeld(listing.files[next].first)) settle(next++);
                if (next >= listing.files.size()) {
                    changed.notify_all();
                    return;
                }
                index = next++;
                file = listing.files[index];
                readers[slot].index = index;
                readers[slot].since = ScanClock::now();
                readers[slot].busy = true;
                changed.notify_all();  // the watcher learns the new deadline
            }
            auto asset = PhotoAssetReader::readAsset(file.first, file.second);
            std::lock_guard lock(mutex);
            readers[slot].busy = false;
            if (readers[slot].leftBehind) {
                readers[slot].leftBehind = false;
                auto& process = processReaders();
                std::lock_guard processLock(process.mutex);
                process.held.erase(process.held.find(file.first));
            }
            if (!settled[index]) {
                assets[index] = std::move(asset);
                settled[index] = 1;
                ++settledCount;
            }
            changed.notify_all();
            if (readers[slot].givenUp) return;
        }
    }

    // Whether a reader left behind still reads the file (under the lock).
    static bool isHeld(const std::string& path) {
        auto& process = processReaders();
        std::lock_guard processLock(process.mutex);
        return process.held.count(path) != 0;
    }

    // Starts a reader in a new slot (under the lock); false when none starts,
    // the process's readers being at their bound or no thread to be had.
    bool addReader(const std::shared_ptr<State>& self) {
        auto& process = processReaders();
        {
            std::lock_guard processLock(process.mutex);
            if (process.running >= kMaxLeftBehind) return false;
            ++process.running;
        }
        // Counted until the thread's body ends, however it ends.
        struct Running {
            ~Running() {
                auto& process = processReaders();
                std::lock_guard processLock(process.mutex);
                --process.running;
            }
        };
        const size_t slot = readers.size();
        readers.emplace_back();
        auto worker = WorkerThread::create("Photo library", [self, slot] {
            Running running;
            self->read(slot);
        });
        readers[slot].worker = worker;
        if (worker->start()) return true;
        readers.pop_back();
        std::lock_guard processLock(process.mutex);
        --process.running;
        return false;
    }

    // Leaves the reader behind (under the lock): nothing waits for it, and
    // its file is known as held until its read returns.
    void leaveBehind(Reader& reader) {
        if (reader.leftBehind) return;
        reader.leftBehind = true;
        reader.worker->leaveBehind();
        auto& process = processReaders();
        std::lock_guard processLock(process.mutex);
        process.held.insert(listing.files[reader.index].first);
    }

    void settle(size_t index) {
        if (settled[index]) return;
        settled[index] = 1;
        ++settledCount;
    }

    // Gives up the files read for longer than the deadline (under the lock):
    // each one's reader is left behind and another takes its place; when
    // none can and no reader of the scan is left, every file left is given up.
    void giveUpLateReads(const std::shared_ptr<State>& self) {
        const auto late = ScanClock::now() - scanSeconds(kAssetDeadlineSeconds);
        const size_t count = readers.size();
        for (size_t slot = 0; slot < count; ++slot) {
            Reader& reader = readers[slot];
            if (!reader.busy || reader.givenUp || reader.since > late) continue;
            reader.givenUp = true;
            settle(reader.index);
            leaveBehind(reader);
            if (next >= listing.files.size() || addReader(self)) continue;
            // While files are left, a reader not given up is still taking them.
            const bool reading = std::any_of(readers.begin(), readers.end(), [](const Reader& r) { return !r.givenUp; });
            if (!reading) {
                for (; next < listing.files.size(); ++next) settle(next);
            }
        }
    }

    // The earliest time a file being read passes its deadline, if any is read.
    std::optional<ScanClock::time_point> nextDeadline() const {
        std::optional<ScanClock::time_point> earliest;
        for (const auto& reader : readers) {
            if (!reader.busy || reader.givenUp) continue;
            const auto due = reader.since + scanSeconds(kAssetDeadlineSeconds);
            if (!earliest || due < *earliest) earliest = due;
        }
        return earliest;
    }
};

PhotoLibraryListing PhotoLibraryScan::listFolder(const std::string& root) {
    PhotoLibraryListing listing;
    const auto names = FileManager::contentsOfDirectory(root, false).value_or(std::vector<std::string>{});
    for (const auto& name : names) {
        const std::string path = TextUtils::pathByAppendingComponent(root, name);
        if (scanEntryType(path) == FileType::regular) listing.files.emplace_back(path, name);
    }
    listing.savedCount = listing.files.size();
    for (const auto& name : names) {
        const std::string path = TextUtils::pathByAppendingComponent(root, name);
        if (scanEntryType(path) != FileType::directory) continue;
        listing.albums.emplace_back(name, listing.files.size());
        for (const auto& inner : FileManager::contentsOfDirectory(path, false).value_or(std::vector<std::string>{})) {
            const std::string innerPath = TextUtils::pathByAppendingComponent(path, inner);
            if (scanEntryType(innerPath) == FileType::regular) listing.files.emplace_back(innerPath, name + "/" + inner);
        }
    }
    return listing;
}

std::shared_ptr<PhotoLibraryScan> PhotoLibraryScan::start(const std::string& root, Done done) {
    QUILL_MAIN_THREAD("PhotoLibraryScan");
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    auto scan = std::make_shared<PhotoLibraryScan>(state);
    // The watcher: lists the folder, starts the readers, gives up late
    // reads, and hands the result to the main thread.
    auto watcher = WorkerThread::create("Photo library scan", [state, root] {
        PhotoLibraryListing listing = listFolder(root);
        std::unique_lock lock(state->mutex);
        if (state->stopped) return;
        const size_t count = listing.files.size();
        state->listing = std::move(listing);
        state->assets.resize(count);
        state->settled.assign(count, 0);
        for (size_t n = 0; n < std::min(kReaders, count / 8 + 1) && count > 0; ++n) {
            if (!state->addReader(state)) break;
        }
        // Without a reader the files are read by none: none makes an asset.
        if (state->readers.empty()) state->settledCount = count;
        while (!state->stopped && state->settledCount < count) {
            if (const auto due = state->nextDeadline())
                state->changed.wait_until(lock, *due);
            else
                state->changed.wait(lock);
            if (!state->stopped) state->giveUpLateReads(state);
        }
        if (state->stopped) return;
        RunLoop::main().post([state] {
            Done finished;
            PhotoLibraryListing result;
            std::vector<std::shared_ptr<PHAsset>> assets;
            {
                std::lock_guard lock(state->mutex);
                if (state->stopped || !state->done) return;
                finished = std::move(state->done);
                state->done = nullptr;
                result = std::move(state->listing);
                assets = std::move(state->assets);
            }
            finished(std::move(result), std::move(assets));
        });
    });
    if (!watcher->start()) {
        // No worker to read on: the library is not read on the main thread,
        // which a file that never answers would hold; it shows empty.
        RunLoop::main().post([state] {
            if (state->done) state->done(PhotoLibraryListing{}, {});
        });
    }
    return scan;
}

void PhotoLibraryScan::cancel() {
    QUILL_MAIN_THREAD("PhotoLibraryScan");
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->done = nullptr;
    const auto stuck = ScanClock::now() - scanSeconds(kLeaveBehindSeconds);
    for (auto& reader : state_->readers)
        if (reader.busy && reader.since <= stuck) state_->leaveBehind(reader);
    state_->changed.notify_all();
}
