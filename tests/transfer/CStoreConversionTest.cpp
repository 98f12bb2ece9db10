// The conversion of the two older SQLite stores at start-up, with stores
// built by SQL in the form earlier releases wrote them.
#include "transfer/CStoreConversion.h"

#include "core/AppDataBase.h"
#include "core/CAppVersion.h"
#include "core/CServerItem.h"
#include "core/CDatabaseWrapper.h"
#include "core/CHistoryObject.h"
#include "core/CSecureValueStore.h"
#include "core/CustomDate.h"
#include "core/DES_Crypt.h"
#include "platform/services/FileManager.h"
#include "platform/services/Keychain.h"
#include "TaskCenterFixture.h"
#include "support/OlderStores.h"
#include "support/TestContainer.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CWebsiteHost.h"
#include "transfer/CWebsiteTaskObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

using namespace quilltest;
using platform::FileManager;
using Task = CTaskObject;

class CStoreConversionTest : public TestContainer {
protected:
    std::string store() const { return CDatabaseWrapper::pathDatabase(); }
    std::string oldest() const { return AppDataBase::pathDatabase(); }

    void makeOlderStore() { quilltest::makeOlderStore(store()); }
    int64_t builtIn(const char* type) { return builtInServerID(store(), type); }

    static std::vector<std::shared_ptr<Task>> taskFiles() {
        std::vector<std::shared_ptr<Task>> tasks;
        for (const auto& name : FileManager::contentsOfDirectory(Task::taskCfgFolderPath()).value_or(
                 std::vector<std::string>{})) {
            if (!Task::isValidTaskGUUID(name)) continue;
            auto task = Task::taskObjectWithFile(Task::taskCfgFolderPath() + "/" + name);
            EXPECT_TRUE(task) << name;
            if (task) tasks.push_back(task);
        }
        return tasks;
    }
    static std::shared_ptr<Task> taskNamed(const std::string& localName) {
        for (auto& task : taskFiles())
            if (task->localFileName() == localName) return task;
        return nullptr;
    }
    static std::vector<std::shared_ptr<CHostObject>> serverFiles() {
        std::vector<std::shared_ptr<CHostObject>> hosts;
        for (const auto& name :
             FileManager::contentsOfDirectory(CHostObject::hostConfPath()).value_or(std::vector<std::string>{})) {
            auto host = CHostObject::hostObjectWithSavedFile(name);
            EXPECT_TRUE(host) << name;
            if (host) hosts.push_back(host);
        }
        return hosts;
    }
    static std::shared_ptr<CHostObject> serverNamed(const std::string& name) {
        for (auto& host : serverFiles())
            if (host->hostName() == name) return host;
        return nullptr;
    }

    // Every file of the container with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(containerRoot())) {
            if (!entry.is_regular_file()) continue;
            files[entry.path()] = FileManager::readTextFile(entry.path()).value_or("<unreadable>");
        }
        return files;
    }
    // Files other than the keychain's that hold the text.
    std::vector<std::string> filesHolding(const std::string& secret) const {
        std::vector<std::string> found;
        for (const auto& [path, bytes] : snapshot())
            if (path != platform::Keychain::keychainFile() && bytes.find(secret) != std::string::npos)
                found.push_back(path);
        return found;
    }
    static std::optional<std::string> keychainSecret(const CHostObject& host, const char* key) {
        return CSecureValueStore::getSecureValueForKey(
            CHostObject::secureKeyForField(host.hostGUUID().value_or(""), key));
    }

    // Converts, then shows that a second start changes nothing.
    void startTwice() {
        CStoreConversion::upgradeToConfigureFiles();
        auto before = snapshot();
        CStoreConversion::upgradeToConfigureFiles();
        EXPECT_EQ(snapshot(), before) << "a second start changed files";
    }
};

