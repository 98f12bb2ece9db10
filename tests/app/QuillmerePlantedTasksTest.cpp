// Waiting transfers planted in the task folder (a restored or synced copy of
// the container, another program of the user) whose local side is one of the
// application's private files: at the start, with no action of the user,
// none of them sends or receives a byte, and each row says why.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/VsftpdServer.h"

#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/Keychain.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UserDefaults.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskRequestRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::FileManager;
using platform::TextUtils;
using quilltest::ConsoleSession;
using quilltest::VsftpdServer;
using Task = CTaskObject;

constexpr const char* kUploadRefused = "Refused: the file lies in the application's private folders";
constexpr const char* kDownloadRefused = "Refused: downloads land only in Documents";
constexpr const char* kOutsideRefused = "Refused: the file lies outside the application's container";
// The server's file the planted downloads ask for.
constexpr const char* kServerFile = "planted.bin";

class QuillmerePlantedTasks : public quilltest::TestContainer {
protected:
    static std::string guidOf(int n) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
        return text;
    }

    static std::string readWhole(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A private file of the application, made as the application makes it;
    // answers its path.
    struct Planted {
        const char* what;
        std::function<std::string()> make;
    };

    std::string plantFile(const std::string& relative, const std::string& bytes) {
        const std::string path = containerRoot() + "/" + relative;
        std::filesystem::create_directories(TextUtils::deletingLastPathComponent(path));
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The server, saved as a server of the list (its password in the keychain).
    std::shared_ptr<CFTPHost> host() {
        if (host_) return host_;
        host_ = std::make_shared<CFTPHost>();
        host_->setHostName(std::string("Planted"));
        host_->setHostType(CHostObject::kHostTypeFTP);
        host_->setHostAddress(server_->host());
        host_->setHostPort(static_cast<uint64_t>(server_->port()));
        host_->setUserName(server_->user());
        host_->setUserPassword(server_->password());
        EXPECT_TRUE(host_->coverSaveToFile());
        return host_;
    }

    // A waiting FTP transfer in its own task file.
    void plantTaskFile(int n, bool download, const std::string& path) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskGUUID(guidOf(n));
        task->setTaskMode(Task::kModeFTP | (download ? Task::kModeDownload : Task::kModeUpload));
        task->setHostObject(host());
        const std::string folder = download ? path : TextUtils::deletingLastPathComponent(path);
        const std::string name = download ? kServerFile : TextUtils::lastPathComponent(path);
        task->setLocalFileName(name);
        task->setLocalFilePath(folder);
        task->setRemoteFileName(download ? std::string(kServerFile) : "up-" + std::to_string(n));
        task->setRemoteFilePath(std::string("/"));
        task->setTotalSize(download ? serverBytes_.size() : FileManager::fileSize(path).value_or(1));
        ASSERT_TRUE(task->coverSaveToFile());
    }

    // The same transfer as a request's record whose task has no file yet.
    void plantRequestRecord(int n, bool download, const std::string& path) {
        TaskRequestRecord::Settings settings;
        settings.mode = Task::kModeFTP | (download ? Task::kModeDownload : Task::kModeUpload);
        settings.host = host();
        settings.remotePath = std::string("/");
        TaskRequestRecord::Part part;
        part.guid = guidOf(n);
        if (download) {
            settings.localPath = path;
            part.name = std::string(kServerFile);
            part.folder = std::string("/");
            part.size = static_cast<int64_t>(serverBytes_.size());
        } else {
            part.name = TextUtils::lastPathComponent(path);
            part.folder = TextUtils::deletingLastPathComponent(path);
            part.size = static_cast<int64_t>(FileManager::fileSize(path).value_or(1));
        }
        auto bytes = TaskRequestRecord::encode(settings, {{part}});
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(platform::OwnedFolder::named("Library/Caches/task_cfg_files")
                        ->writeAtomically(std::string(TaskRequestRecord::kNamePrefix) + guidOf(1000 + n), *bytes));
    }

    // Every regular file of the container holding the server's bytes, found
    // without following links.
    std::vector<std::string> copiesOfServerFile() const {
        std::vector<std::string> found;
        for (auto it = std::filesystem::recursive_directory_iterator(containerRoot());
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->is_symlink() || !it->is_regular_file()) continue;
            if (it->file_size() == serverBytes_.size() && readWhole(it->path()) == serverBytes_)
                found.push_back(it->path());
        }
        return found;
    }

    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // The rows of the list on screen ("row N: text"), a page at a time.
    static std::map<int, std::string> listedRows(ConsoleSession& session, const std::string& command) {
        std::map<int, std::string> rows;
        for (std::string next = command; !next.empty();) {
            if (!session.step(next, "title: Transfers")) break;
            next.clear();
            std::istringstream lines(lastScreen(session.sinceLastCommand()));
            int first = 0, last = -1, total = 0;
            std::vector<std::pair<int, std::string>> shown;
            for (std::string line; std::getline(lines, line);) {
                int number = 0;
                char rest[512] = {};
                if (std::sscanf(line.c_str(), "row %d: %511[^\n]", &number, rest) == 2) shown.emplace_back(number, rest);
                if (std::sscanf(line.c_str(), "rows %d\xe2\x80\x93%d of %d", &first, &last, &total) == 3 && last + 1 < total)
                    next = "scroll down";
            }
            for (const auto& [number, text] : shown)
                if (total == 0 || number < total) rows[number] = text;
        }
        return rows;
    }
    static size_t count(const std::map<int, std::string>& rows, const std::string& part) {
        return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.second.find(part) != std::string::npos; });
    }
    static std::string describe(const std::map<int, std::string>& rows) {
        std::string text;
        for (const auto& [number, row] : rows) text += std::to_string(number) + ": " + row + "\n";
        return text;
    }

    std::unique_ptr<VsftpdServer> server_;
    std::shared_ptr<CFTPHost> host_;
    std::string serverBytes_ = quilltest::randomBytes(4096, 97);
};

