// Console sessions of the real executable with the application's own
// folders under Library/ and tmp/ replaced: by a link to a folder beside the
// container (relative or absolute) before the start, by such a link made
// while an upload waits for the server, or by a plain file.
// Each session uploads a file to a real vsftpd and downloads one, and ends:
// every folder the link led to stays as it was (its files and times), what
// was planted is kept beside the folder under a new name with a real folder
// in its place, and both transfers arrive. The same with a folder above the
// own folders (Library, Library/Caches, tmp) swapped for a link while the
// transfers run, over FTP, FTPS and SFTP.
#include "FakeDropboxService.h"
#include "FakeOneDriveService.h"
#include "QuillmereSignIn.h"
#include "ScopedEnvironment.h"
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"
#include "transfer/CTaskObject.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::waitWhileReading;
using platform::FileManager;

// The folders the application empties, deletes from or writes into by
// itself during such a session.
const char* const kFolders[] = {
    "Library/Caches/task_cfg_files", "Library/Caches/task_cfg_removed", "Library/Caches/LocalCaches",
    "Library/Caches/photoAndMusic",  "Library/Preferences",             "tmp",
};

enum class Planted {
    relativeLinkAtStart,
    absoluteLinkAtStart,
    plainFileAtStart,
    linkWhileUploadRuns,
    // A folder above the own folders (`above`) renamed and a link to an
    // outside tree put in its place while an upload and a download wait for
    // the server; in that tree the download's cache name is a link to a
    // file outside.
    linkAboveWhileTransfersRun,
};

struct Form {
    const char* name;
    Planted planted;
    quilltest::TransferService service = quilltest::TransferService::ftp;
    const char* above = nullptr;
    // A cloud service's fake in place of the server (a download only):
    // Dropbox writes its download into the cache folder, OneDrive into tmp/
    // first.
    enum class Cloud { none, dropbox, oneDrive } cloud = Cloud::none;
};