TEST_F(CStoreConversionTest, OlderStoreBecomesTaskAndServerFiles) {
    makeOlderStore();
    const int64_t work = insertServerRow(store(), {"Work", "FTP", "ftp.example.net", 2121, "/pub", "anna",
                                                   "ftp-secret-1", ""});
    const int64_t keyed = insertServerRow(store(), {"Keyed", "SFTP", "ssh.example.net", 22, "/home", "bob",
                                                    "phrase-secret-2", "Documents/.KeyFiles/id_ed25519"});
    insertServerRow(store(), {"Password SFTP", "SFTP", "h2", 22, "/", "carl", "sftp-secret-3", ""});
    insertServerRow(store(), {"Secure", "FTPS", "h3", 990, "/", "dora", "ftps-secret-4", ""});

    // A partial download of the FTP task and one of the Dropbox task.
    const std::string localCaches = caches() + "/LocalCaches";
    ASSERT_TRUE(FileManager::createDirectory(localCaches));
    ASSERT_TRUE(FileManager::writeAtomically(localCaches + "/part-a", "first half"));
    ASSERT_TRUE(FileManager::writeAtomically(localCaches + "/part-d", "dropbox half"));

    insertTaskRow(store(), {.mode = 2, .statu = 4, .serverID = work, .targetName = "a.bin",
                            .targetPath = "Documents/Down", .cachesName = "part-a",
                            .cachesPath = "Library/Caches/LocalCaches", .totalSize = 1000, .source = "/remote/a.bin"});
    insertTaskRow(store(), {.mode = 1, .statu = 3, .serverID = work, .targetName = "song.mp3",
                            .targetPath = "/music", .source = "Library/Caches/photoAndMusic/123/song.mp3"});
    insertTaskRow(store(), {.mode = 2, .statu = 0, .serverID = builtIn("DropBox"), .targetName = "d.txt",
                            .targetPath = "Documents", .cachesName = "part-d",
                            .cachesPath = "Library/Caches/LocalCaches", .source = "/Apps/d.txt"});
    insertTaskRow(store(), {.mode = 1, .statu = 5, .serverID = keyed, .targetName = "up.txt", .targetPath = "/in",
                            .source = "Documents/up.txt"});
    insertTaskRow(store(), {.mode = 1, .statu = 1, .serverID = 999, .targetName = "lost.txt", .targetPath = "/",
                            .source = "Documents/lost.txt"});
    // A sibling of the export pool is no part of it.
    insertTaskRow(store(), {.mode = 1, .statu = 1, .serverID = work, .targetName = "own.mp3", .targetPath = "/music",
                            .source = "Library/Caches/photoAndMusicX/own.mp3"});

    startTwice();

    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
    EXPECT_EQ(taskFiles().size(), 5u);

    auto download = std::dynamic_pointer_cast<CFTPTask>(taskNamed("a.bin"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->taskMode(), Task::kModeDownload | Task::kModeFTP);
    EXPECT_EQ(download->taskStatu(), Task::kStatuFailed | Task::kStatuStopped);
    EXPECT_EQ(download->totalSize(), 1000u);
    EXPECT_EQ(download->localFilePath(), documents() + "/Down");
    EXPECT_EQ(download->remoteFileName(), "a.bin");
    EXPECT_EQ(download->remoteFilePath(), "/remote");
    EXPECT_EQ(FileManager::readTextFile(localCaches + "/" + download->taskGUUID().value()), "first half");
    EXPECT_FALSE(FileManager::fileExistsAtPath(localCaches + "/part-a"));

    auto upload = std::dynamic_pointer_cast<CFTPTask>(taskNamed("song.mp3"));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->taskMode(), Task::kModeUpload | Task::kModeFTP);
    EXPECT_EQ(upload->taskStatu(), Task::kStatuStopped);
    EXPECT_TRUE(upload->hasUploadTempFile());
    EXPECT_EQ(upload->remoteFilePath(), "/music");
    auto sibling = taskNamed("own.mp3");
    ASSERT_TRUE(sibling);
    EXPECT_FALSE(sibling->hasUploadTempFile());
    // Two tasks of one server carry one server record, saved once.
    ASSERT_TRUE(download->hostObject() && upload->hostObject());
    EXPECT_EQ(download->hostObject()->hostGUUID(), upload->hostObject()->hostGUUID());
    EXPECT_EQ(download->hostObject()->userPassword(), "ftp-secret-1");

    auto dropbox = std::dynamic_pointer_cast<CDropBoxTaskObject>(taskNamed("d.txt"));
    ASSERT_TRUE(dropbox);
    EXPECT_EQ(dropbox->taskStatu(), Task::kStatuWaiting);
    EXPECT_EQ(dropbox->downloadFilePathWithName(), "/Apps/d.txt");
    EXPECT_FALSE(FileManager::fileExistsAtPath(localCaches + "/part-d"));

    auto sftp = std::dynamic_pointer_cast<CSFTPTask>(taskNamed("up.txt"));
    ASSERT_TRUE(sftp && sftp->hostObject());
    EXPECT_FALSE(sftp->hasUploadTempFile());
    EXPECT_EQ(sftp->localFilePath(), documents());
    EXPECT_EQ(sftp->hostObject()->loginType(), SFTPLoginType::PrivateKey);
    EXPECT_EQ(sftp->hostObject()->keyfileName(), "id_ed25519");
    EXPECT_EQ(sftp->hostObject()->keyfileFormat(), 1);
    EXPECT_EQ(sftp->hostObject()->keyfilePassphrase(), "phrase-secret-2");

    ASSERT_EQ(serverFiles().size(), 4u);
    auto shortKey = std::dynamic_pointer_cast<CSFTPHost>(serverNamed("Password SFTP"));
    ASSERT_TRUE(shortKey);
    EXPECT_EQ(shortKey->loginType(), SFTPLoginType::Password);
    EXPECT_EQ(shortKey->userPassword(), "sftp-secret-3");
    auto secure = std::dynamic_pointer_cast<CFTPSHost>(serverNamed("Secure"));
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->hostPort(), 990u);
    EXPECT_EQ(secure->hostType(), CHostObject::kHostTypeFTPS);
    auto workHost = std::dynamic_pointer_cast<CFTPHost>(serverNamed("Work"));
    ASSERT_TRUE(workHost);
    EXPECT_EQ(workHost->hostAddress(), "ftp.example.net");
    EXPECT_EQ(workHost->defaultRemotePath(), "/pub");
    EXPECT_EQ(workHost->userName(), "anna");
    EXPECT_EQ(keychainSecret(*workHost, "kUserPassword"), "ftp-secret-1");

    for (const char* secret : {"ftp-secret-1", "phrase-secret-2", "sftp-secret-3", "ftps-secret-4"})
        EXPECT_EQ(filesHolding(secret), std::vector<std::string>{}) << secret;
}

