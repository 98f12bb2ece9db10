#pragma once
// Shared pieces of the SFTP client tests: a recorder of every report, a
// fixture with a fresh container and short time-outs, host records for the
// sshd fixture, and a loopback relay that can stop passing bytes (a server
// that stops answering) or hold a connection silent from the start.
#include "core/CFileObject.h"
#include "core/CoreHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "support/LoopbackSocket.h"
#include "support/SshdServer.h"
#include "support/TestContainer.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSFTPWrapper.h"
#include "transfer/CSFTPWrapperDelegate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sftptest {

inline std::string testBytes(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

inline std::string readLocal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeLocal(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One report from the connector, in the order the main thread got them.
struct Event {
    std::string kind;  // started progress finished failed canceled listed renamed deleted madedir error
    uint64_t code = 0;
    std::shared_ptr<CTaskObject> task;
    std::string message;
    std::shared_ptr<CSFTPWrapperInterface::FileArray> list;
    uint64_t currentSize = 0;
};

class Recorder : public CWrapperObjectDelegate, public CSFTPWrapperDelegate {
public:
    std::vector<Event> events;
    // Called on the main thread at each progress report, with the task.
    std::function<void(const std::shared_ptr<CTaskObject>&)> onProgress;

    void taskDidStarted(const std::shared_ptr<CTaskObject>& t) override { add("started", t); }
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& t) override {
        add("progress", t);
        if (onProgress) onProgress(t);
    }
    void taskDidFinished(const std::shared_ptr<CTaskObject>& t) override { add("finished", t); }
    void taskDidFailed(const std::shared_ptr<CTaskObject>& t) override { add("failed", t); }
    void taskDidCanceled(const std::shared_ptr<CTaskObject>& t) override { add("canceled", t); }
    void didTaskListArray(const std::shared_ptr<CSFTPTask>& t,
                          const std::shared_ptr<CSFTPWrapperInterface::FileArray>& list) override {
        add("listed", t);
        events.back().list = list;
    }
    void didTaskRenamed(const std::shared_ptr<CSFTPTask>& t) override { add("renamed", t); }
    void didTaskDeleteFile(const std::shared_ptr<CSFTPTask>& t) override { add("deleted", t); }
    void didTaskMakedDirectory(const std::shared_ptr<CSFTPTask>& t) override { add("madedir", t); }
    void didTaskErrorMessage(const std::shared_ptr<CSFTPTask>& t, const std::string& message) override {
        add("error", t);
        events.back().message = message;
    }

    size_t count(const std::string& kind) const {
        size_t n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
    // The number of end reports (finished, failed, canceled) or browse results.
    size_t ends() const {
        size_t n = 0;
        for (const auto& e : events)
            n += e.kind != "started" && e.kind != "progress";
        return n;
    }
    const Event* last(const std::string& kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

private:
    void add(const std::string& kind, const std::shared_ptr<CTaskObject>& t) {
        Event e;
        e.kind = kind;
        e.task = t;
        e.code = t ? t->errorCode() : 0;
        e.currentSize = t ? t->currentSize() : 0;
        events.push_back(std::move(e));
    }
};

// Passes bytes between one client and the server on loopback. While frozen it
// passes nothing in either direction: the server seems to stop answering.
// With a hold, one direction stops after a number of bytes: a transfer
// stands still part-way however fast the machine is, and an end of either
// side (a killed server) still ends the client's connection at once.
class StallingRelay {
public:
    explicit StallingRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
        listener_ = quilltest::LoopbackSocket::listen(&port_).release();
        thread_ = std::thread([this] { run(); });
    }
    ~StallingRelay() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    void freeze(bool frozen) { frozen_ = frozen; }
    // Passes at most `bytes` more towards the server (toServer) or towards
    // the client, then none in that direction. Set before the client connects.
    void holdAfter(bool toServer, size_t bytes) { budget_[toServer ? 0 : 1] = bytes; }
    // A relay with upstream port 0 accepts and never answers.

private:
    void run() {
        int client = -1;
        int server = -1;
        char buf[65536];
        while (!stop_) {
            std::vector<pollfd> fds;
            fds.push_back({listener_, POLLIN, 0});
            if (client >= 0 && server >= 0 && !frozen_) {
                // A direction out of bytes is still read, and what it reads
                // is dropped: left unread, it would fill the sender's buffer,
                // and a killed sender's end would wait behind it for good.
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (accepted >= 0 && client < 0) {
                    client = accepted;
                    if (upstreamPort_ > 0) server = quilltest::LoopbackSocket::connect(upstreamPort_).release();
                } else if (accepted >= 0) {
                    held_.push_back(accepted);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP))) continue;
                const int from = fds[i].fd;
                const int to = from == client ? server : client;
                std::atomic<size_t>& budget = budget_[from == client ? 0 : 1];
                const ssize_t n = ::recv(from, buf, sizeof buf, 0);
                if (n <= 0) {
                    stop_ = true;
                    break;
                }
                const size_t pass = std::min(static_cast<size_t>(n), budget.load());
                budget -= pass;
                size_t done = 0;
                while (done < pass) {
                    const ssize_t w = ::send(to, buf + done, pass - done, MSG_NOSIGNAL);
                    if (w <= 0) break;
                    done += static_cast<size_t>(w);
                }
            }
        }
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
        for (int fd : held_) ::close(fd);
    }

    int upstreamPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> frozen_{false};
    std::atomic<bool> stop_{false};
    // Bytes still to pass towards the server, and towards the client.
    std::atomic<size_t> budget_[2] = {SIZE_MAX, SIZE_MAX};
    std::vector<int> held_;
    std::thread thread_;
};

class SFTPTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        quilltest::TestContainer::SetUp();
        // Generous waits: a refused log-in takes the server's failure delay, and
        // sanitizer builds under parallel load are slow. Time-out tests set their own.
        CSFTPConfig::setTimeouts({15.0, 20.0});
        wrapper = CSFTPWrapper::shareSFTPWrapper();
        recorder = std::make_shared<Recorder>();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // Let every worker end before the container goes.
        platform::RunLoop::main().runUntil([&] { return workersDone(); }, 30.0);
        wrapper->setDelegate({});
        wrapper->setCurrentUITaskObj(nullptr);
        quilltest::TestContainer::TearDown();
    }

    bool workersDone() const {
        for (const auto& t : threads)
            if (t && t->isExecuting()) return false;
        return true;
    }

    static std::shared_ptr<CSFTPHost> hostFor(const quilltest::SshdServer& server, SFTPLoginType loginType = SFTPLoginType::Password,
                                              int port = 0) {
        auto host = std::make_shared<CSFTPHost>();
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(port ? port : server.port()));
        host->setUserName(server.user());
        host->setUserPassword(server.password());
        host->setLoginType(loginType);
        return host;
    }

    // Puts a key file into the key folder and points the record at it.
    static void useKey(const std::shared_ptr<CSFTPHost>& host, const std::string& keyPath,
                       std::optional<std::string> passphrase) {
        const std::string name = std::filesystem::path(keyPath).filename().string();
        std::filesystem::copy_file(keyPath, CSFTPHost::defaultKeyFileDirectory() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        host->setLoginType(SFTPLoginType::PrivateKey);
        host->setKeyfileName(name);
        host->setKeyfilePassphrase(std::move(passphrase));
    }

    // Runs openSession on the calling thread; answers it and leaves the
    // task's error code in `code`.
    int64_t openSessionWith(const std::shared_ptr<CSFTPHost>& host, uint64_t& code) {
        auto task = std::make_shared<CSFTPTask>();
        task->setHostObject(host);
        auto op = CSFTPConfig::create<CSFTPConfig>();
        op->setSftpTask(task);
        op->setSftpWrapper(wrapper);
        op->setHostIPAddress("127.0.0.1");
        const int64_t answer = op->openSession();
        code = task->errorCode();
        op->closeSession();
        return answer;
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    std::shared_ptr<CSFTPWrapper> wrapper;
    std::shared_ptr<Recorder> recorder;
    std::vector<std::shared_ptr<platform::WorkerThread>> threads;
};

}  // namespace sftptest
