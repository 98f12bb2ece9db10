// Console sessions of the real executable for screens as a person meets
// them: the server list's edit mode, the server forms with the keyboard up,
// the key picker, the document picker, the passcode change, errors and
// listings that arrive while the console waits, and a second instance on
// the same container.
#include "FakeFtpServer.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/CHostObject.h"
#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::FakeFtpServer;

class QuillmereScreens : public quilltest::TestContainer {
protected:
    // Runs the executable on the whole script; answers its exit status and output.
    std::pair<int, std::string> run(const std::string& script, const std::vector<std::string>& arguments = {}) {
        ConsoleSession session(containerRoot(), arguments);
        EXPECT_TRUE(session.started());
        session.send(script);
        const int status = session.finish();
        return {status, session.output()};
    }

    // A saved FTP server as the editor saves it.
    std::shared_ptr<CFTPHost> saveFtpServer(const std::string& name, int port, const std::string& user = "someone",
                                            const std::string& password = "secret") {
        auto host = std::make_shared<CFTPHost>();
        host->setHostName(name);
        host->setHostAddress("127.0.0.1");
        host->setHostPort(static_cast<uint64_t>(port));
        host->setDefaultRemotePath(std::string("/"));
        host->setUserName(user);
        host->setUserPassword(password);
        EXPECT_TRUE(host->coverSaveToFile());
        return host;
    }

    // The saved server definitions, read back as the server list reads them.
    std::vector<std::shared_ptr<CHostObject>> savedServers() {
        std::vector<std::shared_ptr<CHostObject>> out;
        auto names = platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath());
        if (!names) return out;
        for (const auto& name : *names) {
            if (auto host = CHostObject::hostObjectWithSavedFile(name, {CFTPHost::kArchiveClassName,
                                                                        CSFTPHost::kArchiveClassName})) {
                out.push_back(host);
            }
        }
        return out;
    }

    static std::string lastScreen(const std::string& output) {
        const size_t at = output.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : output.substr(at);
    }
};

TEST_F(QuillmereScreens, EditModeOpensTheEditorOfATappedServerAndRemoveDeletesTheMarkedOne) {
    saveFtpServer("Alpha", 2121);
    saveFtpServer("Beta", 2122);
    ASSERT_EQ(savedServers().size(), 2u);
    // The rows come in the folder's order: the first one is marked.
    auto [status, output] = run("row 6\ntap (edit)\ntap Alpha | 127.0.0.1\nshow\nback\n"
                                "mark 0\nshow\ntap Remove\nalert Yes\nshow\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    const size_t list = output.find("row 0: ", output.find("bar button: Done"));
    ASSERT_NE(list, std::string::npos) << output;
    const std::string first = output.substr(list + 7, output.find(" | ", list) - list - 7);
    // The tapped row opened the editor on its definition.
    const size_t editor = output.find("title: Server\n");
    ASSERT_NE(editor, std::string::npos) << output;
    EXPECT_NE(output.find("field: Alpha", editor), std::string::npos) << output;
    // Back in edit mode: `mark` marks a row; the marked one is removed.
    EXPECT_NE(output.find("row 0: " + first + " | 127.0.0.1 (marked)", editor), std::string::npos) << output;
    auto left = savedServers();
    ASSERT_EQ(left.size(), 1u) << output;
    EXPECT_NE(left.front()->hostName(), first) << output;
    const std::string last = lastScreen(output);
    EXPECT_EQ(last.find(first + " | "), std::string::npos) << output;
    EXPECT_NE(last.find(*left.front()->hostName() + " | "), std::string::npos) << output;
}

// Each field of a form is focused (the keyboard comes up, the form's table
// shrinks above it) and Save is tapped: it must answer, with the form's
// first complaint, from every field.
TEST_F(QuillmereScreens, SaveAnswersFromEveryFieldOfTheFtpAndSftpForms) {
    struct Form {
        const char* type;
        std::vector<const char*> fields;
    };
    const Form forms[] = {
        {"FTP", {"Name", "Host", "Remote folder", "Port", "User name", "Password"}},
        {"SFTP", {"Name", "Host", "Remote folder", "Port", "User name", "Password"}},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.type);
        // The keyboard covers the Save row: the form is scrolled down to it
        // and back up to the next field (a scroll may find the list at its
        // end or top already, or move it by less than a row).
        std::string script = "row 6\ntap New Server\ntap " + std::string(form.type) + "\n";
        for (const char* field : form.fields) {
            script += "tap " + std::string(field) + "\nscroll down\ntap Save\nalert OK\nscroll up\n";
        }
        auto [status, output] = run(script);
        EXPECT_EQ(status, 0) << output;
        std::string complaints = output;
        for (const std::string ends : {"! the list is at its end\n", "! the list is at its top\n",
                                       "! scroll down: nothing changed on screen\n",
                                       "! scroll up: nothing changed on screen\n"}) {
            for (size_t at; (at = complaints.find(ends)) != std::string::npos;) complaints.erase(at, ends.size());
        }
        EXPECT_EQ(complaints.find("! "), std::string::npos) << output;
        size_t at = 0;
        for (const char* field : form.fields) {
            at = output.find("alert button: OK", at);
            EXPECT_NE(at, std::string::npos) << "Save from " << field << "\n" << output;
            if (at == std::string::npos) break;
            ++at;
        }
    }
}

