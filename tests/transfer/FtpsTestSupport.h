/*
 * Lets a test play the user who is asked about a server's certificate, and builds the values it
 * compares with. Each delegate call becomes one event holding the task's error code and thread at
 * that moment; the certificate question also copies what was presented before it is answered. The
 * answer is chosen beforehand, or left open so that the test can give it later through the
 * operation kept in waiting. The helpers format a certificate's digest, fill a host record from a
 * running test server and switch implicit connections.
 */
#pragma once
// Shared pieces of the FTPS tests: a browser that answers the certificate
// question as told and records what the connector tells it, and server
// records for the test servers.
#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/RunLoop.h"
#include "support/VsftpdServer.h"
#include "transfer/CFTPSConfig.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPSWrapperDelegate.h"

#include <openssl/evp.h>

#include <cstdio>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ftpstest {

// A certificate's SHA-256 as it is shown: upper-case hexadecimal pairs
// joined by ":".
inline std::string sha256Pairs(const std::vector<unsigned char>& der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(der.data(), der.size(), digest, &n, EVP_sha256(), nullptr);
    std::string out;
    char pair[4];
    for (unsigned int i = 0; i < n; ++i) {
        // Every pair but the first brings its own colon, so bytes 0A and FF give "0A:FF". A colon,
        // two digits and the closing null fill the four characters of pair exactly.
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        out += pair;
    }
    return out;
}

using FileArray = std::vector<std::shared_ptr<CFileObject>>;

// A snapshot, so later changes to the task's error code do not alter what was recorded.
struct Event {
    std::string kind;  // "question", "list", "renamed", "deleted", "made", "error"
    uint64_t code = 0;
    std::string message;
    std::shared_ptr<FileArray> list;
    // For a question: the record's texts and what the check saw.
    std::optional<std::string> subject, startDate, expireDate;
    std::optional<CFTPSConfig::CertificateInfo> presented;
    bool onMainThread = false;
};

class TrustBrowser : public CFTPSWrapperDelegate {
public:
    enum class Answer { trust, refuse, none };

    void didTaskRecvCertConfig(const std::shared_ptr<CFTPSTask>& task,
                               const std::shared_ptr<CFTPSConfig>& operation) override {
        Event& e = add("question", task);
        // Without a host record the three texts stay unset, which differs from a text that is
        // present but empty.
        if (auto host = task->ftpsHostObject()) {
            e.subject = host->certSubject();
            e.startDate = host->certStartDate();
            e.expireDate = host->certExpireDate();
        }
        e.presented = operation->presentedCertificate();
        // Kept before answering, so the test can reach the operation whichever answer is set. With
        // Answer::none neither line below runs and the question stays open.
        waiting = operation;
        if (answer == Answer::trust) operation->setUserOpt(CFTPSConfig::kUserOptTrust);
        if (answer == Answer::refuse) operation->setUserOpt(CFTPSConfig::kUserOptRefuse);
    }
    void didTaskListArray(const std::shared_ptr<CFTPTask>& task, const std::shared_ptr<FileArray>& list) override {
        add("list", task).list = list;
    }
    void didTaskRenamed(const std::shared_ptr<CFTPTask>& task) override { add("renamed", task); }
    void didTaskDeleteFile(const std::shared_ptr<CFTPTask>& task) override { add("deleted", task); }
    void didTaskMakedDirectory(const std::shared_ptr<CFTPTask>& task) override { add("made", task); }
    void didTaskErrorMessage(const std::shared_ptr<CFTPTask>& task, const std::string& message) override {
        add("error", task).message = message;
    }

    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.kind);
        return out;
    }

    Answer answer = Answer::trust;
    std::vector<Event> events;
    // Held weakly, so the browser does not keep the operation alive; lock it and check for null
    // before answering late.
    std::weak_ptr<CFTPSConfig> waiting;

private:
    // The reference points into events and holds only until the next event is added, since growing
    // the vector may move its elements. Callers fill in their extra fields at once.
    Event& add(const std::string& kind, const std::shared_ptr<CFTPTask>& task) {
        Event e;
        e.kind = kind;
        e.code = task->errorCode();
        e.onMainThread = platform::RunLoop::isMainThread();
        events.push_back(std::move(e));
        return events.back();
    }
};

// The address is passed apart from the server, so one server can be reached under different host
// names; port and login come from the server itself.
inline std::shared_ptr<CFTPSHost> makeFtpsHost(const std::string& address, const quilltest::VsftpdServer& server) {
    auto host = std::make_shared<CFTPSHost>();
    host->setHostAddress(address);
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());
    return host;
}

// Set by key and not on a host record, so it is not tied to one connection.
inline void setImplicit(bool on) { Utils::setSwitchValueForKey(on, Utils::kImplicitConnKey); }

inline std::vector<uint8_t> bytesOf(const std::vector<unsigned char>& der) { return {der.begin(), der.end()}; }

}  // namespace ftpstest
