// Transfer rate and peak memory of this system's FTP, FTPS and SFTP clients,
// each beside a peer client against the same server in the same run:
//   FTP  through the task centre  vs the curl tool,                 one vsftpd
//   FTPS (explicit TLS) likewise  vs curl --ssl-reqd -k,             same vsftpd
//   SFTP through the task centre  vs OpenSSH's sftp -b,              one sshd
// over loopback, on one file of random bytes (256 MiB unless told), each
// direction several times; the median rate is reported. Peak memory is the
// resident high-water mark of this process (our side only) during one of our
// transfers, for a 16 MiB and for the big file: it must not grow with the
// file.
//
// An upload meets its source file in the page cache's state a person
// meets: a file just written (its pages still to be written back while it is
// sent) and a file written long ago (on disk, not in the cache). Each run,
// ours and the peer's alike, starts from the same disk: the destinations
// removed from the server (a file sent over an older one would first wait
// for the old one's write-back and discard), everything written before
// flushed, then the source written anew or dropped from the cache; which of
// the two goes first alternates from one repetition to the next.
//
// A second table times the listing of one folder of many empty files (100,000
// unless --list says otherwise; 0 leaves it out) through the FTP and SFTP
// connectors until a browser delegate has the parsed entries, and end to end
// through the FTP and SFTP browser screens, from opening the screen on the
// folder until its rows are described as a person sees them (with this
// process's peak memory meanwhile), beside curl's and sftp's listing of the
// same folder.
//
//   bench_transfer [--reps N] [--mib SIZE] [--only FTP|FTPS|SFTP] [--direction download|upload]
//                  [--source just-written|long-ago] [--list COUNT]
//
// Needs root and the test servers' packages (scripts/setup), as the server
// tests do. scripts/bench-transfer builds and runs it.
#include "BenchContainer.h"
#include "support/SshdServer.h"
#include "support/TestContainer.h"
#include "platform/services/InstanceOwner.h"
#include "support/TestUser.h"
#include "support/VsftpdServer.h"

#include "core/CFileObject.h"
#include "core/CoreArchiveClasses.h"
#include "core/CHostObject.h"
#include "core/Utils.h"
#include "platform/services/AllocatorArenas.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIWindow.h"
#include "remote/CFTPViewController.h"
#include "remote/CSFTPViewController.h"
#include "shell/CNavigationController.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSWrapper.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSFTPWrapperDelegate.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskArchiveClasses.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kSmallMiB = 16;

enum class Protocol { ftp, ftps, sftp };

const char* protocolName(Protocol p) {
    switch (p) {
    case Protocol::ftp:
        return "FTP";
    case Protocol::ftps:
        return "FTPS";
    case Protocol::sftp:
        return "SFTP";
    }
    return "";
}

// Peak resident memory (KiB) since the last resetPeak().
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Writes `mib` MiB of pseudo-random bytes in 1 MiB pieces, never holding
// the file.
bool writeRandomFile(const std::string& path, uint64_t mib, uint64_t seed) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
    uint64_t x = seed | 1;
    bool ok = true;
    for (uint64_t i = 0; i < mib && ok; ++i) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const size_t bytes = block.size() * sizeof(uint64_t);
        ok = ::write(fd, block.data(), bytes) == static_cast<ssize_t>(bytes);
    }
    return ::close(fd) == 0 && ok;
}

// Runs a program with its output discarded; seconds taken, or nothing when
// it failed.
std::optional<double> runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return seconds;
}

// Where an upload's source stands in the page cache when the upload starts.
enum class Source { justWritten, longAgo };

const char* sourceName(Source source) { return source == Source::justWritten ? "just written" : "written long ago"; }

// Flushes what the file system holding the path still has to write.
bool settleDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

// Drops a file's pages from the page cache once they are on disk.
bool dropFromCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::shared_ptr<CFileObject> record(const std::string& folder, const std::string& name, uint64_t size) {
    auto f = std::make_shared<CFileObject>();
    f->setStringFilePath(folder);
    f->setStringFileName(name);
    f->setFileSize(static_cast<int64_t>(size));
    f->setFileFlag(CFileObject::kFlagFile);
    return f;
}

struct Outcome {
    double seconds = 0;
    long peakKiB = 0;
    long switches = 0;  // this process's context switches during the transfer
};

