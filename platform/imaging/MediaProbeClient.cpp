#include "platform/imaging/MediaProbeClient.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/helper/HelperMessage.h"
#include "platform/helper/HelperProcess.h"
#include "platform/imaging/MediaProbeService.h"

namespace platform {
namespace {

constexpr const char* kProbeName = "quillmere-media";
// The largest answer: a cover copied out of a tag, and the texts.
constexpr uint32_t kMaxAnswer = MediaProbeAnswer::kMaxCoverBytes + (8u << 20);

// How long a probe that closed its socket is given to end, so that its end
// tells whether the file ended it.
constexpr int kEndWaitMs = 5000;

// A file as it is on disk.
using FileKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t, std::string>;

// The probes and the answers kept. Process-wide, as the drawing processes
// are: the probes serve every thread of the process, and the application's
// end stops them all, also one a worker started after the owner ended.
struct ProbeRegistry {
    std::mutex mutex;
    std::condition_variable freed;  // a taken process handed back or ended
    size_t taken = 0;               // processes taken for a file, or being started for one
    std::vector<HelperProcess::Started> idle;
    std::set<pid_t> busy;
    std::map<FileKey, std::pair<MediaProbeAnswer, std::list<FileKey>::iterator>> answers;
    std::list<FileKey> order;  // the answers kept, latest used first
    size_t keptBytes = 0;      // what the answers kept hold
    bool ended = false;
};

ProbeRegistry& probeRegistry() {
    static ProbeRegistry* r = new ProbeRegistry;  // used until the very end of the process
    return *r;
}

// A taken process is handed back or ended: another file may be read. Called
// under the registry's lock.
void releaseTaken() {
    if (probeRegistry().taken > 0) --probeRegistry().taken;
    probeRegistry().freed.notify_all();
}

MediaProbeAnswer probeRefused(const char* why) {
    MediaProbeAnswer answer;
    answer.reason = why;
    return answer;
}

// Hands the process back to wait for the next file, or ends it.
void giveBack(HelperProcess::Started process) {
    {
        std::lock_guard lock(probeRegistry().mutex);
        probeRegistry().busy.erase(process.pid);
        releaseTaken();
        if (!probeRegistry().ended && probeRegistry().idle.size() < MediaProbeClient::kIdleProcesses) {
            probeRegistry().idle.push_back(process);
            return;
        }
    }
    HelperProcess::end(process.pid, process.socket);
}

// Whether a probe that ended without an answer ended of the file's cost:
// its processor time run out, or a fault of the library over the file (a
// refused memory request aborts). Killed (by the application's deadline or
// from outside), ended by a signal to stop, or exited by itself: not the
// file's doing.
bool endedOfTheFile(const std::optional<int>& status) {
    if (!status || !WIFSIGNALED(*status)) return false;
    switch (WTERMSIG(*status)) {
        case SIGXCPU:
        case SIGABRT:
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
        case SIGSYS: return true;
        default: return false;
    }
}

// Sends the file to the process and reads its answer; none when the process
// failed (it is ended and reaped then), with `ofTheFile` saying whether the
// file's cost ended it.
std::optional<MediaProbeAnswer> exchange(HelperProcess::Started& process, int fd, const std::string& extension,
                                         bool* ofTheFile) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MediaProbeClient::kAnswerTimeoutMs);
    char head[HelperMessage::kHeaderBytes];
    std::optional<std::pair<uint32_t, uint32_t>> header;
    std::string payload;
    HelperMessage::Writer out;
    out.text(extension);
    bool sent = HelperMessage::sendFrame(process.socket, MediaProbeService::kProbe, out.payload(), fd);
    bool ok = sent && HelperProcess::receiveAll(process.socket, head, sizeof head, deadline);
    if (ok) header = HelperMessage::header(head, MediaProbeService::kProbe, MediaProbeService::kProbe, kMaxAnswer);
    const bool malformed = ok && !header;
    ok = ok && header;
    if (ok) {
        payload.resize(header->second);
        ok = HelperProcess::receiveAll(process.socket, payload.data(), payload.size(), deadline);
    }
    std::optional<MediaProbeAnswer> answer;
    if (ok) answer = MediaProbeAnswer::fromPayload(payload);
    if (!answer) {
        {
            std::lock_guard lock(probeRegistry().mutex);
            probeRegistry().busy.erase(process.pid);
            releaseTaken();
        }
        // A probe past the deadline was stalled (stopped, or starved of the
        // processor: its own limit ends it first otherwise); one that
        // answered nonsense was turned by the file. Otherwise its end says.
        const bool stalled = std::chrono::steady_clock::now() >= deadline;
        if (stalled) {
            HelperProcess::end(process.pid, process.socket);
            *ofTheFile = false;
        } else if (malformed || (ok && !answer)) {
            HelperProcess::end(process.pid, process.socket);
            *ofTheFile = true;
        } else {
            *ofTheFile = sent && endedOfTheFile(HelperProcess::endAfter(process.pid, process.socket, kEndWaitMs));
        }
    }
    return answer;
}

}  // namespace

std::string MediaProbeClient::probePath() { return HelperProcess::executable(kProbeName, "QUILLMERE_MEDIA_PROBE"); }