// A key path of three characters or more makes a key log-in named by its
// last component; anything shorter a password log-in.
TEST_F(CStoreConversionTest, ServerRowsMakeRecordsOfTheirKind) {
    struct Case {
        const char* type;
        std::optional<std::string> keyPath;
        int64_t hostType;
        SFTPLoginType loginType;
        std::optional<std::string> keyName;
    };
    const Case cases[] = {
        {"FTP", std::nullopt, CHostObject::kHostTypeFTP, SFTPLoginType::None, std::nullopt},
        {"FTPS", std::nullopt, CHostObject::kHostTypeFTPS, SFTPLoginType::None, std::nullopt},
        {"SFTP", std::nullopt, CHostObject::kHostTypeSFTP, SFTPLoginType::Password, std::nullopt},
        {"SFTP", std::string("ab"), CHostObject::kHostTypeSFTP, SFTPLoginType::Password, std::nullopt},
        {"SFTP", std::string("/k/id"), CHostObject::kHostTypeSFTP, SFTPLoginType::PrivateKey, "id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.keyPath.value_or("-"));
        CServerItem item;
        item.setServerType(std::string(c.type));
        item.setDefaultPort(-5);  // a damaged port is no port
        item.setKeyPath(c.keyPath);
        item.setPassPhrase(std::string("phrase"));
        auto host = CStoreConversion::hostObjWithServerItem(item);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->hostType(), c.hostType);
        EXPECT_FALSE(host->hostGUUID());
        if (auto sftp = std::dynamic_pointer_cast<CSFTPHost>(host)) {
            EXPECT_EQ(sftp->hostPort(), 0u);
            EXPECT_EQ(sftp->loginType(), c.loginType);
            EXPECT_EQ(sftp->keyfileName(), c.keyName);
            EXPECT_EQ(sftp->keyfilePassphrase(), c.keyName ? std::optional<std::string>("phrase") : std::nullopt);
        }
    }
    for (const char* type : {"DropBox", "Website", ""}) {
        CServerItem item;
        item.setServerType(std::string(type));
        EXPECT_FALSE(CStoreConversion::hostObjWithServerItem(item)) << type;
    }
}

