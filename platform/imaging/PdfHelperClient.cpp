/*
 * Draws PDF pages in a separate helper process, reached over a socket, so that a damaged or costly
 * file ends that process and not the application. Each client owns one open descriptor and at most
 * one process, started when an exchange needs it and started again after it ends. exchangeMutex_
 * lets one request run at a time, aheadMutex_ guards the list of pages drawn in advance, and
 * processMutex_ guards the process and its socket. Where they nest, they are taken in that order.
 * A process-wide registry shares openings, remembers unreadable files and can end every client.
 */
#include "platform/imaging/PdfHelperClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/helper/HelperProcess.h"
#include "platform/pdf/PdfHelperService.h"
#include "platform/pdf/PdfMessage.h"
#include "platform/pdf/PdfSandbox.h"
#include "platform/services/TextUtils.h"

namespace platform {

namespace {

constexpr const char* kHelperName = "quillmere-pdf";

// A file as it is on disk: its device, inode, size and time of change.
struct FileIdentity {
    // A file replaced by another usually differs in inode, one rewritten in place in size or time,
    // so either change makes the identity unequal.
    uint64_t device = 0, inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
    static FileIdentity of(const struct stat& info) {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
};

// The most files remembered as unreadable (the oldest forgotten first).
constexpr size_t kRememberedUnreadable = 32;

// The drawing processes running, for the application's end. Process-wide:
// the end stops every one of them, also one a worker started after the
// owner ended.
struct Registry {
    std::mutex mutex;
    // Plain pointers, valid only under the mutex: the constructor adds a client and the destructor
    // takes it out under the same lock.
    std::set<PdfHelperClient*> clients;
    // The shared openings, by path and password.
    std::map<std::string, std::weak_ptr<PdfHelperClient>> shared;
    // Files whose opening failed, by path and password, as they were then.
    std::map<std::string, std::pair<FileIdentity, uint64_t>> unreadable;
    // Numbers each failure, so the smallest number marks the oldest one.
    uint64_t failures = 0;
    bool ended = false;
};

// A zero byte cannot occur in a path, so it parts path from password. The "+" keeps an empty
// password apart from none: the key ends in the zero byte without a password, and in "+" with an
// empty one.
std::string sharedKey(const std::string& path, const std::optional<std::string>& password) {
    std::string key = path;
    key += '\0';
    if (password) key += "+" + *password;
    return key;
}

// Whether the file at the path is still the one remembered as unreadable
// (registry's lock held).
bool knownUnreadableLocked(Registry& r, const std::string& key, const std::string& path) {
    auto it = r.unreadable.find(key);
    if (it == r.unreadable.end()) return false;
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && FileIdentity::of(now) == it->second.first) return true;
    // The file has changed or is gone, so the verdict is dropped and the next opening tries
    // afresh.
    r.unreadable.erase(it);
    return false;
}

Registry& registry() {
    static Registry* r = new Registry;  // used until the very end of the process
    return *r;
}

}  // namespace

bool PdfHelperClient::looksLikePdf(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the fstat below then
    // turns away anything but a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[1024];
    // Stays -1 when the file is not a regular one, which ends in the same refusal as a failed
    // read.
    ssize_t got = -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got <= 0) return false;
    const char* end = std::find(head, head + got, '\0');
    static const char kMagic[] = "%PDF";
    return std::search(static_cast<const char*>(head), end, kMagic, kMagic + 4) != end;
}

std::string PdfHelperClient::helperPath() {
    return HelperProcess::executable(kHelperName, "QUILLMERE_PDF_HELPER");
}

// Sets the flag and closes the clients under one hold of the registry's lock. A client constructed
// later sees the flag and starts out closed, so none slips through. Closing takes aheadMutex_ and
// processMutex_ inside that lock, so code holding either must not ask for the registry.
void PdfHelperClient::endAll() {
    std::vector<PdfHelperClient*> running;
    {
        std::lock_guard lock(registry().mutex);
        registry().ended = true;
        running.assign(registry().clients.begin(), registry().clients.end());
        // Killed under the registry's lock: no client can be freed meanwhile.
        for (auto* client : running) client->close();
    }
}

