#pragma once
// Console sessions of the real executable against a real server on loopback
// (vsftpd plain or with explicit TLS, or sshd), saved as the server list's
// only server "Box" with an "incoming" folder and a file "remote.bin" (and
// "second.bin" on the FTP servers).
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "TransferService.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "support/VsftpdServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CHostServerRecord.h"
#include "transfer/CSFTPHost.h"

namespace quilltest {

// The row number of the entry on the screen, as "row N", or "" when it is not listed.
inline std::string listedRow(const std::string& screen, const std::string& name) {
    const size_t at = screen.rfind(": " + name + " |");
    if (at == std::string::npos) return {};
    const size_t start = screen.rfind("row ", at);
    return start == std::string::npos ? std::string() : screen.substr(start, at - start);
}

// Reads the session's output until the condition holds or the time runs out.
inline bool waitWhileReading(ConsoleSession& session, const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        if (condition()) return true;
        session.waitFor("\x01", 200);
    }
    return condition();
}

// The end of the session's output, where a failed step shows what went
// wrong (a whole session's output is cut short in the test log).
inline std::string recentOutput(ConsoleSession& session, size_t chars = 8000) {
    const std::string& all = session.output();
    return all.size() <= chars ? all : "[...]\n" + all.substr(all.size() - chars);
}