TEST_F(CStoreConversionTest, RowStatusesMapToTaskStates) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 2}, {1, 2}, {2, 48}, {3, 32}, {4, 48}, {5, 32}, {6, 48}, {9, 2},
    };
    for (auto [row, expected] : cases) EXPECT_EQ(CStoreConversion::taskStatuForRowStatu(row), expected) << row;
}

// The oldest store in both of its forms: its servers end up as server
// files with their passwords in the keychain only.
TEST_F(CStoreConversionTest, OldestStoreIsImportedThenConverted) {
    for (bool encoded : {true, false}) {
        SCOPED_TRACE(encoded ? "version 1.1" : "version 1.0");
        createOldestTables(oldest());
        runSql(oldest(), "INSERT INTO VERSIONDATA (VERSION) VALUES (?)", {std::string(encoded ? "1.1" : "1.0")});
        insertOldServer(oldest(), {"Old FTP", "/pub", "21", "FTP", "eve", "old-secret-5", "old.example"}, encoded);
        insertOldServer(oldest(), {"Old SFTP", "/", "2222", "SFTP", "fay", "old-secret-6", "s.example"}, encoded);
        insertOldServer(oldest(), {"Box", "/", "0", "Dropbox", "gil", "old-secret-7", "x"}, encoded);
        insertOldServer(oldest(), {"Disk", "/", "x", "WebDAV", "hal", "old-secret-8", "y"}, encoded);
        const std::string oldDocuments = "/var/mobile/Applications/0F8C2A41-6B7D-4E35-9A10-3C5D7E9F1B24/Documents";
        insertOldHistory(oldest(), "up.txt", oldDocuments + "/up.txt", "upload", "10", "Mar 05, 2024 09:51 PM");
        insertOldHistory(oldest(), "down.txt", oldDocuments + "/In/down.txt", "download", "20",
                         "Mar 06, 2024 09:51 PM");

        startTwice();

        EXPECT_FALSE(FileManager::fileExistsAtPath(oldest()));
        EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
        auto ftp = std::dynamic_pointer_cast<CFTPHost>(serverNamed("Old FTP"));
        ASSERT_TRUE(ftp);
        EXPECT_EQ(ftp->hostAddress(), "old.example");
        EXPECT_EQ(ftp->hostPort(), 21u);
        EXPECT_EQ(keychainSecret(*ftp, "kUserPassword"), "old-secret-5");
        auto sftp = std::dynamic_pointer_cast<CSFTPHost>(serverNamed("Old SFTP"));
        ASSERT_TRUE(sftp);
        EXPECT_EQ(sftp->hostPort(), 2222u);
        EXPECT_EQ(serverFiles().size(), 2u);  // Dropbox and unknown kinds make no server file
        for (const char* secret : {"old-secret-5", "old-secret-6", "old-secret-7", "old-secret-8"})
            EXPECT_EQ(filesHolding(secret), std::vector<std::string>{}) << secret;

        auto uploads = CTaskCenter::loadUploadHistoryArray();
        ASSERT_TRUE(uploads);
        ASSERT_EQ(uploads->size(), 1u);
        EXPECT_EQ((*uploads)[0]->stringFileName(), "up.txt");
        EXPECT_EQ((*uploads)[0]->stringFilePath(), documents());
        EXPECT_EQ((*uploads)[0]->fileSize(), 10u);
        auto downloads = CTaskCenter::loadDownloadHistoryArray();
        ASSERT_TRUE(downloads);
        ASSERT_EQ(downloads->size(), 1u);
        EXPECT_EQ((*downloads)[0]->stringFilePath(), documents() + "/In");
        EXPECT_EQ((*downloads)[0]->finishTime(),
                  CustomDate::dateFromStringDateFormat("Mar 06, 2024 09:51 PM", CustomDate::kRowPattern));

        for (auto& host : serverFiles()) host->deleteSavedFile();
        FileManager::removeItem(CTaskCenter::uploadHistoryFilePath());
        FileManager::removeItem(CTaskCenter::downloadHistoryFilePath());
    }
}

