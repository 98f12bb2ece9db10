// Console sessions of the real executable that send a folder over one
// connection ("Transfer over one connection" on) to a real vsftpd that takes
// one session per address: a folder too long for one chain becomes several,
// which run one after another, and a chain killed part-way goes on after a
// restart at the file that was running, never sending a finished file again.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/Utils.h"
#include "platform/services/FileManager.h"
#include "transfer/CFTPTask.h"
#include "platform/services/UserDefaults.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

class QuillmereChainedUploads : public quilltest::ServerConsoleFixture {
protected:
    // "f0001.dat", ... in Documents/F.
    static std::string fileName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.dat", i);
        return name;
    }
    static std::string fileBytes(int i) { return "file " + std::to_string(i) + "\n"; }

    void turnOnOneConnection() {
        Utils::setSwitchValueForKey(true, Utils::kSingleTransferKey);
        ASSERT_TRUE(platform::UserDefaults::standard().synchronize());
    }

    // Files → (edit) → mark F → Upload → FTP Servers → the server →
    // "incoming" → Upload → OK → Done → back.
    void uploadFolder(ConsoleSession& session) {
        uploadThroughThePicker(session, {"F"});
        ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
        ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    }

    // Waits until the server holds files 1..count of F whole.
    bool waitForFolder(ConsoleSession& session, int count, const std::map<int, std::string>& other = {}) {
        return waitWhileReading(
            session,
            [&] {
                for (int i = count; i >= 1; --i) {
                    const auto found = other.find(i);
                    const std::string bytes = found == other.end() ? fileBytes(i) : found->second;
                    if (platform::FileManager::readTextFile(serverFile("incoming/F/" + fileName(i))) != bytes)
                        return false;
                }
                return true;
            },
            240000);
    }

    // The most sessions the server's log shows open at once: a session opens
    // with a connection the server takes and ends with its answer to QUIT.
    // (A connection refused, 421, while the server still counts a session
    // that has said goodbye is never a session.)
    static int mostSessionsAtOnce(const std::string& log) {
        std::istringstream lines(log);
        int open = 0;
        int most = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("] CONNECT: Client") != std::string::npos &&
                line.find("Connection refused") == std::string::npos)
                most = std::max(most, ++open);
            if (line.find("FTP response: Client") != std::string::npos && line.find("\"221 ") != std::string::npos)
                --open;
        }
        return most;
    }

    // How many times the server stored each file of F whole (size bytes).
    static std::map<std::string, int> wholeUploads(const std::string& log, const std::map<std::string, size_t>& sizes) {
        static const std::regex stored(R"re(OK UPLOAD: Client "[^"]*", "[^"]*/F/([^"/]+)", (\d+) bytes)re");
        std::map<std::string, int> counts;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), stored); it != std::sregex_iterator(); ++it) {
            const auto size = sizes.find((*it)[1]);
            if (size != sizes.end() && std::stoull((*it)[2]) == size->second) ++counts[(*it)[1]];
        }
        return counts;
    }
};

struct ManyChainsCase {
    Service service;
    int files;
};

class QuillmereManyChains : public QuillmereChainedUploads, public ::testing::WithParamInterface<ManyChainsCase> {};

// Files sent over one connection go at most 500 to a chain: 1,200 become
// three chains, 501 two. To a server that takes one session per address
// they go one chain after another, each starting once the session before
// has ended: every file arrives whole, no row fails, and the server's log
// never shows two sessions at once. (The secured case sends two chains: a
// third adds nothing there but time.)
TEST_P(QuillmereManyChains, GoOneAfterAnotherToAServerOfOneSession) {
    const int kFiles = GetParam().files;
    startServer(GetParam().service, "", 0, 1);
    for (int i = 1; i <= kFiles; ++i) write("F/" + fileName(i), fileBytes(i));
    turnOnOneConnection();

    ConsoleSession session(containerRoot());
    uploadFolder(session);
    const size_t from = session.output().size();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    EXPECT_TRUE(waitForFolder(session, kFiles)) << session.output().substr(from) << serverLog();
    // The last file in the history: every chain has ended.
    EXPECT_TRUE(waitForLastScreen(session, ": F/" + fileName(kFiles) + " | Size: ")) << session.output().substr(from);
    EXPECT_EQ(session.output().find("Failed", from), std::string::npos) << session.output().substr(from) << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    const std::string log = serverLog();
    EXPECT_EQ(mostSessionsAtOnce(log), 1) << log;
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereManyChains,
                         ::testing::Values(ManyChainsCase{Service::ftp, 1200}, ManyChainsCase{Service::ftps, 501}),
                         [](const ::testing::TestParamInfo<ManyChainsCase>& info) {
                             return quilltest::serviceName(info.param.service);
                         });