void PrintTo(const Form& form, std::ostream* out) { *out << form.name; }

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class QuillmereOwnFolders : public quilltest::ServerConsoleFixture, public ::testing::WithParamInterface<Form> {
protected:
    void TearDown() override {
        quilltest::removeTree(victims());
        ServerConsoleFixture::TearDown();
    }
    std::string victims() const { return containerRoot() + "-victims"; }
    std::string at(const std::string& folder) const { return containerRoot() + "/" + folder; }
    // The victim of a folder: beside the container, named after it.
    std::string victimOf(const std::string& folder) const {
        std::string name = folder;
        for (char& c : name)
            if (c == '/') c = '_';
        return victims() + "/" + name;
    }

    // A folder beside the container with what the application deletes when
    // it is its own: plain, hidden and temporary-looking files, an upload
    // cache's name and a sub-folder, all dated in the past.
    void makeVictim(const std::string& folder) {
        const std::string victim = victimOf(folder);
        std::filesystem::create_directories(victim + "/sub");
        for (const char* name : {"keep.txt", ".hidden", ".0123.tmp-abcdef", "Box_Upload_Cache_1", "sub/inner.txt"})
            std::ofstream(victim + "/" + name) << "outside the container: " << name;
        for (const char* item : {"/keep.txt", "/.hidden", "/.0123.tmp-abcdef", "/Box_Upload_Cache_1", "/sub/inner.txt",
                                 "/sub", ""}) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (victim + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
        }
    }

    // Replaces the folder by the planted form; a folder already there is
    // moved aside first (its files kept).
    void plant(const std::string& folder, Planted planted) {
        const std::string place = at(folder);
        std::filesystem::create_directories(std::filesystem::path(place).parent_path());
        if (std::filesystem::exists(std::filesystem::symlink_status(place))) {
            ASSERT_EQ(::rename(place.c_str(), (place + ".moved-away").c_str()), 0) << place;
        }
        if (planted == Planted::plainFileAtStart) {
            std::ofstream(place) << "a file in the folder's place";
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, place.c_str(), times, 0), 0);
            return;
        }
        makeVictim(folder);
        const std::string target = planted == Planted::relativeLinkAtStart
                                       ? std::filesystem::relative(victimOf(folder),
                                                                   std::filesystem::path(place).parent_path())
                                             .string()
                                       : victimOf(folder);
        ASSERT_EQ(::symlink(target.c_str(), place.c_str()), 0) << place;
    }

    void holdSessions(bool held) {
        if (ssh) ssh->holdNewSessions(held);
        else ftp->holdNewSessions(held);
    }

    // The outside tree the link above leads to: the shape of the container
    // below `above`, the downloads' cache names and task files' names links
    // to victim files, beside a plain file; all dated in the past.
    void plantAbove(const std::string& above, const std::vector<std::string>& cacheNames) {
        const std::string place = at(above);
        const std::string tree = victims() + "/tree";
        const std::string files = victims() + "/files";
        std::filesystem::create_directories(files);
        // Where the own folders lie below `above`.
        const std::string caches = std::string(above) == "Library" ? "/Caches" : "";
        const bool isTmp = std::string(above) == "tmp";
        const std::string cacheFolder = isTmp ? tree : tree + caches + "/LocalCaches";
        const std::string taskFolder = tree + caches + "/task_cfg_files";
        std::filesystem::create_directories(cacheFolder);
        if (!isTmp) std::filesystem::create_directories(taskFolder);
        std::vector<std::string> victimFiles = {"keep.txt"};
        for (size_t i = 0; i < cacheNames.size(); ++i) {
            const std::string cacheVictim = "cache-victim-" + std::to_string(i);
            const std::string taskVictim = "task-victim-" + std::to_string(i);
            victimFiles.push_back(cacheVictim);
            victimFiles.push_back(taskVictim);
            ASSERT_EQ(::symlink((files + "/" + cacheVictim).c_str(), (cacheFolder + "/" + cacheNames[i]).c_str()), 0);
            if (!isTmp) {
                ASSERT_EQ(::symlink((files + "/" + taskVictim).c_str(), (taskFolder + "/" + cacheNames[i]).c_str()), 0);
            }
        }
        ASSERT_EQ(::symlink((files + "/keep.txt").c_str(), (tree + "/keep-link").c_str()), 0);
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const auto& name : victimFiles) {
            std::ofstream(files + "/" + name) << "outside the container: " << name;
            ASSERT_EQ(::utimensat(AT_FDCWD, (files + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
        }
        ASSERT_EQ(::utimensat(AT_FDCWD, files.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(::rename(place.c_str(), (place + ".moved-away").c_str()), 0) << place;
        ASSERT_EQ(::symlink(tree.c_str(), place.c_str()), 0) << place;
    }

    // The waiting tasks' files, read from the real task folder: none while a
    // link stands at a step of its path. They are read by their path, not as
    // the application reads its own files: that code would, in this process,
    // set a link found on the way aside and make the folder anew itself, a
    // second hand in the container racing the session's own (which may then
    // find its folder, with the download's cache in it, set aside in turn).
    std::vector<std::shared_ptr<CTaskObject>> savedTasks() const {
        std::vector<std::shared_ptr<CTaskObject>> tasks;
        const std::string folder = at(kFolders[0]);
        for (const std::string& step : {at("Library"), at("Library/Caches"), folder})
            if (!isRealFolder(step)) return tasks;
        for (const auto& name : FileManager::contentsOfDirectory(folder, false).value_or(std::vector<std::string>{})) {
            const auto bytes = FileManager::readFile(folder + "/" + name, platform::PropertyList::kMaxInputBytes);
            if (auto task = bytes ? CTaskObject::taskObjectWithData(*bytes) : nullptr) tasks.push_back(task);
        }
        return tasks;
    }

    void transfersWithALinkAbove(const Form& form);
    // Waits until the download (and the upload, with `uploaded`) arrived or
    // ended failed with its reason kept on its task, then ends the session
    // and checks the outside tree and the folder the link stood at.
    void expectArrivedOrFailedAndNothingOutside(ConsoleSession& session, const Form& form,
                                                const std::map<std::string, std::string>& before,
                                                const std::function<bool()>& uploaded);
    void cloudDownloadWithALinkAbove(const Form& form);

    const std::string uploadBytes = quilltest::randomBytes(60000, 21);
};

// A folder above the own folders swapped for a link while an upload and a
// download wait for the server: once they go on, nothing outside changes
// (the victims reached through links at the names the download writes
// included), the link is set aside and both transfers arrive.
// The same for a download from a cloud service's fake: its answer is held
// back while the link is put in place.
void QuillmereOwnFolders::cloudDownloadWithALinkAbove(const Form& form) {
    quilltest::FakeDropboxService dropbox;
    quilltest::FakeOneDriveService oneDrive;
    quilltest::FakeHttpService& http = form.cloud == Form::Cloud::dropbox ? dropbox.http() : oneDrive.http();
    ASSERT_TRUE(http.start()) << http.error();
    std::string downloadPath = "/2/files/download";
    quilltest::ScopedEnvironment::Values settings = {{"QUILLMERE_CA_FILE", http.caFile()}};
    if (form.cloud == Form::Cloud::dropbox) {
        dropbox.addFile("/remote.bin", remoteBytes);
        settings.insert(settings.end(), {{"QUILLMERE_DROPBOX_APP_KEY", "abcdefgh1234567"},
                                         {"QUILLMERE_DROPBOX_API_BASE", dropbox.baseURL()},
                                         {"QUILLMERE_DROPBOX_CONTENT_BASE", dropbox.baseURL()},
                                         {"QUILLMERE_DROPBOX_AUTHORIZE_BASE", dropbox.baseURL()}});
    } else {
        downloadPath = "/download/" + oneDrive.addFile("root", "remote.bin", remoteBytes);
        settings.insert(settings.end(), {{"QUILLMERE_ONEDRIVE_APP_ID", "0123456789ABCDEF"},
                                         {"QUILLMERE_ONEDRIVE_API_BASE", oneDrive.apiBase()},
                                         {"QUILLMERE_ONEDRIVE_TOKEN_URL", oneDrive.tokenURL()},
                                         {"QUILLMERE_ONEDRIVE_AUTHORIZE_URL", oneDrive.authorizeURL()}});
    }
    quilltest::ScopedEnvironment environment(settings);
    ConsoleSession session(containerRoot());
    if (form.cloud == Form::Cloud::dropbox) {
        quilltest::signInThroughTheSystemBrowser(session, "row 7");
    } else {
        ASSERT_TRUE(session.step("row 10", "Grant access")) << session.output();
        session.send("tap Grant access");
    }
    ASSERT_TRUE(session.waitFor("remote.bin |")) << session.output();
    quilltest::FakeHttpService::Cue stall;
    stall.stall = true;
    http.cueNext(downloadPath, stall);
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "remote.bin |")) << session.output();
    std::string cacheName;
    EXPECT_TRUE(waitWhileReading(
        session,
        [&] {
            const auto tasks = savedTasks();
            if (tasks.size() != 1 || http.stalledCount() != 1) return false;
            cacheName = tasks[0]->taskGUUID().value_or("");
            return !cacheName.empty();
        },
        30000))
        << session.output();
    ASSERT_FALSE(cacheName.empty());
    plantAbove(form.above, {cacheName});
    if (HasFatalFailure()) return;
    const auto before = quilltest::treeSnapshot(victims());
    http.releaseStalls();
    expectArrivedOrFailedAndNothingOutside(session, form, before, nullptr);
}

void QuillmereOwnFolders::expectArrivedOrFailedAndNothingOutside(ConsoleSession& session, const Form& form,
                                                                 const std::map<std::string, std::string>& before,
                                                                 const std::function<bool()>& uploaded) {
    std::string states;
    EXPECT_TRUE(waitWhileReading(
        session,
        [&] {
            // Failed tasks stay in the task folder; finished ones leave it.
            std::set<std::string> failedNames;
            bool uploadEnded = !uploaded || uploaded();
            states.clear();
            for (const auto& task : savedTasks()) {
                const bool failed = task->checkTaskStatu(CTaskObject::kStatuFailed) && task->errorCode() != 0;
                states += std::to_string(task->taskStatu()) + "/" + std::to_string(task->errorCode()) + " ";
                if (!failed) return false;
                if (task->checkTaskMode(CTaskObject::kModeDownload)) failedNames.insert(task->localFileName().value_or(""));
                else uploadEnded = true;
            }
            for (const char* name : {"remote.bin", "w1.bin", "w2.bin"}) {
                if (form.cloud != Form::Cloud::none && std::string(name) != "remote.bin") continue;
                if (!failedNames.count(name) && FileManager::readTextFile(documents() + "/" + name) != remoteBytes)
                    return false;
            }
            return uploadEnded;
        },
        60000))
        << states << session.output() << (uploaded ? serverLog() : std::string());
    EXPECT_EQ(session.finish(), 0) << session.output();

    EXPECT_EQ(quilltest::treeSnapshot(victims()), before);
    // A link above a folder the transfers used is set aside, a real folder
    // made in its place; tmp, which only OneDrive's download uses, may keep it.
    const std::string place = at(form.above);
    std::error_code error;
    const bool setAside = std::filesystem::is_symlink(place + ".set-aside-1", error);
    EXPECT_TRUE(setAside || (std::string(form.above) == "tmp" && form.cloud != Form::Cloud::oneDrive));
    if (setAside) {
        EXPECT_TRUE(isRealFolder(place));
    }
}

void QuillmereOwnFolders::transfersWithALinkAbove(const Form& form) {
    if (form.cloud != Form::Cloud::none) return cloudDownloadWithALinkAbove(form);
    startServer(form.service);
    // Three downloads: two run (at most two at a time), one waits.
    for (const char* name : {"w1.bin", "w2.bin"}) {
        if (ssh) {
            ASSERT_TRUE(ssh->writeFile(name, remoteBytes));
        } else {
            std::ofstream(ftp->homeFilePath(name), std::ios::binary) << remoteBytes;
        }
    }
    write("c.bin", uploadBytes);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "w2.bin |")) << session.output() << serverLog();
    // From here on new log-ins wait: the transfers start and stay under way.
    holdSessions(true);
    ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(markRow(session, "c.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "remote.bin |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    for (const char* name : {"remote.bin", "w1.bin", "w2.bin"}) ASSERT_TRUE(markRow(session, name)) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "remote.bin |")) << session.output();
    // The upload and two downloads under way, the third download waiting.
    std::vector<std::string> cacheNames;
    EXPECT_TRUE(waitWhileReading(
        session,
        [&] {
            const auto tasks = savedTasks();
            cacheNames.clear();
            size_t running = 0;
            for (const auto& task : tasks) {
                if (task->checkTaskStatu(CTaskObject::kStatuRunning)) ++running;
                if (task->checkTaskMode(CTaskObject::kModeDownload)) cacheNames.push_back(task->taskGUUID().value_or(""));
            }
            return tasks.size() == 4 && running == 3 && cacheNames.size() == 3;
        },
        30000))
        << session.output();
    ASSERT_EQ(cacheNames.size(), 3u);
    plantAbove(form.above, cacheNames);
    if (HasFatalFailure()) return;
    const auto before = quilltest::treeSnapshot(victims());
    holdSessions(false);
    expectArrivedOrFailedAndNothingOutside(session, form, before, [&] {
        return FileManager::readTextFile(serverFile("c.bin")) == uploadBytes;
    });
}