TEST_F(QuillmereScreens, TapPasswordOnTheSftpFormFillsThePasswordFieldNotTheUserName) {
    // The whole screen line picks the segment when that is what is meant.
    auto [status, output] = run("row 6\ntap New Server\ntap SFTP\ntap segment: Private Key\ntap segment: Password\n"
                                "tap Name\ntype Deploy box\ntap Host\ntype 127.0.0.1\n"
                                "tap User name\ntype deploy\ntap Password\ntype s3cret\nshow\ntap Save\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    EXPECT_EQ(output.find("s3cret"), std::string::npos) << "a password is never shown\n" << output;
    EXPECT_NE(output.find("segment: Private Key (selected)"), std::string::npos) << output;
    auto saved = savedServers();
    ASSERT_EQ(saved.size(), 1u) << output;
    auto sftp = std::dynamic_pointer_cast<CSFTPHost>(saved.front());
    ASSERT_TRUE(sftp);
    EXPECT_EQ(sftp->userName(), "deploy");
    EXPECT_EQ(sftp->userPassword(), "s3cret");
    EXPECT_NE(sftp->loginType(), SFTPLoginType::PrivateKey);
}

TEST_F(QuillmereScreens, TheKeyPickerShowsEachKeysSizeOnce) {
    const std::string keys = containerRoot() + "/Documents/.KeyFiles";
    ASSERT_TRUE(platform::FileManager::createDirectory(keys));
    std::ofstream(keys + "/team.pem") << std::string(3000, 'k');
    auto [status, output] = run("row 6\ntap New Server\ntap SFTP\ntap Private Key\ntap Choose a key file\n");
    EXPECT_EQ(status, 0) << output;
    const size_t row = output.find("team.pem");
    ASSERT_NE(row, std::string::npos) << output;
    const std::string line = output.substr(row, output.find('\n', row) - row);
    // Name, date and size, each once.
    size_t parts = 1;
    for (size_t at = line.find(" | "); at != std::string::npos; at = line.find(" | ", at + 1)) ++parts;
    EXPECT_EQ(parts, 3u) << line;
    EXPECT_EQ(line.substr(line.size() - 6), " 2.9 K") << line;
}

// A listing that arrives while the console waits for input is printed
// without another command.
TEST_F(QuillmereScreens, AListingIsShownWhenItArrivesWithoutAnotherCommand) {
    FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.setListing("-rw-r--r-- 1 u g 12 Jan 01 2024 notes.txt\r\n");
    server.stallOn("LIST", std::chrono::milliseconds(1500));
    saveFtpServer("Fake", server.port());
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.step("row 6", "row 0: Fake"));
    EXPECT_TRUE(session.step("tap Fake | 127.0.0.1", "notes.txt")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// The browser's full-screen loading indicator is up while a listing is on its
// way and gone once it has arrived, in the first folder and in a sub-folder,
// and goes with a level left before its listing came: edit mode then marks
// the tapped row and its toolbar answers.
TEST_F(QuillmereScreens, TheLoadingIndicatorCoversAPendingListingAndLeavesEditModeItsTaps) {
    FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.setListing("drwxr-xr-x 1 u g 0 Jan 01 2024 docs\r\n-rw-r--r-- 1 u g 12 Jan 01 2024 notes.txt\r\n");
    server.setListing("-rw-r--r-- 1 u g 3 Jan 01 2024 inner.txt\r\n", "docs");
    saveFtpServer("Fake", server.port());
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.step("row 6", "row 0: Fake"));
    struct Folder {
        const char* open;
        const char* file;
        const char* fileRow;
    };
    for (const Folder& folder : {Folder{"tap Fake | 127.0.0.1", "notes.txt", "row 1"},
                                 Folder{"row 0", "inner.txt", "row 0"}}) {
        SCOPED_TRACE(folder.file);
        server.stallOn("LIST");
        ASSERT_TRUE(session.step(folder.open, "busy")) << session.output();
        // It covers the screen: the toolbar beneath takes no tap.
        EXPECT_TRUE(session.step("tap New Folder", "! ")) << session.sinceLastCommand();
        ASSERT_TRUE(session.step("show", "busy")) << "still loading\n" << session.sinceLastCommand();
        EXPECT_EQ(session.sinceLastCommand().find("alert"), std::string::npos) << session.sinceLastCommand();
        server.release();
        ASSERT_TRUE(session.waitFor(folder.file)) << session.output();
        ASSERT_TRUE(session.step("show", "---\n")) << session.output();
        EXPECT_EQ(session.sinceLastCommand().find("busy"), std::string::npos) << session.sinceLastCommand();
        ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
        ASSERT_TRUE(session.step(folder.fileRow, "(marked")) << session.sinceLastCommand();
        EXPECT_TRUE(session.step("tap Rename", "alert")) << session.sinceLastCommand();
        EXPECT_EQ(session.sinceLastCommand().find("! "), std::string::npos) << session.sinceLastCommand();
        ASSERT_TRUE(session.step("alert Cancel", "---\n")) << session.sinceLastCommand();
        ASSERT_TRUE(session.step("tap Done", "(edit)")) << session.sinceLastCommand();
    }
    // A level left while its listing is still on its way takes its indicator
    // along: the level beneath answers.
    ASSERT_TRUE(session.step("back", "title: Fake")) << session.sinceLastCommand();
    server.stallOn("LIST");
    ASSERT_TRUE(session.step("row 0", "busy")) << session.sinceLastCommand();
    ASSERT_TRUE(session.step("back", "title: Fake")) << session.sinceLastCommand();
    EXPECT_EQ(session.sinceLastCommand().find("busy"), std::string::npos) << session.sinceLastCommand();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.sinceLastCommand();
    EXPECT_TRUE(session.step("row 1", "(marked")) << session.sinceLastCommand();
    EXPECT_TRUE(session.step("tap Rename", "alert")) << session.sinceLastCommand();
    EXPECT_EQ(session.sinceLastCommand().find("! "), std::string::npos) << session.sinceLastCommand();
    server.release();
    EXPECT_EQ(session.finish(), 0);
}

// Saved transfers are read after the home menu first appeared (at launch,
// or once the passcode is entered): its progress area follows the task
// centre instead of keeping "No transfers" until the menu appears again.
TEST_F(QuillmereScreens, TheHomeMenusProgressLabelFollowsSavedTransfersReadAfterIt) {
    FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.stallOn("USER");  // the download stays under way
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
    task->setHostObject(saveFtpServer("Fake", server.port()));
    task->setRemoteFilePath("/");
    task->setRemoteFileName("big.bin");
    task->setLocalFilePath(documents());
    task->setLocalFileName("big.bin");
    ASSERT_TRUE(task->coverSaveToFile());

    ConsoleSession session(containerRoot());
    // One download: the count reads in the singular.
    EXPECT_TRUE(session.step("show", "label: 1 transfer running\n")) << session.output();
    EXPECT_EQ(lastScreen(session.output()).find("No transfers"), std::string::npos) << session.output();
    server.release();
    EXPECT_EQ(session.finish(), 0);
}

// A long saved queue is never "No transfers" while the task files are still
// being read: the first screen says they are read, the next ones count them.
TEST_F(QuillmereScreens, ASavedQueueBeingReadIsNeverNoTransfers) {
    constexpr int kWaiting = 400;
    // The server never answers the log-in: the two downloads that start
    // before the first screen is printed stay under way, and the total stays.
    FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.stallOn("USER");
    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName("someone");
    for (int i = 0; i < kWaiting; ++i) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(CTaskObject::kModeFTP | CTaskObject::kModeDownload);
        task->setHostObject(host);
        task->setRemoteFilePath("/");
        task->setRemoteFileName("file-" + std::to_string(i) + ".bin");
        task->setLocalFilePath(documents());
        task->setLocalFileName("file-" + std::to_string(i) + ".bin");
        // Durable or not makes no difference to the run that reads them.
        ASSERT_EQ(task->saveToFileIfChanged(CTaskObject::Flush::none), CTaskObject::SaveOutcome::kWritten);
    }

    // The first screen comes while they are read and says so; the screens
    // after it count them, and none reads "No transfers" meanwhile.
    ConsoleSession session(containerRoot());
    const std::regex counted("label: [0-2] of " + std::to_string(kWaiting) + " transfers running\n");
    ASSERT_TRUE(session.waitFor(" transfers running\n")) << session.output();
    const std::string& output = session.output();
    const std::string first = output.substr(0, output.find("\n---\n") + 1);
    EXPECT_NE(first.find("label: Reading saved transfers"), std::string::npos) << first;
    EXPECT_TRUE(std::regex_search(output, counted)) << output;
    EXPECT_EQ(output.find("No transfers"), std::string::npos) << output;
    server.release();
    EXPECT_EQ(session.finish(), 0);
}

