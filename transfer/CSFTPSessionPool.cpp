#include "transfer/CSFTPSessionPool.h"

#include "platform/services/ContainerRoot.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/OwnedSetting.h"
#include "platform/services/RunLoop.h"
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPHost.h"

#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Each field with its length in front, so no two tuples read alike.
void appendField(std::string& out, const std::string& field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

// A key file is read up to this size for the identity; larger ones are not
// keys a server would take anyway.
constexpr std::streamsize kMaxKeyFileBytes = 1 << 20;

// True when something arrived on the socket or it broke: an idle SFTP
// session is sent nothing unless the server ends it.
bool socketStirred(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, 0);
    return rc != 0;
}

}  // namespace

CSFTPSessionPool::Session::~Session() { closeAtOnce(*this); }

struct CSFTPSessionPool::LimitsSetting : platform::OwnedSetting<Limits> {};

CSFTPSessionPool::Limits CSFTPSessionPool::limits() { return platform::InstanceOwner::shared<LimitsSetting>()->get(); }

void CSFTPSessionPool::setLimits(Limits limits) { platform::InstanceOwner::shared<LimitsSetting>()->set(limits); }

std::shared_ptr<CSFTPSessionPool> CSFTPSessionPool::create() {
    auto pool = std::make_shared<CSFTPSessionPool>();
    std::weak_ptr<CSFTPSessionPool> weak = pool;
    platform::NotificationCenter::defaultCenter().addObserver(
        weak, CSFTPConfig::kExitNotificationName, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->closeAll();
        });
    return pool;
}

CSFTPSessionPool::~CSFTPSessionPool() {
    platform::NotificationCenter::defaultCenter().removeObserver(this, CSFTPConfig::kExitNotificationName);
    closeAll();
}

std::string CSFTPSessionPool::loginKey(const CSFTPHost& host, const std::string& address) {
    std::string tuple;
    appendField(tuple, host.hostAddress().value_or(""));
    appendField(tuple, address);
    appendField(tuple, std::to_string(host.hostPort()));
    appendField(tuple, host.userName().value_or(""));
    const SFTPLoginType type = host.loginType();
    appendField(tuple, std::to_string(static_cast<int64_t>(type)));
    if (type == SFTPLoginType::PrivateKey) {
        const std::string path = host.keyFilePath();
        appendField(tuple, path);
        // A key longer than the bound is not read (its log-in refuses it).
        const auto read = platform::ContainerRoot::readFile(path, static_cast<size_t>(kMaxKeyFileBytes) + 1);
        appendField(tuple, read ? std::string(read->begin(), read->end()) : std::string());
        appendField(tuple, host.keyfilePassphrase().value_or(""));
    } else {
        appendField(tuple, host.userPassword().value_or(""));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(tuple.data(), tuple.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    static const char* const kHex = "0123456789abcdef";
    std::string key;
    for (unsigned int i = 0; i < length; ++i) {
        key += kHex[digest[i] >> 4];
        key += kHex[digest[i] & 15];
    }
    return key;
}

void CSFTPSessionPool::keep(const std::string& key, std::unique_ptr<Session> session) {
    if (!session) return;
    const Limits settings = limits();
    std::vector<std::unique_ptr<Session>> closing;
    if (key.empty() || settings.capacity == 0 || !(settings.idleSeconds > 0)) {
        closing.push_back(std::move(session));
    } else {
        std::lock_guard lock(mutex_);
        while (idle_.size() >= settings.capacity) {
            closing.push_back(std::move(idle_.front().session));
            idle_.pop_front();
        }
        idle_.push_back({key, std::move(session), platform::RunLoop::main().now()});
        scheduleSweepLocked(settings.idleSeconds);
    }
    for (auto& s : closing) closeAtOnce(*s);
}

std::unique_ptr<CSFTPSessionPool::Session> CSFTPSessionPool::take(
    const std::string& key, const std::optional<std::string>& rememberedHostKey) {
    std::vector<std::unique_ptr<Session>> closing;
    std::unique_ptr<Session> found;
    {
        std::lock_guard lock(mutex_);
        for (auto it = idle_.end(); it != idle_.begin() && !found;) {
            --it;
            if (it->key != key) continue;
            std::unique_ptr<Session> session = std::move(it->session);
            it = idle_.erase(it);
            const bool usable = !socketStirred(session->socket.get()) && rememberedHostKey &&
                                *rememberedHostKey == session->hostKeyHash;
            if (usable) found = std::move(session);
            else closing.push_back(std::move(session));
        }
    }
    for (auto& s : closing) closeAtOnce(*s);
    return found;
}

void CSFTPSessionPool::closeAll() {
    std::deque<Entry> closing;
    {
        std::lock_guard lock(mutex_);
        closing.swap(idle_);
    }
    for (auto& entry : closing) closeAtOnce(*entry.session);
}

size_t CSFTPSessionPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

void CSFTPSessionPool::closeAtOnce(Session& session) {
    if (session.ssh) {
        // Sent only when the socket takes it at once; an idle session's
        // buffers are empty, so it usually goes.
        libssh2_session_disconnect_ex(session.ssh.get(), SSH_DISCONNECT_BY_APPLICATION, "Idle session closed", "");
    }
    // With the socket shut down nothing below waits for the server: each
    // close fails to send and frees what it holds.
    if (session.socket) ::shutdown(session.socket.get(), SHUT_RDWR);
    session.sftp.reset();
    session.ssh.reset();
    session.socket.reset();
}

void CSFTPSessionPool::scheduleSweepLocked(double delay) {
    const double now = platform::RunLoop::main().now();
    // A pass that is due later than the oldest expiry never comes too late;
    // one due in the past was dropped (a reset of the loop) and is replaced.
    if (sweepDue_ >= now && sweepDue_ <= now + delay) return;
    sweepDue_ = now + delay;
    std::weak_ptr<CSFTPSessionPool> weak = weak_from_this();
    platform::RunLoop::main().performAfterDelay(nullptr, delay, [weak] {
        if (auto self = weak.lock()) self->sweep();
    });
}

void CSFTPSessionPool::sweep() {
    const double idleSeconds = limits().idleSeconds;
    std::vector<std::unique_ptr<Session>> closing;
    {
        std::lock_guard lock(mutex_);
        const double now = platform::RunLoop::main().now();
        sweepDue_ = -1;
        while (!idle_.empty() && idle_.front().keptAt + idleSeconds <= now) {
            closing.push_back(std::move(idle_.front().session));
            idle_.pop_front();
        }
        if (!idle_.empty()) scheduleSweepLocked(std::max(0.0, idle_.front().keptAt + idleSeconds - now));
    }
    for (auto& s : closing) closeAtOnce(*s);
}