// The planted forms, each over every folder of kFolders; a link above them
// in a session of its own.
TEST_P(QuillmereOwnFolders, NothingOutsideTheContainerIsTouchedAndTheTransfersArrive) {
    const Form form = GetParam();
    if (form.planted == Planted::linkAboveWhileTransfersRun) return transfersWithALinkAbove(form);
    startServer(quilltest::TransferService::ftp);
    write("c.bin", uploadBytes);
    const bool atStart = form.planted != Planted::linkWhileUploadRuns;
    if (atStart)
        for (const char* folder : kFolders) plant(folder, form.planted);
    if (HasFatalFailure()) return;
    std::map<std::string, std::map<std::string, std::string>> before;
    for (const char* folder : kFolders)
        before[folder] = quilltest::treeSnapshot(form.planted == Planted::plainFileAtStart ? at(folder) : victimOf(folder));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "remote.bin |")) << session.output() << serverLog();
    // From here on new log-ins wait: the upload starts and stays under way.
    if (!atStart) ftp->holdNewSessions(true);
    ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "c.bin |")) << session.output();
    ASSERT_TRUE(markRow(session, "c.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "remote.bin |")) << session.output();
    if (!atStart) {
        // The upload runs (its file says so), waiting for the server: the
        // links are made now.
        EXPECT_TRUE(waitWhileReading(
            session,
            [&] {
                const auto tasks = savedTasks();
                return tasks.size() == 1 && tasks[0]->checkTaskStatu(CTaskObject::kStatuRunning);
            },
            30000))
            << session.output();
        for (const char* folder : kFolders) plant(folder, form.planted);
        for (const char* folder : kFolders) before[folder] = quilltest::treeSnapshot(victimOf(folder));
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_TRUE(markRow(session, "remote.bin")) << session.output();
    ASSERT_TRUE(session.step("tap Download", "alert button: OK")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "remote.bin |")) << session.output();
    if (!atStart) ftp->holdNewSessions(false);
    const std::string downloaded = documents() + "/remote.bin";
    EXPECT_TRUE(waitForServerFile(session, "c.bin", uploadBytes)) << session.output() << serverLog();
    EXPECT_TRUE(waitWhileReading(
        session, [&] { return FileManager::readTextFile(downloaded) == remoteBytes; }, 60000))
        << session.output();
    // Both ended: their files left the task folder.
    EXPECT_TRUE(waitWhileReading(session, [&] { return savedTasks().empty(); }, 30000)) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();

    for (const char* folder : kFolders) {
        SCOPED_TRACE(folder);
        const std::string place = at(folder);
        if (form.planted == Planted::plainFileAtStart) {
            EXPECT_EQ(quilltest::treeSnapshot(place + ".set-aside-1"), before[folder]);
            EXPECT_TRUE(isRealFolder(place));
            continue;
        }
        EXPECT_EQ(quilltest::treeSnapshot(victimOf(folder)), before[folder]);
        // Set aside, a real folder made in its place; a link made while the
        // application runs stays where it is until a folder is used again.
        std::error_code error;
        const bool setAside = std::filesystem::is_symlink(place + ".set-aside-1", error);
        EXPECT_TRUE(setAside || (!atStart && std::filesystem::is_symlink(place, error)));
        if (setAside) {
            EXPECT_TRUE(isRealFolder(place));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, QuillmereOwnFolders,
    ::testing::Values(
        Form{"RelativeLinkAtStart", Planted::relativeLinkAtStart},
        Form{"AbsoluteLinkAtStart", Planted::absoluteLinkAtStart},
        Form{"PlainFileAtStart", Planted::plainFileAtStart},
        Form{"LinkWhileAnUploadRuns", Planted::linkWhileUploadRuns},
        Form{"FtpLibraryLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftp, "Library"},
        Form{"FtpCachesLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftp, "Library/Caches"},
        Form{"FtpTmpLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftp, "tmp"},
        Form{"FtpsLibraryLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftps, "Library"},
        Form{"FtpsCachesLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftps, "Library/Caches"},
        Form{"FtpsTmpLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::ftps, "tmp"},
        Form{"SftpLibraryLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::sftp, "Library"},
        Form{"SftpCachesLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::sftp, "Library/Caches"},
        Form{"SftpTmpLinkWhileTransfersRun", Planted::linkAboveWhileTransfersRun, quilltest::TransferService::sftp, "tmp"},
        Form{"DropboxLibraryLinkWhileDownloadRuns", Planted::linkAboveWhileTransfersRun, {}, "Library", Form::Cloud::dropbox},
        Form{"DropboxCachesLinkWhileDownloadRuns", Planted::linkAboveWhileTransfersRun, {}, "Library/Caches", Form::Cloud::dropbox},
        Form{"DropboxTmpLinkWhileDownloadRuns", Planted::linkAboveWhileTransfersRun, {}, "tmp", Form::Cloud::dropbox},
        Form{"OneDriveCachesLinkWhileDownloadRuns", Planted::linkAboveWhileTransfersRun, {}, "Library/Caches", Form::Cloud::oneDrive},
        Form{"OneDriveTmpLinkWhileDownloadRuns", Planted::linkAboveWhileTransfersRun, {}, "tmp", Form::Cloud::oneDrive}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