TEST_F(CStoreConversionTest, BothStoresAreConvertedTogether) {
    makeOlderStore();
    insertServerRow(store(), {"Newer", "FTP", "n.example", 21, "/", "ivy", "both-secret-1", ""});
    createOldestTables(oldest());
    insertOldServer(oldest(), {"Older", "/", "21", "FTP", "jon", "both-secret-2", "o.example"}, false);

    startTwice();

    EXPECT_TRUE(serverNamed("Newer"));
    EXPECT_TRUE(serverNamed("Older"));
    EXPECT_EQ(serverFiles().size(), 2u);
    EXPECT_FALSE(FileManager::fileExistsAtPath(oldest()));
    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
}

// "appData" left behind after its import (its rows and the version row of
// this release are in "Quillmere.db"): removed, never imported a second time.
TEST_F(CStoreConversionTest, OldestStoreImportedByThisReleaseIsNotImportedAgain) {
    makeOlderStore();
    runSql(store(), "INSERT INTO version_tab (last_version, last_build) VALUES (?, ?)",
           {CAppVersion::appVersion(), CAppVersion::appBuild()});
    insertServerRow(store(), {"Imported", "FTP", "i.example", 21, "/", "una", "imported-secret", ""});
    createOldestTables(oldest());
    insertOldServer(oldest(), {"Imported", "/", "21", "FTP", "una", "imported-secret", "i.example"}, false);

    startTwice();

    EXPECT_EQ(serverFiles().size(), 1u);
    EXPECT_FALSE(FileManager::fileExistsAtPath(oldest()));
    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
}

TEST_F(CStoreConversionTest, StoreWithoutTaskTableIsStillConverted) {
    runSql(store(), kServerTableSql);
    insertServerRow(store(), {"Lonely", "SFTP", "l.example", 22, "/", "kim", "lonely-secret", ""});

    startTwice();

    EXPECT_TRUE(serverNamed("Lonely"));
    EXPECT_TRUE(taskFiles().empty());
    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
}