// A refused log-in is not tried a second time: one PASS, and its alert.
TEST_F(QuillmereScreens, AWrongFtpPasswordIsTriedOnce) {
    FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.setReply("PASS", "530 Login incorrect.");
    saveFtpServer("Fake", server.port());
    auto [status, output] = run("row 6\ntap Fake | 127.0.0.1\nwait 3\nshow\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("alert button:"), std::string::npos) << output;
    size_t attempts = 0;
    for (const auto& command : server.commands()) attempts += command.rfind("PASS", 0) == 0;
    EXPECT_EQ(attempts, 1u) << output;
}

TEST_F(QuillmereScreens, TheDocumentPickerTakesAPickedFileAndCanBeCancelled) {
    const std::string outside = quilltest::makeTempFolder("quill-docs");
    std::ofstream(outside + "/report.txt") << "quarterly";
    auto [status, output] = run("row 5\nshow\npick " + outside + "/report.txt\nalert OK\nrow 5\ntap Cancel\nshow\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    EXPECT_EQ(output.find("(no screen)"), std::string::npos) << output;
    EXPECT_NE(output.find("Choose a document"), std::string::npos) << output;
    EXPECT_EQ(platform::FileManager::readTextFile(documents() + "/report.txt"), "quarterly");
    const std::string last = lastScreen(output);
    EXPECT_NE(last.find("title: Quillmere Pro"), std::string::npos) << output;
    EXPECT_EQ(last.find("Choose a document"), std::string::npos) << output;
    quilltest::removeTree(outside);
}

TEST_F(QuillmereScreens, ThePasscodeIsChangedFromSettings) {
    auto [status, output] = run("tap (more)\ntap Settings\ntoggle 3\ntype 2580\ntap Confirm passcode\ntype 2580\n"
                                "alert Set\ntap (server_password)\ntype 1357\ntap Confirm passcode\ntype 1357\n"
                                "alert Set\nbackground\nforeground\ntype 2580\ntap Unlock\nalert OK\n"
                                "clear\ntype 1357\ntap Unlock\nshow\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    EXPECT_NE(output.find("The passcode is not right."), std::string::npos) << "the old one no longer opens\n"
                                                                            << output;
    const std::string last = lastScreen(output);
    EXPECT_NE(last.find("title: Settings"), std::string::npos) << output;
    EXPECT_EQ(last.find("Enter your passcode to unlock"), std::string::npos) << output;
}

// Every file under the folder with its size and modification time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> snapshot(const std::string& root) {
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::error_code ec;
        const uintmax_t size = entry.is_regular_file() ? entry.file_size(ec) : 0;
        out[entry.path().string()] = {size, entry.last_write_time(ec)};
    }
    return out;
}

TEST_F(QuillmereScreens, ASecondInstanceOnTheSameContainerIsRefusedAndChangesNothing) {
    ConsoleSession first(containerRoot());
    ASSERT_TRUE(first.waitFor("title: Quillmere Pro"));
    // The first instance's start goes on after its first screen: the saved
    // tasks' reading makes the folder of retired task files last.
    const std::string lastMade = containerRoot() + "/Library/Caches/task_cfg_removed";
    for (int waited = 0; waited < 60000 && !std::filesystem::exists(lastMade); waited += 100) first.waitFor("\x01", 100);
    ASSERT_TRUE(std::filesystem::exists(lastMade));
    const auto before = snapshot(containerRoot());

    ConsoleSession second(containerRoot());
    const int refused = second.finish();
    EXPECT_EQ(refused, 1) << second.output();
    EXPECT_NE(second.output().find("in use by process " + std::to_string(first.pid())), std::string::npos)
        << second.output();
    EXPECT_EQ(second.output().find("--- screen ---"), std::string::npos) << second.output();
    EXPECT_EQ(snapshot(containerRoot()), before);

    // The first goes on; once it has ended the container is free again.
    EXPECT_TRUE(first.step("row 6", "title: Servers")) << first.output();
    EXPECT_EQ(first.finish(), 0) << first.output();
    auto [status, output] = run("show\n");
    EXPECT_EQ(status, 0) << output;
}

// The application's own messages (here the launch's note that Box has no
// client id) never come between the screens on standard output.
TEST_F(QuillmereScreens, DeveloperMessagesGoToStandardErrorOnly) {
    const std::string errors = containerRoot() + "-errors.txt";
    ConsoleSession session(containerRoot(), {}, errors);
    ASSERT_TRUE(session.step("row 6", "title: Servers")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("[ui]"), std::string::npos) << session.output();
    EXPECT_NE(platform::FileManager::readTextFile(errors).value_or("").find("[ui] Box"), std::string::npos);
    std::remove(errors.c_str());
}

TEST_F(QuillmereScreens, ACloudSignInWithoutItsClientIdSaysWhichSettingIsMissing) {
    struct Case {
        const char* row;
        const char* setting;
    };
    std::string script;
    for (const Case& c : {Case{"7", "QUILLMERE_DROPBOX_APP_KEY"}, Case{"8", "QUILLMERE_BOX_CLIENT_ID"},
                          Case{"9", "QUILLMERE_GOOGLE_CLIENT_ID"}, Case{"10", "QUILLMERE_ONEDRIVE_APP_ID"}}) {
        script += std::string("row ") + c.row + "\nalert OK\n";
    }
    auto [status, output] = run(script);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    EXPECT_EQ(output.find("(browser)"), std::string::npos) << "no sign-in starts\n" << output;
    size_t at = 0;
    for (const char* setting : {"QUILLMERE_DROPBOX_APP_KEY", "QUILLMERE_BOX_CLIENT_ID", "QUILLMERE_GOOGLE_CLIENT_ID",
                                "QUILLMERE_ONEDRIVE_APP_ID"}) {
        const std::string message = std::string("needs the setting ") + setting + ", which is not set.";
        at = output.find(message, at);
        ASSERT_NE(at, std::string::npos) << message << "\n" << output;
        // Once: the next screen no longer shows it.
        at = output.find("--- screen ---", at);
        EXPECT_EQ(output.find(message, at), std::string::npos) << message << "\n" << output;
    }
}

}  // namespace