// Context switches of this process so far, voluntary and not: each wake-up
// of a thread of ours during a transfer is one more turn the two cores the
// bench is pinned to give away.
long contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The browser's side of a listing: the entries it was handed, or a failure.
class ListingBrowser : public CFTPWrapperDelegate, public CSFTPWrapperDelegate {
public:
    void didTaskListArray(const std::shared_ptr<CFTPTask>&,
                          const std::shared_ptr<std::vector<std::shared_ptr<CFileObject>>>& list) override {
        answer(list ? list->size() : 0);
    }
    void didTaskErrorMessage(const std::shared_ptr<CFTPTask>&, const std::string&) override { answer(0); }
    void didTaskListArray(const std::shared_ptr<CSFTPTask>&,
                          const std::shared_ptr<std::vector<std::shared_ptr<CFileObject>>>& list) override {
        answer(list ? list->size() : 0);
    }
    void didTaskErrorMessage(const std::shared_ptr<CSFTPTask>&, const std::string&) override { answer(0); }

    bool answered = false;
    size_t entries = 0;

private:
    void answer(size_t count) {
        answered = true;
        entries = count;
    }
};

// Makes `count` empty files in the folder (created when missing).
bool plantEmptyFiles(const std::string& folder, size_t count) {
    platform::FileManager::createDirectory(folder, true);
    for (size_t i = 0; i < count; ++i) {
        const std::string path = folder + "/entry-" + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

class Bench {
public:
    Bench(uint64_t bigMiB) : bigMiB_(bigMiB) {}
    ~Bench() {
        ftpServer_.stop();
        sshServer_.stop();
        container_.close();
    }

    bool setUp() {
        container_.open("quill-transfer-bench");
        CServiceModule::install(CFTPWrapper::serviceModule());
        CServiceModule::install(CFTPSWrapper::serviceModule());
        CServiceModule::install(CSFTPWrapper::serviceModule());
        Utils::setSwitchValueForKey(false, Utils::kSingleTransferKey);
        Utils::setSwitchValueForKey(false, Utils::kImplicitConnKey);

        for (const auto& missing : {ftpServer_.missingPrerequisite(), sshServer_.missingPrerequisite()})
            if (missing) return fail(*missing);
        if (!ftpServer_.start()) return fail("vsftpd: " + ftpServer_.error());
        if (!sshServer_.start()) return fail("sshd: " + sshServer_.error());

        docs_ = platform::Container::documentsPath();
        in_ = docs_ + "/in";
        out_ = docs_ + "/out";
        platform::FileManager::createDirectory(in_);
        platform::FileManager::createDirectory(out_);
        for (const auto& [name, mib] : {std::pair<std::string, uint64_t>{"big.bin", bigMiB_}, {"small.bin", kSmallMiB}}) {
            const std::string sftpFile = sshServer_.sftpFilePath(name);
            if (!writeRandomFile(ftpServer_.homeFilePath(name), mib, 11) || !writeRandomFile(sftpFile, mib, 13) ||
                !quilltest::TestUser::chownTree(sftpFile) || !writeRandomFile(out_ + "/" + name, mib, 17))
                return fail("cannot write the test files");
        }

        // The peers' log-ins: a netrc file for curl (no password on a command
        // line), a key for sftp.
        netrc_ = container_.root() + "/netrc";
        {
            std::ofstream n(netrc_);
            n << "machine " << ftpServer_.host() << " login " << ftpServer_.user() << " password "
              << ftpServer_.password() << "\n";
        }
        ::chmod(netrc_.c_str(), 0600);
        sftpKey_ = sshServer_.makeClientKey("ed25519", "", true);
        if (sftpKey_.empty()) return fail("cannot make the sftp client key");
        return true;
    }

    const std::string& error() const { return error_; }

    // One transfer through the task centre.
    std::optional<Outcome> ours(Protocol protocol, bool download, const std::string& name, uint64_t mib) {
        auto centre = CTaskCenter::sharedTaskCenter();
        platform::FileManager::removeItem(in_ + "/" + name);
        uint64_t mode = download ? CTaskObject::kModeDownload : CTaskObject::kModeUpload;
        std::string remote;
        switch (protocol) {
        case Protocol::ftp:
            mode |= CTaskObject::kModeFTP;
            centre->setupTaskHost(ftpHost());
            remote = download ? "/" : "/up";
            break;
        case Protocol::ftps:
            mode |= CTaskObject::kModeFTPS;
            centre->setupTaskHost(ftpsHost());
            remote = download ? "/" : "/up";
            break;
        case Protocol::sftp:
            mode |= CTaskObject::kModeSFTP;
            centre->setupTaskHost(sftpHost());
            remote = sshServer_.sftpPath() + (download ? "" : "/up");
            platform::FileManager::createDirectory(sshServer_.sftpFilePath("up"));
            quilltest::TestUser::chownTree(sshServer_.sftpFilePath("up"));
            break;
        }
        centre->setupTaskMode(mode);
        centre->setupTaskLocalPath(download ? in_ : out_);
        centre->setupTaskRemotePath(remote);
        centre->addFileObjToFileQueue(record(download ? remote : out_, name, mib << 20));

        const auto& list = download ? centre->downloadArray() : centre->uploadArray();
        // A finished task may still be in the list for a moment: ours is the
        // one the list did not hold before.
        const auto before = list;
        resetPeak();
        const long switchesBefore = contextSwitches();
        const auto began = std::chrono::steady_clock::now();
        centre->dumpTaskObjects();
        std::shared_ptr<CTaskObject> task;
        for (const auto& t : list)
            if (std::find(before.begin(), before.end(), t) == before.end()) task = t;
        if (!task) return std::nullopt;
        platform::RunLoop::main().runUntil(
            [&] { return !task->checkTaskStatu(CTaskObject::kStatuWaiting | CTaskObject::kStatuRunning); }, 3600);
        Outcome o;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        o.peakKiB = peakKilobytes();
        o.switches = contextSwitches() - switchesBefore;
        if (!task->checkTaskStatu(CTaskObject::kStatuFinished)) return std::nullopt;
        return o;
    }

    // The same transfer through the peer client.
    std::optional<double> peer(Protocol protocol, bool download, const std::string& name) {
        const std::string local = in_ + "/peer-" + name;
        platform::FileManager::removeItem(local);
        if (protocol == Protocol::sftp) {
            const std::string batch = container_.root() + "/batch";
            {
                std::ofstream b(batch);
                if (download) b << "get " << sshServer_.sftpFilePath(name) << " " << local << "\n";
                else b << "put " << out_ << "/" << name << " " << sshServer_.sftpFilePath("up/peer-" + name) << "\n";
            }
            return runProgram({"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(sshServer_.port()), "-i",
                               sftpKey_, "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                               "BatchMode=yes", sshServer_.user() + "@" + sshServer_.host()});
        }
        const std::string base = "ftp://" + ftpServer_.host() + ":" + std::to_string(ftpServer_.port()) + "/";
        std::vector<std::string> args = {"/usr/bin/curl", "-sS", "--netrc-file", netrc_};
        if (protocol == Protocol::ftps) {
            args.push_back("--ssl-reqd");
            args.push_back("-k");
        }
        if (download) {
            args.insert(args.end(), {"-o", local, base + name});
        } else {
            args.insert(args.end(), {"-T", out_ + "/" + name, base + "up/peer-" + name});
        }
        return runProgram(args);
    }

    uint64_t bigMiB() const { return bigMiB_; }

    // Readies an upload of the named file from the source state: no
    // destination on the server, the disk settled, then the source written
    // anew (its pages dirty) or dropped from the cache.
    bool prepareUpload(Protocol protocol, const std::string& name, uint64_t mib, Source source) {
        for (const std::string& remote : {name, "peer-" + name}) {
            if (protocol == Protocol::sftp) platform::FileManager::removeItem(sshServer_.sftpFilePath("up/" + remote));
            else platform::FileManager::removeItem(ftpServer_.homeFilePath("up/" + remote));
        }
        const std::string path = out_ + "/" + name;
        if (!settleDisk(docs_)) return false;
        if (source == Source::justWritten) return writeRandomFile(path, mib, ++seed_);
        return dropFromCache(path);
    }

    // Plants the folder "many" of `count` empty files on both servers.
    bool plantListing(size_t count) {
        const std::string sftpFolder = sshServer_.sftpFilePath("many");
        return plantEmptyFiles(ftpServer_.homeFilePath("many"), count) && plantEmptyFiles(sftpFolder, count) &&
               quilltest::TestUser::chownTree(sftpFolder);
    }

    // Seconds until the browser holds the parsed listing of "many", and the
    // number of its entries; nothing when it failed.
    std::optional<std::pair<double, size_t>> ourListing(Protocol protocol) {
        auto browser = std::make_shared<ListingBrowser>();
        auto list = std::make_shared<std::vector<std::shared_ptr<CFileObject>>>();
        const auto began = std::chrono::steady_clock::now();
        if (protocol == Protocol::sftp) {
            CSFTPWrapper::shareSFTPWrapper()->targetListHostWithPathFillArray(
                browser, sftpHost(), sshServer_.sftpFilePath("many"), list);
        } else {
            CFTPWrapper::shareFTPWrapper()->targetListHostWithPathFillArray(browser, ftpHost(), "/many", list);
        }
        platform::RunLoop::main().runUntil([&] { return browser->answered; }, 3600);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (!browser->answered || browser->entries == 0) return std::nullopt;
        return std::make_pair(seconds, browser->entries);
    }

    // Seconds from opening the browser screen on "many" until the screen
    // shows its rows (the description a person reads), the number of listed
    // entries, and the number of rows the screen shows; nothing when the
    // listing failed or the screen shows no entry.
    struct ShownListing {
        double seconds = 0;
        size_t entries = 0;
        size_t rowsShown = 0;
        long peakKiB = 0;  // this process's peak resident memory while the screen opened
    };
    std::optional<ShownListing> ourShownListing(Protocol protocol, size_t count) {
        resetPeak();
        const auto began = std::chrono::steady_clock::now();
        std::shared_ptr<CFileTableViewController> browser;
        if (protocol == Protocol::sftp) {
            auto b = CSFTPViewController::create();
            b->setHostObject(sftpHost());
            b->setFolderPath(sshServer_.sftpFilePath("many"));
            browser = b;
        } else {
            auto b = CFTPViewController::create();
            b->setHostObject(ftpHost());
            b->setFolderPath("/many");
            browser = b;
        }
        // As the server list opens it on a phone: presented in a navigation
        // controller of its own.
        browser->setControllerMode(CFileTableViewController::kModeServerPhone);
        auto root = std::make_shared<platform::UIViewController>();
        auto window = std::make_shared<platform::UIWindow>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->presentViewController(std::make_shared<CNavigationController>(browser), false);
        auto& loop = platform::RunLoop::main();
        loop.runUntil([&] { return browser->fileArray()->size() >= count || platform::DialogView::topDialog(); }, 3600);
        platform::UIDriver driver(window);
        driver.settle();
        const std::string text = driver.screenText();
        ShownListing shown;
        shown.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        shown.entries = browser->fileArray()->size();
        shown.peakKiB = peakKilobytes();
        for (size_t at = text.find("entry-"); at != std::string::npos; at = text.find("entry-", at + 1))
            ++shown.rowsShown;
        root->dismissViewControllerAnimated(false);
        // The screen's alerts and window go with it, as when a person closes it.
        container_.owner().end<platform::DialogView::Layer>();
        container_.owner().end<platform::UIWindow::KeyWindow>();
        loop.runUntil([] { return false; }, 0.2);
        if (shown.entries < count || shown.rowsShown == 0) return std::nullopt;
        return shown;
    }

    // The peer's long listing of the same folder.
    std::optional<double> peerListing(Protocol protocol) {
        if (protocol == Protocol::sftp) {
            const std::string batch = container_.root() + "/batch";
            {
                std::ofstream b(batch);
                b << "ls -l " << sshServer_.sftpFilePath("many") << "\n";
            }
            return runProgram({"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(sshServer_.port()), "-i",
                               sftpKey_, "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                               "BatchMode=yes", sshServer_.user() + "@" + sshServer_.host()});
        }
        return runProgram({"/usr/bin/curl", "-sS", "--netrc-file", netrc_, "-o", "/dev/null",
                           "ftp://" + ftpServer_.host() + ":" + std::to_string(ftpServer_.port()) + "/many/"});
    }

private:
    benchsetup::BenchContainer container_;
    bool fail(const std::string& why) {
        error_ = why;
        return false;
    }

    template <class Host>
    std::shared_ptr<Host> loginOf(const std::string& host, int port, const std::string& user,
                                  const std::string& password) {
        auto h = std::make_shared<Host>();
        h->setHostAddress(host);
        h->setHostPort(static_cast<uint64_t>(port));
        h->setUserName(user);
        h->setUserPassword(password);
        return h;
    }
    std::shared_ptr<CFTPHost> ftpHost() {
        return loginOf<CFTPHost>(ftpServer_.host(), ftpServer_.port(), ftpServer_.user(), ftpServer_.password());
    }
    std::shared_ptr<CFTPSHost> ftpsHost() {
        auto h = loginOf<CFTPSHost>(ftpServer_.host(), ftpServer_.port(), ftpServer_.user(), ftpServer_.password());
        // The server's own certificate, accepted earlier.
        const auto der = ftpServer_.certificateDer();
        h->setIsTrustHost(true);
        h->setTrustedCertificate(std::vector<uint8_t>(der.begin(), der.end()));
        return h;
    }
    std::shared_ptr<CSFTPHost> sftpHost() {
        auto h = loginOf<CSFTPHost>(sshServer_.host(), sshServer_.port(), sshServer_.user(), sshServer_.password());
        h->setLoginType(SFTPLoginType::Password);
        return h;
    }

    static quilltest::VsftpdServer::Options ftpOptions() {
        quilltest::VsftpdServer::Options o;
        // One server for both: plain FTP, and explicit TLS on request.
        o.tls = quilltest::VsftpdServer::Tls::Explicit;
        o.requireTls = false;
        o.homeFiles = {{"up/.keep", ""}};
        return o;
    }

    uint64_t bigMiB_;
    quilltest::VsftpdServer ftpServer_{ftpOptions()};
    quilltest::SshdServer sshServer_;
    std::string docs_, in_, out_, netrc_, sftpKey_, error_;
    uint64_t seed_ = 100;
};

struct Row {
    Protocol protocol;
    bool download;
    std::optional<Source> source;  // uploads
    std::vector<double> ours, peers;  // MB/s
    std::vector<double> switches;     // ours, per big transfer
    long peakBigKiB = 0;
    long peakSmallKiB = 0;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    // The allocator as the application sets it.
    platform::AllocatorArenas::limit();
    int reps = 3;
    uint64_t mib = 256;
    std::string only, direction, sourceOnly;
    size_t listCount = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--list") == 0) listCount = static_cast<size_t>(std::max(0, std::atoi(argv[i + 1])));
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--mib") == 0) mib = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        else if (std::strcmp(argv[i], "--direction") == 0) direction = argv[i + 1];
        else if (std::strcmp(argv[i], "--source") == 0) sourceOnly = argv[i + 1];
    }

    Bench bench(mib);
    if (!bench.setUp()) {
        std::cerr << "bench_transfer: " << bench.error() << "\n";
        return 2;
    }
    const double megabytes = static_cast<double>(mib << 20) / 1e6;

    std::vector<Row> rows;
    for (Protocol p : {Protocol::ftp, Protocol::ftps, Protocol::sftp}) {
        if (!only.empty() && only != protocolName(p)) continue;
        std::vector<Row> planned = {{p, true, std::nullopt, {}, {}, {}}};
        for (Source source : {Source::justWritten, Source::longAgo}) {
            const bool named = sourceOnly.empty() || sourceOnly == (source == Source::justWritten ? "just-written" : "long-ago");
            if (named) planned.push_back({p, false, source, {}, {}, {}});
        }
        for (Row& row : planned) {
            const bool download = row.download;
            if (!direction.empty() && direction != (download ? "download" : "upload")) continue;
            std::cerr << protocolName(p) << (download ? " download" : " upload")
                      << (row.source ? std::string(", ") + sourceName(*row.source) : std::string()) << ":";
            // The small transfer goes first: its peak is the small row's, and
            // the connection, the task files and the history are made before
            // the first timed transfer, as for every later one.
            if (const auto small = bench.ours(p, download, "small.bin", kSmallMiB)) row.peakSmallKiB = small->peakKiB;
            else row.failed = true;
            // The first big upload of a row ran slower than the later ones,
            // and ours goes first in the first repetition: an untimed upload
            // by the peer goes before it.
            if (!row.failed && row.source && bench.prepareUpload(p, "big.bin", mib, *row.source))
                bench.peer(p, download, "big.bin");
            for (int r = 0; r < reps && !row.failed; ++r) {
                std::optional<Outcome> o;
                std::optional<double> s;
                // Ours first in even repetitions, the peer first in odd ones.
                for (int turn = 0; turn < 2; ++turn) {
                    const bool oursNow = (turn == 0) == (r % 2 == 0);
                    if (row.source && !bench.prepareUpload(p, "big.bin", mib, *row.source)) {
                        std::cerr << " (cannot ready the source)";
                        break;
                    }
                    if (oursNow) o = bench.ours(p, download, "big.bin", mib);
                    else s = bench.peer(p, download, "big.bin");
                }
                if (!o || !s) {
                    row.failed = true;
                    std::cerr << " failed";
                    break;
                }
                row.ours.push_back(megabytes / o->seconds);
                row.peers.push_back(megabytes / *s);
                row.peakBigKiB = std::max(row.peakBigKiB, o->peakKiB);
                row.switches.push_back(static_cast<double>(o->switches));
                std::cerr << " " << static_cast<int>(row.ours.back()) << "/" << static_cast<int>(row.peers.back());
            }
            std::cerr << "\n";
            rows.push_back(std::move(row));
        }
    }

    std::printf("\n%d repetitions of %llu MiB over loopback, median rates (MB = 10^6 bytes)\n\n", reps,
                static_cast<unsigned long long>(mib));
    std::printf("| protocol | direction | our MB/s | peer MB/s | ratio | our peak, %llu MiB | our peak, %llu MiB | "
                "our context switches, %llu MiB |\n",
                static_cast<unsigned long long>(kSmallMiB), static_cast<unsigned long long>(mib),
                static_cast<unsigned long long>(mib));
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    bool allDone = true;
    for (const auto& row : rows) {
        const std::string direction = row.download ? std::string("download")
                                                    : std::string("upload, ") + sourceName(row.source.value_or(Source::justWritten));
        if (row.failed) {
            allDone = false;
            std::printf("| %s | %s | failed | | | | | |\n", protocolName(row.protocol), direction.c_str());
            continue;
        }
        const double ours = median(row.ours), peers = median(row.peers);
        std::printf("| %s | %s | %.0f | %.0f | %.2f | %.1f MiB | %.1f MiB | %.0f |\n", protocolName(row.protocol),
                    direction.c_str(), ours, peers, peers > 0 ? ours / peers : 0.0, row.peakSmallKiB / 1024.0,
                    row.peakBigKiB / 1024.0, median(row.switches));
    }
    std::printf("\npeer: the curl tool (FTP; FTPS with --ssl-reqd -k) and OpenSSH sftp -b, against the same servers\n");

    if (listCount > 0) {
        if (!bench.plantListing(listCount)) {
            std::cerr << "bench_transfer: cannot plant the listing folder\n";
            return 2;
        }
        std::printf("\nA folder of %zu entries listed, median of %d (seconds)\n\n", listCount, reps);
        std::printf("| protocol | our connector s | our shown screen s | peer s | connector / peer | screen / peer | "
                    "entries | rows shown | screen peak |\n|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (Protocol p : {Protocol::ftp, Protocol::sftp}) {
            if (!only.empty() && only != protocolName(p)) continue;
            std::vector<double> ours, shown, peers;
            size_t entries = 0, rows = 0;
            long peak = 0;
            std::cerr << protocolName(p) << " listing (connector/screen/peer):";
            for (int r = 0; r < reps; ++r) {
                const auto o = bench.ourListing(p);
                const auto v = bench.ourShownListing(p, listCount);
                const auto s = bench.peerListing(p);
                if (!o || !v || !s) break;
                ours.push_back(o->first);
                shown.push_back(v->seconds);
                peers.push_back(*s);
                entries = o->second;
                rows = v->rowsShown;
                peak = std::max(peak, v->peakKiB);
                std::cerr << " " << o->first << "/" << v->seconds << "/" << *s;
            }
            std::cerr << "\n";
            if (ours.size() != static_cast<size_t>(reps)) {
                allDone = false;
                std::printf("| %s | failed | | | | | | | |\n", protocolName(p));
                continue;
            }
            const double o = median(ours), v = median(shown), q = median(peers);
            std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %zu | %zu | %.1f MiB |\n", protocolName(p), o, v, q,
                        q > 0 ? o / q : 0.0, q > 0 ? v / q : 0.0, entries, rows, peak / 1024.0);
        }
        std::printf("\npeer: curl's LIST and OpenSSH sftp -b \"ls -l\", each a whole run of the tool\n");
    }
    return allDone ? 0 : 1;
}
