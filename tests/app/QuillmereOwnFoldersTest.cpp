// Console sessions of the real executable with the application's own
// folders under Library/ and tmp/ replaced: by a link to a folder beside the
// container (relative or absolute) before the start, by such a link made
// while an upload waits for the server, or by a plain file.
// Each session uploads a file to a real vsftpd and downloads one, and ends:
// every folder the link led to stays as it was (its files and times), what
// was planted is kept beside the folder under a new name with a real folder
// in its place, and both transfers arrive.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/services/FileManager.h"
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

enum class Planted { relativeLinkAtStart, absoluteLinkAtStart, plainFileAtStart, linkWhileUploadRuns };

struct Form {
    const char* name;
    Planted planted;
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

    // The waiting tasks' files, read from the real task folder.
    std::vector<std::shared_ptr<CTaskObject>> savedTasks() const {
        std::vector<std::shared_ptr<CTaskObject>> tasks;
        const std::string folder = at(kFolders[0]);
        if (!isRealFolder(folder)) return tasks;
        for (const auto& name : FileManager::contentsOfDirectory(folder, false).value_or(std::vector<std::string>{}))
            if (auto task = CTaskObject::taskObjectWithFile(folder + "/" + name)) tasks.push_back(task);
        return tasks;
    }

    const std::string uploadBytes = quilltest::randomBytes(60000, 21);
};

// The planted forms, each over every folder of kFolders.
TEST_P(QuillmereOwnFolders, NothingOutsideTheContainerIsTouchedAndTheTransfersArrive) {
    const Form form = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Planted, QuillmereOwnFolders,
                         ::testing::Values(Form{"RelativeLinkAtStart", Planted::relativeLinkAtStart},
                                           Form{"AbsoluteLinkAtStart", Planted::absoluteLinkAtStart},
                                           Form{"PlainFileAtStart", Planted::plainFileAtStart},
                                           Form{"LinkWhileAnUploadRuns", Planted::linkWhileUploadRuns}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
