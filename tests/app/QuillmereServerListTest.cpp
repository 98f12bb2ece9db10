// Console sessions of the real executable on the server list as a person
// meets it: its toolbar on the pad, the editor of a key server after its
// browser was opened with the key's passphrase, the empty list of the
// location picker; a server whose address was typed with a scheme, a port
// or a path, the refused certificate of an FTPS server, and the transfer
// strip inside a browser.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "transfer/CSFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::SshdServer;
namespace fs = std::filesystem;

std::string shownLast(const std::string& output) {
    const size_t at = output.rfind("--- screen ---");
    return at == std::string::npos ? std::string() : output.substr(at);
}

class QuillmereServerList : public quilltest::TestContainer {
protected:
    // The saved server definitions, read back as the list reads them.
    std::vector<std::shared_ptr<CHostObject>> savedServers() {
        std::vector<std::shared_ptr<CHostObject>> out;
        auto names = platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath());
        if (!names) return out;
        for (const auto& name : *names) {
            if (auto host = CHostObject::hostObjectWithSavedFile(name, {CSFTPHost::kArchiveClassName})) {
                out.push_back(host);
            }
        }
        return out;
    }
};

// On the pad the list stands in the centre pane: its toolbar's New Server
// and, in edit mode, Remove are reached from the first showing, and a
// server is added and removed through them.
TEST_F(QuillmereServerList, ThePadsToolbarAddsAndRemovesAServer) {
    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.waitFor(": FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "No server yet")) << session.output();
    ASSERT_TRUE(session.step("tap New Server", "title: Server\n")) << session.output();
    const std::pair<const char*, const char*> form[] = {
        {"tap SFTP", "SFTP (selected)"}, {"tap Name", "[Name] (focused)"},   {"type Depot", "field: Depot"},
        {"tap Host", "[Host] (focused)"}, {"type 127.0.0.1", "field: 127.0.0.1"},
        {"tap User name", "[User name] (focused)"}, {"type deploy", "field: deploy"},
        {"tap Password", "[Password] (focused)"}, {"type s3cret", "field: ******"},
    };
    for (const auto& [line, shown] : form) ASSERT_TRUE(session.step(line, shown)) << line << "\n" << session.output();
    ASSERT_TRUE(session.step("tap Save", ": Depot | 127.0.0.1")) << session.output();
    ASSERT_EQ(savedServers().size(), 1u) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "label: Remove")) << session.output();
    const std::string list = shownLast(session.output());
    const size_t row = list.find(": Depot | 127.0.0.1");
    const size_t number = list.rfind("row ", row);
    ASSERT_NE(number, std::string::npos) << list;
    ASSERT_TRUE(session.step("mark " + list.substr(number + 4, row - number - 4), "(marked)")) << session.output();
    ASSERT_TRUE(session.step("tap Remove", "Delete this server?")) << session.output();
    ASSERT_TRUE(session.step("alert Yes", "bar button: Done")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(savedServers().empty()) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A key server opened with its passphrase, closed, and then edited: the
// browser opens and closes as any server's does, the editor's key row opens
// the key picker, Save keeps the key, and nothing of the browser stays on
// the list or the editor.
TEST_F(QuillmereServerList, TheEditorOfAKeyServerWorksAfterItsBrowserWasOpenedWithThePassphrase) {
    SshdServer ssh;
    QUILL_START_SERVER(ssh);
    ASSERT_TRUE(ssh.writeFile("incoming/old.txt", "old"));
    const std::string key = ssh.makeClientKey("ed25519", "open sesame");
    ASSERT_FALSE(key.empty()) << ssh.error();
    const std::string keyFolder = CSFTPHost::defaultKeyFileDirectory();
    fs::copy_file(key, keyFolder + "/deploy.key");
    fs::permissions(keyFolder + "/deploy.key", fs::perms::owner_read | fs::perms::owner_write);
    auto host = std::make_shared<CSFTPHost>();
    host->setHostType(CHostObject::kHostTypeSFTP);
    host->setLoginType(SFTPLoginType::PrivateKey);
    host->setKeyfileName(std::string("deploy.key"));
    host->setHostName("Keyed");
    host->setHostAddress(ssh.host());
    host->setHostPort(static_cast<uint64_t>(ssh.port()));
    host->setUserName(ssh.user());
    host->setDefaultRemotePath(ssh.sftpPath());
    ASSERT_TRUE(host->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Keyed")) << session.output();
    ASSERT_TRUE(session.step("row 0", "Enter the passphrase of the key")) << session.output();
    session.send("type open sesame");
    ASSERT_TRUE(session.step("alert OK", "incoming |")) << session.output() << ssh.log();
    // One way in, one way out: the browser closes as from a tap without a
    // passphrase.
    EXPECT_NE(shownLast(session.output()).find("bar button: (close)"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "title: Servers")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "label: Remove")) << session.output();
    ASSERT_TRUE(session.step("row 0", "row 7: deploy.key")) << session.output();
    const std::string editor = shownLast(session.output());
    EXPECT_EQ(editor.find("Advertisement"), std::string::npos) << editor;
    ASSERT_TRUE(session.step("tap row 7 deploy.key", "title: Choose a Private Key")) << session.output();
    ASSERT_TRUE(session.step("row 0", "row 7: deploy.key")) << session.output();
    ASSERT_TRUE(session.step("tap Save", "title: Servers")) << session.output();
    EXPECT_EQ(shownLast(session.output()).find("Advertisement"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    const auto saved = savedServers();
    ASSERT_EQ(saved.size(), 1u);
    auto sftp = std::dynamic_pointer_cast<CSFTPHost>(saved.front());
    ASSERT_TRUE(sftp);
    EXPECT_EQ(sftp->loginType(), SFTPLoginType::PrivateKey);
    EXPECT_EQ(sftp->keyfileName(), "deploy.key");
    EXPECT_FALSE(sftp->keyfilePassphrase()) << "the passphrase is never stored";
}

// The location picker's list has no New Server: its empty row does not send
// the user looking for one, on either device.
TEST_F(QuillmereServerList, ThePickersEmptyListSaysWhereServersAreAdded) {
    std::ofstream(documents() + "/a.txt") << "a";
    for (const char* device : {"phone", "pad"}) {
        SCOPED_TRACE(device);
        ConsoleSession session(containerRoot(), {"--device", device});
        ASSERT_TRUE(session.waitFor(": Files")) << session.output();
        ASSERT_TRUE(session.step("tap Files", "a.txt |")) << session.output();
        ASSERT_TRUE(session.step("tap (edit)", "a.txt |")) << session.output();
        const std::string files = shownLast(session.output());
        const size_t row = files.find(": a.txt |");
        const size_t number = files.rfind("row ", row);
        ASSERT_NE(number, std::string::npos) << files;
        ASSERT_TRUE(session.step("mark " + files.substr(number + 4, row - number - 4), "(marked)"))
            << session.output();
        ASSERT_TRUE(session.step("tap Upload", "title: Upload To")) << session.output();
        ASSERT_TRUE(session.step("tap FTP Servers", "No server yet")) << session.output();
        const std::string list = shownLast(session.output());
        EXPECT_NE(list.find("No server yet: add one under FTP Servers in the home menu"), std::string::npos) << list;
        EXPECT_EQ(list.find("New Server"), std::string::npos) << list;
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
}

}  // namespace

#include "ServerConsoleFixture.h"

namespace {

// A server whose address was typed with a scheme, a port or a path: the
// connection reads the host's name from it, the record stays as saved, and
// so the phone's reopening of the server brings back its browser where the
// person left it.
struct TypedAddress {
    const char* name;
    quilltest::TransferService service;
    std::string (*typed)(const std::string& host, int port);
};
void PrintTo(const TypedAddress& form, std::ostream* out) { *out << form.name; }

class QuillmereTypedAddress : public quilltest::ServerConsoleFixture,
                              public ::testing::WithParamInterface<TypedAddress> {};

TEST_P(QuillmereTypedAddress, ReopeningTheServerBringsBackItsBrowserAndTheRecordStaysAsSaved) {
    startServer(GetParam().service);
    const std::string typed = GetParam().typed(ftp->host(), ftp->port());
    savedHost()->setHostAddress(typed);
    ASSERT_TRUE(savedHost()->coverSaveToFile());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << serverLog();
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "row 0: Box")) << session.output();
    EXPECT_NE(shownLast(session.sinceLastCommand()).find("row 0: Box | " + typed), std::string::npos)
        << session.output();
    // The browser comes back in "incoming", without listing the server's
    // first folder again.
    ASSERT_TRUE(session.step("row 0", "title: incoming")) << session.output();
    const std::string reopened = shownLast(session.sinceLastCommand());
    EXPECT_NE(reopened.find("old.txt |"), std::string::npos) << reopened;
    EXPECT_EQ(reopened.find("remote.bin |"), std::string::npos) << reopened;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    const auto saved = CHostObject::hostObjectWithSavedFile(savedHost()->hostGUUID().value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::dynamic_pointer_cast<CHostServerRecord>(saved)->hostAddress(), typed);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QuillmereTypedAddress,
    ::testing::Values(
        TypedAddress{"Scheme", quilltest::TransferService::ftp,
                     [](const std::string& host, int) { return "ftp://" + host; }},
        TypedAddress{"Port", quilltest::TransferService::ftp,
                     [](const std::string& host, int port) { return host + ":" + std::to_string(port); }},
        TypedAddress{"Path", quilltest::TransferService::ftp,
                     [](const std::string& host, int) { return host + "/pub"; }},
        // The secured connection is made to the name too, not to the text typed.
        TypedAddress{"SecuredScheme", quilltest::TransferService::ftps,
                     [](const std::string& host, int) { return "ftps://" + host + "/"; }}),
    [](const ::testing::TestParamInfo<TypedAddress>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// No to the question about an FTPS server's unverified certificate closes
// its browser, on the phone (where the browser is the first screen of a flow
// of its own) as on the pad, and the next opening asks again.
class QuillmereCertificateRefused : public quilltest::ServerConsoleFixture,
                                    public ::testing::WithParamInterface<const char*> {};

TEST_P(QuillmereCertificateRefused, NoClosesTheBrowserAndTheNextOpeningAsksAgain) {
    ASSERT_NO_FATAL_FAILURE(startUntrustedFtpsServer());

    ConsoleSession session(containerRoot(), {"--device", GetParam()});
    ASSERT_TRUE(session.waitFor(": FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "Trust this server?")) << session.output() << serverLog();
    ASSERT_TRUE(session.step("alert No", "title: Servers")) << session.output();
    EXPECT_EQ(shownLast(session.sinceLastCommand()).find("title: Box"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("row 0", "Trust this server?")) << session.output();
    ASSERT_TRUE(session.step("alert Yes", "remote.bin |")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Devices, QuillmereCertificateRefused, ::testing::Values("phone", "pad"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

namespace {

class QuillmereBrowserStrip : public quilltest::ServerConsoleFixture {};

// Phone: while a download runs, the transfer strip at the bottom of a remote
// browser takes a tap as it does on Files (the browsers' banner lies clear
// of it) and opens the progress screen. The strip's text part shows for
// seven seconds after a level opens; the tap follows at once.
TEST_F(QuillmereBrowserStrip, TheStripInsideARemoteBrowserOpensTheProgressScreen) {
    // 90,000 bytes at 2,000 a second: the download runs for the session.
    startServer(quilltest::TransferService::ftp, "", 2000);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "remote.bin |")) << session.output() << serverLog();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "bar button: Done")) << session.output();
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
    // The next level comes with the strip, its text counting down to its close.
    ASSERT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
    ASSERT_NE(shownLast(session.sinceLastCommand()).find("button: (global_progress_bar_bg)"), std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("tap (global_progress_bar_bg)", "title: Transfers")) << session.output();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