// A store that cannot be read is never deleted, and what can be read still
// converts.
TEST_F(CStoreConversionTest, DamagedStoresAreLeftInPlace) {
    const std::string garbage(4096, '\x42');
    struct Case {
        const char* name;
        bool damagedOlder;
        bool damagedOldest;
        bool goodOlder;
    };
    const Case cases[] = {
        {"damaged Quillmere.db", true, false, false},
        {"damaged appData alone", false, true, false},
        {"damaged appData beside a good Quillmere.db", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileManager::removeItem(store());
        FileManager::removeItem(oldest());
        if (c.damagedOlder) {
            ASSERT_TRUE(FileManager::writeAtomically(store(), garbage));
        }
        if (c.damagedOldest) {
            ASSERT_TRUE(FileManager::writeAtomically(oldest(), garbage));
        }
        if (c.goodOlder) {
            makeOlderStore();
            insertServerRow(store(), {"Readable", "FTP", "r.example", 21, "/", "lea", "readable-secret", ""});
        }

        startTwice();

        if (c.damagedOlder) {
            EXPECT_EQ(FileManager::readTextFile(store()), garbage);
        }
        if (c.damagedOldest) {
            EXPECT_EQ(FileManager::readTextFile(oldest()), garbage);
        }
        EXPECT_EQ(serverFiles().size(), c.goodOlder ? 1u : 0u);
        EXPECT_TRUE(taskFiles().empty());
        for (auto& host : serverFiles()) host->deleteSavedFile();
    }
}

// Secrets written under another DES key text do not decipher: the rows still
// convert (without them), and each store is kept aside, owner-only, as it was
// before its rows left it, so that the secrets can still be recovered.
TEST_F(CStoreConversionTest, StoresWhoseSecretsDoNotDecipherAreKeptAside) {
    struct Case {
        const char* name;
        bool older;
        bool oldest;
    };
    const Case cases[] = {{"Quillmere.db", true, false}, {"appData", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DES_Crypt::setKeyText("the key text of an earlier build");
        if (c.older) {
            makeOlderStore();
            insertServerRow(store(), {"Newer", "FTP", "n.example", 21, "/", "ivy", "kept-secret-1", ""});
        }
        if (c.oldest) {
            createOldestTables(oldest());
            runSql(oldest(), "INSERT INTO VERSIONDATA (VERSION) VALUES (?)", {std::string("1.1")});
            insertOldServer(oldest(), {"Older", "/", "21", "FTP", "jon", "kept-secret-2", "o.example"}, true);
        }
        const auto oldestBytes = FileManager::readFile(oldest());
        DES_Crypt::setKeyText(std::nullopt);

        startTwice();

        EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
        EXPECT_FALSE(FileManager::fileExistsAtPath(oldest()));
        const std::pair<bool, std::string> kept[] = {{c.older, store() + ".kept"}, {c.oldest, oldest() + ".kept"}};
        for (const auto& [expected, path] : kept) {
            ASSERT_EQ(FileManager::fileExistsAtPath(path), expected) << path;
            if (!expected) continue;
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
        }
        if (c.oldest) {
            EXPECT_EQ(FileManager::readFile(oldest() + ".kept"), oldestBytes);
        }
        if (c.older) {
            // Everything the kept store holds deciphers with its own key text.
            DES_Crypt::setKeyText("the key text of an earlier build");
            EXPECT_EQ(queryColumn(store() + ".kept", "SELECT user_key FROM server_tab WHERE server_name = ?",
                                  "user_key", {lineBase64("Newer")}),
                      std::vector<std::string>{desBase64("kept-secret-1")});
            DES_Crypt::setKeyText(std::nullopt);
        }
        // The servers were converted, without the secrets that did not decipher.
        EXPECT_EQ(serverFiles().size(), (c.older ? 1u : 0u) + (c.oldest ? 1u : 0u));
        for (auto& host : serverFiles()) {
            EXPECT_EQ(keychainSecret(*host, "kUserPassword").value_or(""), "");
            host->deleteSavedFile();
        }
        FileManager::removeItem(store() + ".kept");
        FileManager::removeItem(oldest() + ".kept");
    }
}

// A secret that deciphers leaves no kept store behind.
TEST_F(CStoreConversionTest, StoresWhoseSecretsDecipherAreNotKept) {
    makeOlderStore();
    insertServerRow(store(), {"Fine", "FTP", "f.example", 21, "/", "kim", "fine-secret", ""});
    startTwice();
    auto names = FileManager::contentsOfDirectory(caches()).value_or(std::vector<std::string>{});
    for (const auto& name : names) EXPECT_EQ(name.find("Quillmere.db"), std::string::npos) << name;
    auto fine = serverNamed("Fine");
    ASSERT_TRUE(fine);
    EXPECT_EQ(keychainSecret(*fine, "kUserPassword"), "fine-secret");
}

// A task file that cannot be written leaves its row, its server row and the
// store for the next start, which converts the rest and nothing twice.
TEST_F(CStoreConversionTest, FailedWriteKeepsTheRowsAndTheNextStartResumes) {
    makeOlderStore();
    const int64_t server = insertServerRow(store(), {"Busy", "FTP", "b.example", 21, "/", "max", "busy-secret", ""});
    insertServerRow(store(), {"Idle", "FTP", "i.example", 21, "/", "ned", "idle-secret", ""});
    insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = server, .targetName = "t.bin",
                            .targetPath = "Documents", .source = "/t.bin"});
    // A file that cannot be set aside where the task folder should be: no
    // task file can be written.
    quilltest::blockFolder(Task::taskCfgFolderPath());

    CStoreConversion::upgradeToConfigureFiles();

    EXPECT_TRUE(FileManager::fileExistsAtPath(store()));
    EXPECT_EQ(queryColumn(store(), "SELECT task_id FROM task_tab", "task_id").size(), 1u);
    EXPECT_TRUE(serverNamed("Idle"));
    EXPECT_FALSE(serverNamed("Busy"));

    quilltest::unblockFolder(Task::taskCfgFolderPath());
    startTwice();

    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
    auto task = std::dynamic_pointer_cast<CFTPTask>(taskNamed("t.bin"));
    ASSERT_TRUE(task && task->hostObject());
    EXPECT_EQ(task->hostObject()->hostName(), "Busy");
    EXPECT_EQ(serverFiles().size(), 2u);
    EXPECT_EQ(filesHolding("busy-secret"), std::vector<std::string>{});
}