MediaProbeAnswer MediaProbeClient::probe(int fd, const std::string& extension) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return probeRefused("The file is not a regular file.");
    const FileKey key{info.st_dev, info.st_ino, info.st_size, info.st_ctim.tv_sec, info.st_ctim.tv_nsec, extension};
    {
        std::lock_guard lock(probeRegistry().mutex);
        ProbeRegistry& r = probeRegistry();
        if (auto kept = r.answers.find(key); kept != r.answers.end()) {
            r.order.splice(r.order.begin(), r.order, kept->second.second);
            return kept->second.first;
        }
    }
    // A probe that ended not of the file's cost (ended from outside, the
    // pipe broke) is asked once more, with another process.
    std::optional<MediaProbeAnswer> answer;
    bool ofTheFile = false;
    for (int attempt = 0; attempt < 2 && !answer && !ofTheFile; ++attempt) {
        const char* why = nullptr;
        HelperProcess::Started process = takeProcess(&why);
        if (process.pid < 0) return probeRefused(why);
        answer = exchange(process, fd, extension, &ofTheFile);
        if (answer) giveBack(process);
    }
    if (!answer && ofTheFile) {
        std::fprintf(stderr, "[media] a file could not be opened within its bounds of memory and time\n");
        answer = probeRefused(MediaProbeAnswer::kOutOfBounds);
    } else if (!answer) {
        std::fprintf(stderr, "[media] the media probe was stopped before it answered; the file is read again later\n");
        answer = probeRefused(MediaProbeAnswer::kProbeStopped);
        answer->again = true;
    }
    // The texts are taken in at the length a row can show.
    answer->cutTagsToShown();
    // A cover copied into the answer is not kept with it: such an answer is
    // asked for again; nor is one not of the file's doing.
    if (!answer->coverBytes.empty() || answer->again) return *answer;
    std::lock_guard lock(probeRegistry().mutex);
    ProbeRegistry& r = probeRegistry();
    if (r.answers.count(key)) return *answer;
    r.order.push_front(key);
    r.answers.emplace(key, std::make_pair(*answer, r.order.begin()));
    r.keptBytes += answer->heldBytes();
    while (r.answers.size() > kKeptAnswers || (r.keptBytes > kKeptAnswerBytes && r.answers.size() > 1)) {
        const auto oldest = r.answers.find(r.order.back());
        r.keptBytes -= oldest->second.first.heldBytes();
        r.answers.erase(oldest);
        r.order.pop_back();
    }
    return *answer;
}

HelperProcess::Started MediaProbeClient::takeProcess(const char** why) {
    HelperProcess::Started process;
    {
        std::unique_lock lock(probeRegistry().mutex);
        ProbeRegistry& r = probeRegistry();
        // At most so many files are read at once: each process may take its
        // whole bound.
        r.freed.wait(lock, [&] { return r.ended || r.taken < kBusyProcesses; });
        if (r.ended) {
            *why = "The application is ending.";
            return process;
        }
        ++r.taken;
        while (!r.idle.empty()) {
            HelperProcess::Started waiting = r.idle.back();
            r.idle.pop_back();
            // One ended from outside while it waited is let go.
            if (::waitpid(waiting.pid, nullptr, WNOHANG) == waiting.pid) {
                ::close(waiting.socket);
                continue;
            }
            process = waiting;
            r.busy.insert(process.pid);
            break;
        }
    }
    // One near the end of its processor time for life is replaced first, so
    // that the file is not what it runs out on.
    if (process.pid > 0 && HelperProcess::processorSeconds(process.pid) + MediaProbeService::kFileSeconds + 1 >=
                               MediaProbeService::kCpuSeconds) {
        {
            std::lock_guard lock(probeRegistry().mutex);
            probeRegistry().busy.erase(process.pid);
        }
        HelperProcess::end(process.pid, process.socket);
    }
    if (process.pid < 0) {
        process = HelperProcess::start(probePath(), kProbeName);
        if (process.pid < 0) {
            std::lock_guard lock(probeRegistry().mutex);
            releaseTaken();
            *why = "The media probe cannot be started.";
            return process;
        }
        std::lock_guard lock(probeRegistry().mutex);
        probeRegistry().busy.insert(process.pid);
        if (probeRegistry().ended) ::kill(process.pid, SIGKILL);
    }
    return process;
}

void MediaProbeClient::giveBackProcess(HelperProcess::Started process, bool usable) {
    if (usable) {
        giveBack(process);
        return;
    }
    {
        std::lock_guard lock(probeRegistry().mutex);
        probeRegistry().busy.erase(process.pid);
        releaseTaken();
    }
    HelperProcess::end(process.pid, process.socket);
}

void MediaProbeClient::endAll() {
    std::vector<HelperProcess::Started> idle;
    {
        std::lock_guard lock(probeRegistry().mutex);
        probeRegistry().ended = true;
        probeRegistry().freed.notify_all();
        idle.swap(probeRegistry().idle);
        // Those at work see their socket's end and reap their own.
        for (pid_t pid : probeRegistry().busy) ::kill(pid, SIGKILL);
    }
    for (auto& process : idle) HelperProcess::end(process.pid, process.socket);
}

void MediaProbeClient::forgetAnswers() {
    std::vector<HelperProcess::Started> idle;
    {
        std::lock_guard lock(probeRegistry().mutex);
        probeRegistry().answers.clear();
        probeRegistry().order.clear();
        probeRegistry().keptBytes = 0;
        idle.swap(probeRegistry().idle);
    }
    for (auto& process : idle) HelperProcess::end(process.pid, process.socket);
}

}  // namespace platform