// {keychain store, settings, known hosts, task folder, imported keys, a
// link in Documents leading into Library} x {task file, request record},
// each once as the source of an upload and once as the folder a download
// lands in; two uploads of links in Documents that lead out of the
// container, refused as lying outside it; beside them one upload from
// Documents, which goes.
TEST_F(QuillmerePlantedTasks, TransfersOfPrivateFilesReadFromDiskAreRefusedWithTheReasonOnTheirRows) {
    VsftpdServer::Options options;
    options.homeFiles[kServerFile] = serverBytes_;
    server_ = std::make_unique<VsftpdServer>(options);
    QUILL_START_SERVER(*server_);

    const std::vector<Planted> planted = {
        {"keychain store",
         [] {
             platform::KeychainItem item;
             item.service = "planted";
             item.account = "someone";
             item.data = {'s', 'e', 'c', 'r', 'e', 't'};
             platform::Keychain::add(item);
             return platform::Keychain::keychainFile();
         }},
        {"settings",
         [] {
             platform::UserDefaults::standard().setString("PlantedSetting", "value");
             return platform::UserDefaults::standard().filePath();
         }},
        {"known hosts",
         [this] {
             return plantFile("Library/Caches/ssh/known_hosts", "127.0.0.1 ssh-ed25519 AAAAC3Nza\n");
         }},
        {"task folder",
         [this] {
             return plantFile("Library/Caches/task_cfg_files/.planted-note", "note\n");
         }},
        {"imported keys",
         [this] {
             return plantFile("Documents/.KeyFiles/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
         }},
        {"link in Documents",
         [this] {
             std::filesystem::create_directories(documents() + "/linked");
             std::filesystem::create_symlink("../../Library/Caches", documents() + "/linked/caches");
             plantFile("Library/Caches/ssh/known_hosts", "127.0.0.1 ssh-ed25519 AAAAC3Nza\n");
             return documents() + "/linked/caches/ssh/known_hosts";
         }},
    };
    int n = 0;
    size_t uploads = 0;
    size_t downloads = 0;
    for (const auto& item : planted) {
        const std::string path = item.make();
        ASSERT_TRUE(FileManager::fileExistsAtPath(path)) << item.what;
        const std::string folder = TextUtils::deletingLastPathComponent(path);
        for (bool record : {false, true}) {
            for (bool download : {false, true}) {
                SCOPED_TRACE(std::string(item.what) + (record ? ", request record" : ", task file") +
                             (download ? ", download" : ", upload"));
                ++n;
                if (record) plantRequestRecord(n, download, download ? folder : path);
                else plantTaskFile(n, download, download ? folder : path);
                ++(download ? downloads : uploads);
            }
        }
    }
    // Links leading out of the container (to a file beside it, to a file of
    // the system) say so.
    const std::string outside = containerRoot() + "-outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "outside";
    std::filesystem::create_symlink("../../" + std::filesystem::path(outside).filename().string() + "/secret.txt",
                                    documents() + "/out.txt");
    std::filesystem::create_symlink("/etc/shadow", documents() + "/shadow");
    plantTaskFile(++n, false, documents() + "/out.txt");
    plantTaskFile(++n, false, documents() + "/shadow");
    // What a person chose goes.
    const std::string chosen = plantFile("Documents/chosen.txt", "chosen by the user\n");
    plantTaskFile(++n, false, chosen);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    // The chosen file arrives: the queue ran.
    for (int waited = 0; waited < 60000 && readWhole(server_->homeFilePath("up-" + std::to_string(n))).empty();
         waited += 100)
        session.waitFor("\x01", 100);
    EXPECT_EQ(readWhole(server_->homeFilePath("up-" + std::to_string(n))), "chosen by the user\n") << session.output();

    // Reload on a refused row sends nothing either.
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    ASSERT_TRUE(session.step("swipe 0", "button: Reload")) << session.output();
    ASSERT_TRUE(session.step("tap Reload", "--- screen ---")) << session.output();
    const auto uploadRows = listedRows(session, "show");
    EXPECT_EQ(count(uploadRows, kUploadRefused), uploads) << describe(uploadRows);
    EXPECT_EQ(count(uploadRows, kOutsideRefused), 2u) << describe(uploadRows);
    const auto downloadRows = listedRows(session, "tap Download");
    EXPECT_EQ(count(downloadRows, kDownloadRefused), downloads) << describe(downloadRows);
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();

    // The server received nothing but the chosen file, and the server's file
    // landed nowhere in the container.
    std::vector<std::string> received;
    for (const auto& entry : std::filesystem::directory_iterator(server_->homePath()))
        received.push_back(entry.path().filename());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{kServerFile, "up-" + std::to_string(n)}));
    EXPECT_EQ(copiesOfServerFile(), std::vector<std::string>{});
    std::filesystem::remove_all(outside);
}

}  // namespace