// A chain killed (kill -9) while its 40th file is on the way: after a
// restart its row reads Failed at that file, Reload sends it and the rest,
// and no file the server had stored whole before the kill is sent again.
TEST_F(QuillmereChainedUploads, AKilledChainSendsNoFinishedFileAgain) {
    constexpr int kFiles = 60;
    constexpr int kHeld = 40;
    // Large beside the sockets' buffers and slow, so that it cannot have
    // arrived whole when the server's session is held.
    const std::string held = quilltest::randomBytes(32 * 1024 * 1024, 7);
    startServer(Service::ftp, "", 2 * 1024 * 1024);
    std::map<std::string, size_t> sizes;
    for (int i = 1; i <= kFiles; ++i) {
        const std::string bytes = i == kHeld ? held : fileBytes(i);
        write("F/" + fileName(i), bytes);
        sizes[fileName(i)] = bytes.size();
    }
    turnOnOneConnection();

    {
        ConsoleSession session(containerRoot());
        uploadFolder(session);
        ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
        // The row names the file that runs: the files before it are done.
        ASSERT_TRUE(waitForLastScreen(session, ": F/" + fileName(kHeld) + " |", 120000)) << session.output();
        ftp->holdOpenSessions(true);
        kill(session.pid(), SIGKILL);
        EXPECT_EQ(session.finish(), 128 + SIGKILL);
    }
    // The held session ends with what reached it (the file's start), and
    // the server starts again without the limit.
    ftp->holdOpenSessions(false);
    ftp->setMaxRate(0);
    ASSERT_TRUE(ftp->restart()) << ftp->error();

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("button: (progress)")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "F/" + fileName(kHeld) + " | Failed")) << session.output();
    ASSERT_TRUE(session.step("swipe 0", "button: Reload")) << session.output();
    session.send("tap Reload");
    EXPECT_TRUE(waitForFolder(session, kFiles, {{kHeld, held}})) << session.output() << serverLog();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    const auto counts = wholeUploads(serverLog(), sizes);
    for (int i = 1; i <= kFiles; ++i) {
        const auto count = counts.find(fileName(i));
        EXPECT_EQ(count == counts.end() ? 0 : count->second, 1) << fileName(i);
    }
}

// A chain's row names the file it stands at; a chain that failed there
// stands for the files after it too, and its row says how many.
TEST_F(QuillmereChainedUploads, AFailedChainsRowSaysHowManyFilesItHolds) {
    startServer(Service::ftp);
    std::shared_ptr<CFTPTask> head, last;
    for (int i = 1; i <= 3; ++i) {
        write("F/" + fileName(i), fileBytes(i));
        auto part = std::make_shared<CFTPTask>();
        part->setHostObject(std::dynamic_pointer_cast<CFTPHost>(savedHost()));
        part->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeUpload | CTaskObject::kModeChainPart);
        part->setLocalFilePath(documents());
        part->setLocalFileName("F/" + fileName(i));
        part->setRemoteFilePath("/incoming");
        part->setRemoteFileName("F/" + fileName(i));
        if (last) last->setNextTask(part);
        else head = part;
        last = part;
    }
    head->setTaskStatu(CTaskObject::kStatuFailed | CTaskObject::kStatuStopped);
    ASSERT_TRUE(head->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("button: (progress)")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "F/" + fileName(1) + " | Failed")) << session.output();
    EXPECT_NE(screenShownLast(session.output()).find(": F/" + fileName(1) + " | Failed | and 2 more files\n"),
              std::string::npos)
        << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A browser opened while the one session a server takes from an address is
// busy with an upload: the server refuses each log-in (421), and the
// browser, once it gives up, says what the server said. The secured server
// refuses before TLS begins, in the same words.
class QuillmereRefusedBrowser : public QuillmereChainedUploads, public ::testing::WithParamInterface<Service> {};

TEST_P(QuillmereRefusedBrowser, ABrowserRefusedByABusyServerSaysWhatTheServerSaid) {
    // Slow beside its size, so that the upload holds the session throughout.
    startServer(GetParam(), "", 64 * 1024, 1);
    write("big.bin", quilltest::randomBytes(16 * 1024 * 1024, 9));

    ConsoleSession session(containerRoot());
    uploadThroughThePicker(session, {"big.bin"});
    ASSERT_TRUE(waitWhileReading(
        session, [&] { return std::filesystem::exists(serverFile("incoming/big.bin")); }, 60000))
        << session.output() << serverLog();
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
    ASSERT_TRUE(session.step("back", "row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "message: ", 60000)) << session.output() << serverLog();
    const std::string message = session.waitForLine("message: ");
    EXPECT_EQ(message.rfind("The server refused the session. It said: 421 There are too many connections from "
                            "your internet address", 0),
              0u)
        << session.output();
    EXPECT_EQ(message.find("did not answer in time"), std::string::npos) << message;
    EXPECT_EQ(session.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereRefusedBrowser, ::testing::Values(Service::ftp, Service::ftps),
                         [](const ::testing::TestParamInfo<Service>& info) {
                             return quilltest::serviceName(info.param);
                         });

}  // namespace