std::shared_ptr<PdfHelperClient> PdfHelperClient::open(const std::string& path,
                                                       const std::optional<std::string>& password, OpenStatus* status,
                                                       const Started& started) {
    // Set first, so every early return below reports the file as unreadable.
    if (status) *status = OpenStatus::Unreadable;
    if (!looksLikePdf(path)) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The client owns the descriptor from here and closes it in its destructor. Each process it
    // starts is given this same descriptor, so a file later put at the path does not change what
    // is drawn.
    auto client = std::make_shared<PdfHelperClient>(path, fd, password);
    client->device_ = info.st_dev;
    client->inode_ = info.st_ino;
    client->size_ = info.st_size;
    client->modifiedSeconds_ = info.st_mtim.tv_sec;
    client->modifiedNanoseconds_ = info.st_mtim.tv_nsec;
    // Called before the exchange that may block and with no lock held, so the caller can stop or
    // close the client from another thread meanwhile.
    if (started) started(client);
    OpenStatus opened = OpenStatus::Unreadable;
    bool answered = false, fileFailed = false;
    {
        std::lock_guard lock(client->exchangeMutex_);
        answered = client->sendOpenLocked(&opened, true);
        // The drawing process said so, or ended while opening it (its bounds
        // of memory and time), rather than being ended by close() or stop()
        // or never starting.
        fileFailed = answered ? opened == OpenStatus::Unreadable
                              : client->lastExchangeReachedProcess_ && !client->lastFailureWasStop_ && !client->closed_;
    }
    if (fileFailed) {
        std::lock_guard lock(registry().mutex);
        auto& r = registry();
        // Assigning again refreshes the number of a file that failed before. At 33 entries the one
        // with the lowest number is dropped.
        r.unreadable[sharedKey(path, password)] = {FileIdentity::of(info), ++r.failures};
        if (r.unreadable.size() > kRememberedUnreadable) {
            r.unreadable.erase(std::min_element(r.unreadable.begin(), r.unreadable.end(), [](const auto& a, const auto& b) {
                return a.second.second < b.second.second;
            }));
        }
    }
    if (!answered) return nullptr;
    if (status) *status = opened;
    // A locked file does get a client, since unlock() needs one.
    if (opened == OpenStatus::Unreadable) return nullptr;
    return client;
}

// Answers from the registry alone. A null result with `known` true means the file is remembered as
// unreadable; with `known` false the caller has to open it.
std::shared_ptr<PdfHelperClient> PdfHelperClient::existingShared(const std::string& path,
                                                                 const std::optional<std::string>& password,
                                                                 OpenStatus* status, bool* known) {
    const std::string key = sharedKey(path, password);
    // Declared before the lock: a hold found and passed over may be the
    // opening's last, and its end takes the registry's lock.
    std::shared_ptr<PdfHelperClient> found;
    std::lock_guard lock(registry().mutex);
    *known = false;
    // A key not seen before gets an empty slot here, which share() later fills or sweeps out.
    found = registry().shared[key].lock();
    if (found && !found->closed_ && found->stillNamesTheFile()) {
        if (status) *status = found->locked_ ? OpenStatus::Locked : OpenStatus::Opened;
        *known = true;
        return found;
    }
    if (knownUnreadableLocked(registry(), key, path)) {
        if (status) *status = OpenStatus::Unreadable;
        *known = true;
    }
    return nullptr;
}