TEST_F(CStoreConversionTest, HistoryKeepsTheNewestTwentyOldestFirst) {
    makeOlderStore();
    // 25 finished uploads inserted out of order, and one without a date.
    for (int i = 0; i < 25; ++i) {
        const int day = (i * 7) % 25 + 1;
        char date[32];
        std::snprintf(date, sizeof date, "Jan %02d, 2023 10:00 AM", day);
        insertTaskRow(store(), {.mode = 1, .statu = 7, .targetName = "day" + std::to_string(day),
                                .targetPath = "/remote", .totalSize = day, .finishTime = std::string(date)});
    }
    insertTaskRow(store(), {.mode = 1, .statu = 7, .targetName = "undated", .targetPath = "/remote"});
    const std::string existing = "the download history as it was";
    ASSERT_TRUE(FileManager::createDirectory(caches()));
    ASSERT_TRUE(FileManager::writeAtomically(CTaskCenter::downloadHistoryFilePath(), existing));

    startTwice();

    auto uploads = CTaskCenter::loadUploadHistoryArray();
    ASSERT_TRUE(uploads);
    std::vector<std::string> names;
    for (auto& entry : *uploads) names.push_back(entry->stringFileName().value_or("?"));
    std::vector<std::string> expected;
    for (int day = 6; day <= 25; ++day) expected.push_back("day" + std::to_string(day));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(FileManager::readTextFile(CTaskCenter::downloadHistoryFilePath()), existing);
    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
}

// Cache names come from a file: one that climbs out of Caches moves or
// deletes nothing.
TEST_F(CStoreConversionTest, CachePathClimbingOutOfCachesIsNotTouched) {
    makeOlderStore();
    const int64_t server = insertServerRow(store(), {"S", "FTP", "s.example", 21, "/", "o", "x", ""});
    const std::string victim = documents() + "/keep.txt";
    ASSERT_TRUE(FileManager::writeAtomically(victim, "precious"));
    for (auto [serverID, name] : {std::pair{server, "ftp.bin"}, {builtIn("DropBox"), "dropbox.bin"}}) {
        insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = serverID, .targetName = name,
                                .targetPath = "Documents", .cachesName = "../../../Documents/keep.txt",
                                .cachesPath = "Library/Caches/LocalCaches", .source = "/x"});
    }

    startTwice();

    EXPECT_EQ(FileManager::readTextFile(victim), "precious");
    EXPECT_EQ(taskFiles().size(), 2u);
}