inline std::string screenShownLast(const std::string& text) {
    const size_t at = text.rfind("--- screen ---");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Saves the FTP server as the server list's only server "Box", opening in
// its home.
inline void saveFtpServer(const VsftpdServer& ftp) {
    auto host = std::make_shared<CFTPHost>();
    host->setHostType(CHostObject::kHostTypeFTP);
    host->setHostName("Box");
    host->setHostAddress(ftp.host());
    host->setHostPort(static_cast<uint64_t>(ftp.port()));
    host->setUserName(ftp.user());
    host->setUserPassword(ftp.password());
    host->setDefaultRemotePath(std::string("/"));
    ASSERT_TRUE(host->coverSaveToFile());
}

inline const char* serviceName(TransferService service) {
    return service == TransferService::ftp ? "Ftp" : service == TransferService::ftps ? "Ftps" : "Sftp";
}

class ServerConsoleFixture : public TestContainer {
protected:
    void write(const std::string& relative, const std::string& bytes) {
        const std::string path = documents() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Starts the server of the kind with "incoming/old.txt" and "remote.bin"
    // and saves it as "Box", opening in remoteFolder ("" for the server's
    // starting folder). ftpRate limits vsftpd's rate (0: none), and
    // ftpSessions its sessions at once from one address (0: any number).
    // ftpMaxFileBytes: VsftpdServer::Options::maxFileBytes.
    void startServer(TransferService service, const std::string& remoteFolder = "", long ftpRate = 0,
                     int ftpSessions = 0, long long ftpMaxFileBytes = 0) {
        if (service == TransferService::sftp) {
            ssh = std::make_unique<SshdServer>();
            QUILL_START_SERVER(*ssh);
            ASSERT_TRUE(ssh->writeFile("incoming/old.txt", "old"));
            ASSERT_TRUE(ssh->writeFile("remote.bin", remoteBytes));
            auto host = std::make_shared<CSFTPHost>();
            host->setHostType(CHostObject::kHostTypeSFTP);
            host->setLoginType(SFTPLoginType::Password);
            saveHost(host, ssh->host(), ssh->port(), ssh->user(), ssh->password(),
                     remoteFolder.empty() ? ssh->sftpPath() : remoteFolder);
            return;
        }
        VsftpdServer::Options options;
        options.tls = service == TransferService::ftps ? VsftpdServer::Tls::Explicit : VsftpdServer::Tls::None;
        options.requireTls = service == TransferService::ftps;
        options.homeFiles = {{"incoming/old.txt", "old"}, {"remote.bin", remoteBytes}, {"second.bin", "second"}};
        options.maxRate = ftpRate;
        options.maxSessionsPerAddress = ftpSessions;
        options.maxFileBytes = ftpMaxFileBytes;
        ftp = std::make_unique<VsftpdServer>(options);
        QUILL_START_SERVER(*ftp);
        std::shared_ptr<CFTPHost> host;
        if (service == TransferService::ftps) {
            auto secured = std::make_shared<CFTPSHost>();
            secured->setHostType(CHostObject::kHostTypeFTPS);
            secured->setIsTrustHost(true);
            auto der = ftp->certificateDer();
            secured->setTrustedCertificate(std::vector<uint8_t>(der.begin(), der.end()));
            host = secured;
        } else {
            host = std::make_shared<CFTPHost>();
            host->setHostType(CHostObject::kHostTypeFTP);
        }
        saveHost(host, ftp->host(), ftp->port(), ftp->user(), ftp->password(),
                 remoteFolder.empty() ? "/" : remoteFolder);
    }
    // Starts the FTPS server and saves it untrusted, without a certificate:
    // its first listing asks whether to trust it.
    void startUntrustedFtpsServer() {
        startServer(TransferService::ftps);
        auto secured = std::dynamic_pointer_cast<CFTPSHost>(host_);
        ASSERT_TRUE(secured);
        secured->setIsTrustHost(false);
        secured->setTrustedCertificate(std::nullopt);
        ASSERT_TRUE(secured->coverSaveToFile());
    }
    // Saves a plain FTP server of the test's own (not one startServer
    // started) as "Box", opening in "/".
    void saveFtpServer(const std::string& address, int port, const std::string& user, const std::string& password) {
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        saveHost(host, address, port, user, password, "/");
    }
    // The saved server record (as the tests plant tasks of it).
    std::shared_ptr<CHostServerRecord> savedHost() const { return host_; }

    // A file on the server, relative to where a session starts.
    std::string serverFile(const std::string& relative) const {
        return ssh ? ssh->sftpFilePath(relative) : ftp->homeFilePath(relative);
    }
    std::string serverLog() const { return ssh ? ssh->log() : ftp->log(); }
    std::string serverLogEnd() const {
        const std::string log = serverLog();
        return "\n--- the server's log, its end ---\n" + (log.size() <= 4000 ? log : log.substr(log.size() - 4000));
    }

    // Taps the row of the entry on the last screen.
    bool tapRow(ConsoleSession& session, const std::string& name, const std::string& expected) {
        const std::string row = listedRow(screenShownLast(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << screenShownLast(session.output());
            return false;
        }
        return session.step(row, expected);
    }
    bool markRow(ConsoleSession& session, const std::string& name) {
        const std::string row = listedRow(screenShownLast(session.output()), name);
        if (row.empty()) {
            ADD_FAILURE() << "no row " << name << "\n" << screenShownLast(session.output());
            return false;
        }
        return session.step("mark " + row.substr(4), "(marked)");
    }
    // Files → (edit) → mark the entries → Upload → FTP Servers → the server
    // → "incoming" → (beforeUpload) Upload → OK, back in Files.
    void uploadThroughThePicker(ConsoleSession& session, const std::vector<std::string>& marks,
                                const std::function<void()>& beforeUpload = {}) {
        ASSERT_TRUE(session.waitFor("row 3: Files")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap Files", marks.front() + " |")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << recentOutput(session);
        for (const auto& name : marks) ASSERT_TRUE(markRow(session, name)) << recentOutput(session);
        ASSERT_TRUE(session.step("tap Upload", "title: Upload To")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << recentOutput(session);
        ASSERT_TRUE(session.step("row 0", "incoming |")) << recentOutput(session) << serverLogEnd();
        ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << recentOutput(session) << serverLogEnd();
        if (beforeUpload) beforeUpload();
        ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << recentOutput(session);
        ASSERT_TRUE(session.step("alert OK", "title: Files")) << recentOutput(session);
    }
    // Waits (reading the session's output) until the server holds the bytes.
    bool waitForServerFile(ConsoleSession& session, const std::string& relative, const std::string& bytes) {
        return waitWhileReading(
            session, [&] { return platform::FileManager::readTextFile(serverFile(relative)) == bytes; }, 60000);
    }
    // Waits until the last screen printed shows the text.
    static bool waitForLastScreen(ConsoleSession& session, const std::string& text, int timeoutMs = 30000) {
        return waitWhileReading(
            session, [&] { return screenShownLast(session.output()).find(text) != std::string::npos; }, timeoutMs);
    }

    const std::string remoteBytes = randomBytes(90000, 5);
    std::unique_ptr<VsftpdServer> ftp;
    std::unique_ptr<SshdServer> ssh;

private:
    void saveHost(const std::shared_ptr<CHostServerRecord>& host, const std::string& address, int port,
                  const std::string& user, const std::string& password, const std::string& folder) {
        host->setHostName("Box");
        host->setHostAddress(address);
        host->setHostPort(static_cast<uint64_t>(port));
        host->setUserName(user);
        host->setUserPassword(password);
        host->setDefaultRemotePath(folder);
        ASSERT_TRUE(host->coverSaveToFile());
        host_ = host;
    }

    std::shared_ptr<CHostServerRecord> host_;
};

}  // namespace quilltest