// Settles a race between two threads that opened the same file: the opening stored first wins
// while it is usable, and the other is freed once its holders let go.
std::shared_ptr<PdfHelperClient> PdfHelperClient::share(const std::shared_ptr<PdfHelperClient>& opened) {
    if (!opened) return nullptr;
    // Uses the password given at opening, not one set later by unlock(), so the key matches what
    // existingShared() builds from the same arguments.
    const std::string key = sharedKey(opened->path_, opened->openedWith_);
    std::shared_ptr<PdfHelperClient> found;  // ends after the lock, as in existingShared
    std::lock_guard lock(registry().mutex);
    // Entries of ended openings go as new ones come.
    std::erase_if(registry().shared, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = registry().shared[key];
    found = slot.lock();
    if (found && found != opened && !found->closed_ && found->stillNamesTheFile()) return found;
    slot = opened;
    return opened;
}

// The opening runs without the registry's lock, because it waits for a process. Two callers may
// therefore both open the file, and share() then picks one.
std::shared_ptr<PdfHelperClient> PdfHelperClient::shared(const std::string& path,
                                                         const std::optional<std::string>& password,
                                                         OpenStatus* status) {
    bool known = false;
    if (auto found = existingShared(path, password, status, &known); known) return found;
    return share(open(path, password, status));
}

// Compares the path with the facts recorded from the descriptor, so a replaced, rewritten or
// deleted file stops this opening from being handed out again.
bool PdfHelperClient::stillNamesTheFile() const {
    struct stat now {};
    if (::stat(path_.c_str(), &now) != 0) return false;
    return now.st_dev == device_ && now.st_ino == inode_ && now.st_size == size_ &&
           now.st_mtim.tv_sec == modifiedSeconds_ && now.st_mtim.tv_nsec == modifiedNanoseconds_;
}

PdfHelperClient::PdfHelperClient(std::string path, int fd, std::optional<std::string> password)
    : path_(std::move(path)), fd_(fd), openedWith_(password), password_(std::move(password)) {
    std::lock_guard lock(registry().mutex);
    if (registry().ended) closed_ = true;
    registry().clients.insert(this);
}

// Leaves the registry first, so endAll() cannot reach a client being destroyed. Then close() kills
// the process, the two locks wait for users still inside, and the descriptor goes last.
PdfHelperClient::~PdfHelperClient() {
    {
        std::lock_guard lock(registry().mutex);
        registry().clients.erase(this);
    }
    close();
    std::lock_guard exchange(exchangeMutex_);
    std::lock_guard process(processMutex_);
    endProcessLocked();
    ::close(fd_);
}

void PdfHelperClient::stop() {
    // Raised before aheadMutex_ is taken. A waiter either sees the new count when it checks or is
    // already asleep when the notification comes. Draws that began under the old count give up;
    // later ones may start a new process.
    ++stops_;
    {
        std::lock_guard lock(aheadMutex_);
        ahead_.pages.clear();
        ahead_.kept.clear();
        ahead_.failed.clear();
    }
    aheadTurn_.notify_all();
    {
        std::lock_guard process(processMutex_);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // Marks the death as intended, so the exchange that fails from it does not blame the page.
        stopSent_ = true;
    }
    // The exchange under way, if any, sees the socket close and reaps the
    // process; else it is reaped here.
    if (exchangeMutex_.try_lock()) {
        {
            std::lock_guard process(processMutex_);
            endProcessLocked();
        }
        exchangeMutex_.unlock();
    }
}

void PdfHelperClient::close() {
    // Set before stop() takes the process lock: a start running at the same time either sees the
    // flag or has already recorded the process that stop() kills.
    closed_ = true;
    stop();
}

bool PdfHelperClient::startLocked() {
    // endAll() closes every client under the registry's lock, taking each
    // one's process lock: the order is never the reverse here.
    std::lock_guard process(processMutex_);
    // A killed process keeps its number until it is reaped, and the next test would take it for a
    // running one.
    if (stopSent_) endProcessLocked();
    if (pid_ > 0) return true;
    if (closed_) return false;
    const HelperProcess::Started started = HelperProcess::start(helperPath(), kHelperName, {fd_});
    if (started.pid < 0) return false;
    pid_ = started.pid;
    socket_ = started.socket;
    stopSent_ = false;
    return true;
}

void PdfHelperClient::endProcessLocked() {
    HelperProcess::end(pid_, socket_);
    // The mark belongs to the process just ended and must not carry over to the next.
    stopSent_ = false;
}

// Sends one frame and waits for one answer of the same kind, with exchangeMutex_ held by the
// caller. Any failure ends the process, since a late or half-read answer left in the socket would
// be taken for the reply to the next request. The two flags tell the caller whether a process was
// reached and whether a stop caused the failure.
bool PdfHelperClient::exchangeLocked(uint32_t kind, const std::string& payload, std::string& answer) {
    lastExchangeReachedProcess_ = false;
    lastFailureWasStop_ = false;
    if (closed_ || !startLocked()) return false;
    lastExchangeReachedProcess_ = true;
    int socket = -1;
    {
        // Held only to copy the socket: holding it through the wait would keep stop() from killing
        // the process.
        std::lock_guard process(processMutex_);
        socket = socket_;
    }
    // One deadline covers both header and body, so a slow answer does not get the time twice.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    char head[PdfMessage::kHeaderBytes];
    bool ok = PdfMessage::sendFrame(socket, static_cast<PdfMessage::Kind>(kind), payload) &&
              HelperProcess::receiveAll(socket, head, sizeof head, deadline);
    if (ok) {
        const auto header = PdfMessage::header(head);
        ok = header && static_cast<uint32_t>(header->first) == kind;
        if (ok) {
            answer.resize(header->second);
            ok = HelperProcess::receiveAll(socket, answer.data(), answer.size(), deadline);
        }
    }
    if (!ok) {
        std::lock_guard process(processMutex_);
        // Copied before endProcessLocked() clears the mark.
        lastFailureWasStop_ = stopSent_;
        endProcessLocked();
    }
    return ok;
}

// Answers false when no usable reply came; otherwise `status` holds the verdict on the file. Used
// both for the first opening and to reopen the file in a restarted process.
bool PdfHelperClient::sendOpenLocked(OpenStatus* status, bool first) {
    PdfMessage::Writer out;
    // The leading byte tells an empty password from none, as the text is empty in both cases.
    out.u8(password_ ? 1 : 0);
    out.text(password_.value_or(std::string()));
    std::string answer;
    if (!exchangeLocked(static_cast<uint32_t>(PdfMessage::Kind::Open), out.payload(), answer)) return false;
    PdfMessage::Reader in(answer);
    const uint32_t opened = in.u32();
    const bool encrypted = in.u8() != 0;
    const int count = in.i32();
    const bool hasId = in.u8() != 0;
    std::string id = in.text();
    // A number beyond the known states is treated as a malformed answer before it is cast.
    if (!in.ok() || opened > static_cast<uint32_t>(OpenStatus::Unreadable)) return false;
    *status = static_cast<OpenStatus>(opened);
    if (*status == OpenStatus::Opened && count <= 0) *status = OpenStatus::Unreadable;
    // A restarted process only has to open the file again; the facts learned the first time stand.
    if (!first) return true;
    encrypted_ = encrypted;
    locked_ = *status == OpenStatus::Locked;
    pageCount_ = *status == OpenStatus::Opened ? count : 0;
    if (hasId) pdfId_ = std::move(id);
    return true;
}

bool PdfHelperClient::unlock(const std::string& password) {
    std::lock_guard lock(exchangeMutex_);
    if (!locked_) return true;
    PdfMessage::Writer out;
    out.text(password);
    std::string answer;
    if (!exchangeLocked(static_cast<uint32_t>(PdfMessage::Kind::Unlock), out.payload(), answer)) return false;
    PdfMessage::Reader in(answer);
    const bool opened = in.u8() != 0;
    const int count = in.i32();
    if (!in.ok() || !opened) return false;
    // Kept so that a restarted process is opened with the password that works.
    password_ = password;
    locked_ = false;
    pageCount_ = std::max(0, count);
    return true;
}

// Needs aheadMutex_. With pages 4, 5 and 6 listed at 800 x 1000, page 5 at that size is Listed and
// page 9 has LeftTheList. Page 5 at 400 x 500, or without text and links, is NotListed and is
// drawn on its own.
PdfHelperClient::AheadStanding PdfHelperClient::standingLocked(int page, int width, int height,
                                                                bool withTextAndLinks) const {
    if (!withTextAndLinks || ahead_.pages.empty() || width != ahead_.width || height != ahead_.height)
        return AheadStanding::NotListed;
    return std::find(ahead_.pages.begin(), ahead_.pages.end(), page) != ahead_.pages.end()
               ? AheadStanding::Listed
               : AheadStanding::LeftTheList;
}

void PdfHelperClient::setPagesAhead(std::vector<int> pages, int width, int height) {
    // The front of the list is drawn first, so the cut falls on the pages wanted last.
    if (pages.size() > kMaxPagesAhead) pages.resize(kMaxPagesAhead);
    {
        std::lock_guard lock(aheadMutex_);
        // A page being drawn ahead that is no longer wanted is given up at
        // once (its process ended; the next page starts a new one), so that
        // a costly page passed on the way holds no one up.
        if (ahead_.drawing != 0 && (width != ahead_.width || height != ahead_.height ||
                                    std::find(pages.begin(), pages.end(), ahead_.drawing) == pages.end())) {
            std::lock_guard process(processMutex_);
            if (pid_ > 0) {
                ::kill(pid_, SIGKILL);
                stopSent_ = true;
            }
            // Cleared so that another new list, arriving before the drawing thread returns, does
            // not kill a process again for the same page.
            ahead_.drawing = 0;
        }
        // Kept pages are looked up by number alone, so those of another size have to go.
        if (width != ahead_.width || height != ahead_.height) ahead_.kept.clear();
        std::erase_if(ahead_.kept, [&](const auto& entry) {
            return std::find(pages.begin(), pages.end(), entry.first) == pages.end();
        });
        ahead_.pages = std::move(pages);
        ahead_.width = width;
        ahead_.height = height;
        // A new list gives failed pages another try, except those in killerPages_.
        ahead_.failed.clear();
    }
    aheadTurn_.notify_all();
}

// Works through the list on the calling thread until nothing is left to draw or a stop comes. The
// `running` flag admits one such thread; a second returns at once. Each round reads the list anew,
// so a list set meanwhile takes effect at the next page.
void PdfHelperClient::drawPagesAhead() {
    const uint64_t stops = stops_;
    {
        std::lock_guard lock(aheadMutex_);
        if (ahead_.running || ahead_.pages.empty()) return;
        ahead_.running = true;
    }
    for (;;) {
        {
            std::unique_lock lock(aheadMutex_);
            // Lets draws outside the list go first; without this wait the loop could take
            // exchangeMutex_ again ahead of them.
            aheadTurn_.wait(lock, [&] { return waitingDraws_ == 0 || stops != stops_; });
        }
        std::lock_guard exchange(exchangeMutex_);
        std::unique_lock lock(aheadMutex_);
        int next = 0;
        if (stops == stops_ && !closed_ && !locked_) {
            for (int page : ahead_.pages) {
                if (page >= 1 && page <= pageCount_ && !ahead_.kept.count(page) && !ahead_.failed.count(page) &&
                    !killerPages_.count(page)) {
                    next = page;
                    break;
                }
            }
        }
        if (next == 0) {
            // Cleared under the lock that found no work, then announced, so a drawPage() waiting
            // for a listed page wakes and draws it itself.
            ahead_.running = false;
            lock.unlock();
            aheadTurn_.notify_all();
            return;
        }
        const int width = ahead_.width, height = ahead_.height;
        ahead_.drawing = next;
        // Released during the drawing, so that setPagesAhead() and stop() can get in and end a
        // costly page.
        lock.unlock();
        Page drawn = drawLocked(next, width, height, true);
        lock.lock();
        ahead_.drawing = 0;
        // The list may have changed during the drawing; a page or size no longer wanted is
        // dropped.
        if (standingLocked(next, width, height, true) == AheadStanding::Listed) {
            if (drawn.bitmap) {
                ahead_.kept[next] = std::move(drawn);
            } else if (!lastFailureWasStop_) {
                // Wakes those waiting for this page with an empty result and keeps the loop from
                // choosing it again. A stopped drawing is not recorded, as the page itself did not
                // fail.
                ahead_.failed.insert(next);
            }
        }
        lock.unlock();
        aheadTurn_.notify_all();
    }
}

PdfHelperClient::Page PdfHelperClient::drawPage(int page, int width, int height, bool withTextAndLinks) {
    const uint64_t stops = stops_;
    bool listed = false;
    {
        std::unique_lock lock(aheadMutex_);
        // A listed page is the drawing ahead's to make, in the reader's
        // order, unless no thread is drawing ahead.
        aheadTurn_.wait(lock, [&] {
            return stops != stops_ || standingLocked(page, width, height, withTextAndLinks) != AheadStanding::Listed ||
                   ahead_.kept.count(page) || ahead_.failed.count(page) || !ahead_.running;
        });
        if (stops != stops_) return Page{};
        const AheadStanding standing = standingLocked(page, width, height, withTextAndLinks);
        // The reader has moved on, so an empty page is answered and no time is spent drawing it.
        if (standing == AheadStanding::LeftTheList) return Page{};
        listed = standing == AheadStanding::Listed;
        if (listed) {
            if (auto kept = ahead_.kept.find(page); kept != ahead_.kept.end()) return kept->second;
            if (ahead_.failed.count(page)) return Page{};
        } else {
            // Counted before waiting for exchangeMutex_, which makes the drawing ahead hold back.
            // Nothing returns between here and the matching decrement.
            ++waitingDraws_;
        }
    }
    std::unique_lock exchange(exchangeMutex_);
    if (!listed) {
        {
            std::lock_guard lock(aheadMutex_);
            --waitingDraws_;
        }
        aheadTurn_.notify_all();
    }
    // A stop may have come while this thread waited for its turn.
    if (stops != stops_) return Page{};
    if (listed) {
        std::lock_guard lock(aheadMutex_);
        // Another thread may have drawn the page in the meantime.
        if (auto kept = ahead_.kept.find(page); kept != ahead_.kept.end()) return kept->second;
    }
    Page drawn = drawLocked(page, width, height, withTextAndLinks);
    if (listed && drawn.bitmap) {
        std::lock_guard lock(aheadMutex_);
        if (standingLocked(page, width, height, withTextAndLinks) == AheadStanding::Listed) ahead_.kept[page] = drawn;
    }
    return drawn;
}

// Draws one page with exchangeMutex_ held, first making sure that a process has the file open. A
// result without a bitmap means the page was not drawn, though its size, text and links may still
// be filled.
PdfHelperClient::Page PdfHelperClient::drawLocked(int page, int width, int height, bool withTextAndLinks) {
    Page drawn;
    // A page that ended a process before is refused at once, so it cannot cost a restart each time
    // it is shown.
    if (locked_ || page < 1 || page > pageCount_ || width <= 0 || height <= 0 || killerPages_.count(page)) return drawn;
    // A process that ended on an earlier page is started again on the same
    // file, opened as before.
    bool running = false;
    {
        std::lock_guard process(processMutex_);
        // A process stopped while no drawing was under way is reaped here.
        if (stopSent_) endProcessLocked();
        // One near the end of its processor time for life is replaced before
        // the page, so that the page is not what it runs out on.
        if (pid_ > 0 && HelperProcess::processorSeconds(pid_) + PdfHelperService::kDrawSeconds + 1 >= PdfSandbox::kCpuSeconds)
            endProcessLocked();
        running = pid_ > 0;
    }
    if (!running) {
        OpenStatus status = OpenStatus::Unreadable;
        if (!sendOpenLocked(&status, false) || status != OpenStatus::Opened) return drawn;
    }
    PdfMessage::Writer out;
    out.i32(page);
    out.i32(std::min(width, kMaxRenderSide));
    out.i32(std::min(height, kMaxRenderSide));
    out.u8(withTextAndLinks ? 1 : 0);
    // The answer's room is kept from page to page: a page's pixels arrive in
    // memory already touched.
    std::string& answer = answerBuffer_;
    if (!exchangeLocked(static_cast<uint32_t>(PdfMessage::Kind::Draw), out.payload(), answer)) {
        if (!closed_ && !lastFailureWasStop_) {
            // The process failed on this page without being told to stop, so later calls skip the
            // page while the others stay drawable.
            killerPages_.insert(page);
            std::fprintf(stderr, "[pdf] page %d of %s could not be drawn within its bounds of memory and time\n",
                         page, TextUtils::shownText(path_).c_str());
        }
        return drawn;
    }
    PdfMessage::Reader in(answer);
    const bool hasPixels = in.u8() != 0;
    drawn.size.width = in.f64();
    drawn.size.height = in.f64();
    const int w = in.i32(), h = in.i32();
    // A view into the answer buffer, so the pixels must be copied before that buffer is released
    // below.
    const std::string_view pixels = in.view();
    drawn.text = in.text();
    const uint32_t count = in.u32();
    // The count comes from the answer; testing the reader each time ends the loop when the data
    // runs out, however large the count.
    for (uint32_t i = 0; in.ok() && i < count; ++i) {
        Link link;
        const double x = in.f64(), y = in.f64(), lw = in.f64(), lh = in.f64();
        link.area = Rect(x, y, lw, lh);
        link.kind = in.u32() == 1 ? Link::Kind::Page : Link::Kind::Uri;
        link.uri = in.text();
        link.page = in.i32();
        drawn.links.push_back(std::move(link));
    }
    if (!in.ok()) return Page{};
    // The byte count must match the stated sides exactly, or the copy could read past the answer:
    // 600 x 800 needs 1,920,000 bytes. On a mismatch the text and links are still returned,
    // without a bitmap.
    if (hasPixels && w > 0 && h > 0 && w <= kMaxRenderSide && h <= kMaxRenderSide &&
        pixels.size() == static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
        drawn.bitmap = pagePool_.copyOf(w, h, reinterpret_cast<const uint8_t*>(pixels.data()));
    }
    // A zoomed page's room is not kept.
    if (answer.capacity() > kKeptAnswerBytes) std::string().swap(answer);
    return drawn;
}

}  // namespace platform