// Website bookmarks (of both stores) become website records, and website
// task rows website tasks; a user name and password inside a task's URL go
// to the keychain, not into the task file. Nothing is left for the store.
TEST_F(CStoreConversionTest, WebsiteRowsBecomeBookmarksAndTasks) {
    makeOlderStore();
    createOldestTables(oldest());
    runSql(oldest(), "INSERT INTO WEBSITE (MARKNAME, MARKLOCATION) VALUES (?, ?)",
           {oneLineBase64("Old news"), oneLineBase64("http://old.example/")});
    insertServerRow(store(), {"News", "Website", "https://news.example/", 0, "", "", "", ""});
    const int64_t website = builtIn("Website");
    const std::string partial = caches() + "/LocalCaches/page.part";
    ASSERT_TRUE(FileManager::createDirectory(caches() + "/LocalCaches", true));
    ASSERT_TRUE(FileManager::writeAtomically(partial, "half a page"));
    insertTaskRow(store(), {.mode = 2, .statu = 3, .serverID = website, .targetName = "page.html",
                            .targetPath = "Documents", .cachesName = "page.part",
                            .cachesPath = "Library/Caches/LocalCaches", .totalSize = 2048,
                            .source = "https://news.example/pages/page.html"});
    insertTaskRow(store(), {.mode = 2, .statu = 1, .serverID = website, .targetName = "tool.tgz",
                            .targetPath = "Documents", .source = "ftp://kim:url-secret-9@files.example/pub/tool.tgz"});
    insertTaskRow(store(), {.mode = 1, .statu = 1, .serverID = website, .targetName = "up.txt",
                            .source = "Documents/up.txt"});

    startTwice();

    EXPECT_FALSE(FileManager::fileExistsAtPath(store()));
    EXPECT_FALSE(FileManager::fileExistsAtPath(oldest()));
    std::map<std::string, std::optional<std::string>> bookmarks;
    for (const auto& host : serverFiles()) {
        auto bookmark = std::dynamic_pointer_cast<CWebsiteHost>(host);
        ASSERT_TRUE(bookmark);
        EXPECT_EQ(bookmark->hostType(), CHostObject::kHostTypeWebsite);
        EXPECT_EQ(bookmark->hostGUUID()->rfind("website-", 0), 0u);
        bookmarks[bookmark->hostName().value_or("?")] = bookmark->hostURL();
    }
    EXPECT_EQ(bookmarks, (std::map<std::string, std::optional<std::string>>{
                             {"News", "https://news.example/"}, {"Old news", "http://old.example/"}}));

    auto page = std::dynamic_pointer_cast<CWebsiteTaskObject>(taskNamed("page.html"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->taskMode(), Task::kModeDownload | Task::kModeWebsite);
    EXPECT_EQ(page->taskStatu(), Task::kStatuStopped);
    EXPECT_EQ(page->downloadURL(), "https://news.example/pages/page.html");
    EXPECT_EQ(page->localFilePath(), documents());
    EXPECT_EQ(page->totalSize(), 2048u);
    EXPECT_FALSE(page->isFTPURL());
    // A website download starts over: the partial file is gone.
    EXPECT_FALSE(FileManager::fileExistsAtPath(partial));

    auto tool = std::dynamic_pointer_cast<CWebsiteTaskObject>(taskNamed("tool.tgz"));
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->downloadURL(), "ftp://kim:url-secret-9@files.example/pub/tool.tgz");
    EXPECT_EQ(filesHolding("url-secret-9"), std::vector<std::string>{});

    std::vector<uint64_t> uploads;
    for (const auto& task : taskFiles())
        if (task->checkTaskMode(Task::kModeUpload)) uploads.push_back(task->taskMode());
    EXPECT_EQ(uploads, std::vector<uint64_t>{Task::kModeUpload | Task::kModeWebsite});
}

// The task centre takes up what the conversion wrote like its own files: the
// tasks come back, and a newly finished transfer drops the oldest converted
// history entry.
class CStoreConversionTaskCenterTest : public TaskCenterFixture {};

TEST_F(CStoreConversionTaskCenterTest, ConvertedTasksAndHistoryLoadLikeSavedOnes) {
    const std::string store = CDatabaseWrapper::pathDatabase();
    makeOlderStore(store);
    const int64_t server = insertServerRow(store, {"Work", "FTP", "w.example", 21, "/", "u", "work-secret", ""});
    for (int day = 1; day <= 20; ++day) {
        char date[32];
        std::snprintf(date, sizeof date, "Feb %02d, 2023 10:00 AM", day);
        insertTaskRow(store, {.mode = 1, .statu = 7, .targetName = "day" + std::to_string(day),
                              .targetPath = "/remote", .finishTime = std::string(date)});
    }
    ASSERT_TRUE(FileManager::writeAtomically(documents() + "/send.txt", "payload"));
    insertTaskRow(store, {.mode = 1, .statu = 1, .serverID = server, .targetName = "send.txt", .targetPath = "/in",
                          .source = "Documents/send.txt"});
    insertTaskRow(store, {.mode = 2, .statu = 3, .serverID = server, .targetName = "get.txt",
                          .targetPath = "Documents", .source = "/out/get.txt"});

    CStoreConversion::upgradeToConfigureFiles();
    restartTaskCenter();
    loadSavedTasks();

    EXPECT_EQ(namesOf(center()->uploadArray()), std::vector<std::string>{"send.txt"});
    ASSERT_EQ(namesOf(center()->downloadArray()), std::vector<std::string>{"get.txt"});
    EXPECT_TRUE(center()->downloadArray().front()->checkTaskStatu(CTaskObject::kStatuStopped));
    EXPECT_EQ(startedNames(), std::vector<std::string>{"send.txt"});

    auto upload = center()->uploadArray().front();
    connector->reportStarted(upload);
    connector->reportFinished(upload);
    FakeConnector::settle();
    auto& history = center()->uploadHistoryArr();
    ASSERT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front()->stringFileName(), "day2") << "the oldest converted entry is dropped";
    EXPECT_EQ(history.back()->stringFileName(), "send.txt");
}

}  // namespace
