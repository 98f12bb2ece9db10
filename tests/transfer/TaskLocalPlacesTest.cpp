#include "transfer/TaskLocalPlaces.h"

#include "platform/services/Container.h"
#include "support/TestContainer.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CSFTPTask.h"
#include "platform/services/FileManager.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

namespace {

using Task = CTaskObject;

class TaskLocalPlacesTest : public quilltest::TestContainer {
protected:
    std::string at(const std::string& relative) const { return containerRoot() + "/" + relative; }
    void plant(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::ofstream(at(relative)) << "planted";
    }
    static uint64_t refusalOf(uint64_t direction, const std::string& folder, const std::string& name) {
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(Task::kModeFTP | direction);
        task->setLocalFileName(name);
        task->setLocalFilePath(folder);
        return TaskLocalPlaces::refusal(*task);
    }
};

// Where a task read from disk may take an upload from: what a person
// chooses files in, and nothing of the application's own, however the path
// is written.
TEST_F(TaskLocalPlacesTest, UploadsComeOnlyFromWhereAPersonChoosesFiles) {
    ASSERT_TRUE(platform::Container::setICloudContainerIdentifier(std::string("iCloud.test")));
    const std::string iCloud = *platform::Container::iCloudPath();
    plant("Documents/a.txt");
    plant("Documents/F/sub/b.txt");
    plant("Documents/.hostConf/server");
    plant("Documents/.KeyFiles/id_rsa");
    plant("Library/Caches/photoAndMusic/0000/song.m4a");
    plant("Library/Keychains/keychain.db");
    std::filesystem::create_directories(iCloud);
    std::ofstream(iCloud + "/note.txt") << "in iCloud";
    // A link in Documents into Library, one to a file in Library, and one
    // that stays in Documents: none is followed.
    std::filesystem::create_symlink("../Library", at("Documents/lib"));
    std::filesystem::create_symlink("../Library/Keychains/keychain.db", at("Documents/keys.db"));
    std::filesystem::create_symlink("F", at("Documents/G"));

    constexpr uint64_t kAllowed = TaskErrorCode::kNone;
    constexpr uint64_t kPrivate = TaskErrorCode::kUploadPlaceRefused;
    const struct {
        std::string folder;
        std::string name;
        uint64_t refusal;
    } cases[] = {
        {at("Documents"), "a.txt", kAllowed},
        {at("Documents"), "F/sub/b.txt", kAllowed},
        {at("Documents/F/sub"), "b.txt", kAllowed},
        {at("Documents"), "missing.txt", kAllowed},
        {ExportPool::poolPath() + "/0000", "song.m4a", kAllowed},
        {iCloud, "note.txt", kAllowed},
        {at("Documents/.hostConf"), "server", kPrivate},
        {at("Documents"), ".hostConf/server", kPrivate},
        {at("Documents/.KeyFiles"), "id_rsa", kPrivate},
        {at("Library/Keychains"), "keychain.db", kPrivate},
        {at("Library/Caches"), "photoAndMusicX", kPrivate},
        {at("Documents/../Library/Keychains"), "keychain.db", kPrivate},
        {at("Documents/lib/Keychains"), "keychain.db", kPrivate},
        {at("Documents"), "keys.db", kPrivate},
        // A link that stays among the person's files is not followed either,
        // and one leading out says so.
        {at("Documents/G/sub"), "b.txt", TaskErrorCode::kUploadThroughLink},
        {at("Documents"), "out.txt", TaskErrorCode::kUploadOutsideContainer},
        {at("Documents"), "shadow", TaskErrorCode::kUploadOutsideContainer},
        {"/etc", "passwd", TaskErrorCode::kUploadOutsideContainer},
    };
    std::filesystem::create_directories(containerRoot() + "-outside");
    std::ofstream(containerRoot() + "-outside/secret.txt") << "outside";
    std::filesystem::create_symlink("../../" + std::filesystem::path(containerRoot()).filename().string() +
                                        "-outside/secret.txt",
                                    at("Documents/out.txt"));
    std::filesystem::create_symlink("/etc/shadow", at("Documents/shadow"));
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(Task::kModeUpload, c.folder, c.name), c.refusal) << c.folder << " " << c.name;
    }
    std::filesystem::remove_all(containerRoot() + "-outside");
}

TEST_F(TaskLocalPlacesTest, DownloadsLandOnlyInDocuments) {
    std::filesystem::create_directories(at("Documents/in"));
    std::filesystem::create_directories(at("Documents/.hostConf"));
    std::filesystem::create_symlink("../Library/Caches", at("Documents/caches"));
    const struct {
        std::string folder;
        bool allowed;
    } cases[] = {
        {at("Documents"), true},
        {at("Documents/in"), true},
        {at("Documents/in/gone since"), true},
        {at("Documents/.hostConf"), false},
        {at("Documents/caches/task_cfg_files"), false},
        {at("Library/Caches/task_cfg_files"), false},
        {ExportPool::poolPath(), false},
        {at("tmp"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(Task::kModeDownload, c.folder, "file.bin"),
                  c.allowed ? TaskErrorCode::kNone : TaskErrorCode::kDownloadPlaceRefused)
            << c.folder;
    }
    // The name it lands under counts too: at the top of Documents, one of the
    // application's own entries is refused.
    for (const char* name : {".hostConf", ".KeyFiles", ".Trash"})
        EXPECT_EQ(refusalOf(Task::kModeDownload, at("Documents"), name), TaskErrorCode::kDownloadPlaceRefused) << name;
    EXPECT_EQ(refusalOf(Task::kModeDownload, at("Documents/in"), ".hostConf"), TaskErrorCode::kNone);
    auto noFolder = std::make_shared<CFTPTask>();
    noFolder->setTaskMode(Task::kModeFTP | Task::kModeDownload);
    EXPECT_EQ(TaskLocalPlaces::refusal(*noFolder), TaskErrorCode::kDownloadPlaceRefused);
}

// The direction is decided in one place: a task (as a task file may hold
// it) with both direction bits, none, or another class's service bit runs
// in no direction and is refused as such, for each class of the servers.
TEST_F(TaskLocalPlacesTest, ATaskOfNoSingleDirectionOfItsServiceIsRefused) {
    const struct {
        const char* what;
        std::function<std::shared_ptr<Task>()> make;
        uint64_t own;
        uint64_t other;
    } classes[] = {
        {"FTP", [] { return std::make_shared<CFTPTask>(); }, Task::kModeFTP, Task::kModeSFTP},
        {"FTPS", [] { return std::make_shared<CFTPSTask>(); }, Task::kModeFTPS, Task::kModeFTP},
        {"SFTP", [] { return std::make_shared<CSFTPTask>(); }, Task::kModeSFTP, Task::kModeFTPS},
    };
    plant("Documents/a.txt");
    for (const auto& c : classes) {
        const struct {
            const char* what;
            uint64_t mode;
            uint64_t direction;
        } modes[] = {
            {"upload", c.own | Task::kModeUpload, Task::kModeUpload},
            {"download", c.own | Task::kModeDownload, Task::kModeDownload},
            {"both bits", c.own | Task::kModeUpload | Task::kModeDownload, 0},
            {"no bit", c.own, 0},
            {"another class's service bit", c.other | Task::kModeUpload, 0},
            {"two service bits", c.own | c.other | Task::kModeUpload, 0},
        };
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(c.what) + ", " + m.what);
            auto task = c.make();
            task->setTaskMode(m.mode);
            task->setLocalFileName(std::string("a.txt"));
            task->setLocalFilePath(at("Documents"));
            EXPECT_EQ(task->transferDirection(), m.direction);
            EXPECT_EQ(TaskLocalPlaces::refusal(*task), m.direction ? TaskErrorCode::kNone : TaskErrorCode::kDirectionRefused);
            uint64_t refused = 0;
            const auto source = TaskLocalPlaces::openUploadSource(*task, &refused);
            EXPECT_EQ(source.has_value(), m.direction == Task::kModeUpload);
            if (m.direction != Task::kModeUpload) EXPECT_EQ(refused, TaskErrorCode::kDirectionRefused);
        }
    }
}

// An upload's source is opened where it is sent, from the container's root
// without following a link: whatever stood there when the task was read, a
// file swapped for a link since (into Library, out of the container), a
// folder made a link later, Documents itself swapped, a pipe or a device,
// is refused for what it is now, and nothing outside is opened.
TEST_F(TaskLocalPlacesTest, AnUploadsSourceIsTakenOnlyAsItIsWhenOpened) {
    const std::string outside = containerRoot() + "-outside";
    std::filesystem::create_directories(outside + "/docs");
    std::ofstream(outside + "/secret.txt") << "outside";
    plant("Library/Keychains/keychain.db");
    const struct {
        const char* what;
        std::string name;
        std::function<void()> swap;
        uint64_t refusal;  // kNone: opened
    } cases[] = {
        {"a plain file", "plain.txt", [this] { plant("Documents/plain.txt"); }, TaskErrorCode::kNone},
        {"a file made a link into Library", "report.txt",
         [this] { std::filesystem::create_symlink("../Library/Keychains/keychain.db", at("Documents/report.txt")); },
         TaskErrorCode::kUploadPlaceRefused},
        {"a file made a link outside", "away.txt",
         [this, outside] { std::filesystem::create_symlink(outside + "/secret.txt", at("Documents/away.txt")); },
         TaskErrorCode::kUploadOutsideContainer},
        {"a missing folder made a link later", "x/keychain.db",
         [this] { std::filesystem::create_symlink("../Library/Keychains", at("Documents/x")); },
         TaskErrorCode::kUploadPlaceRefused},
        {"a pipe", "pipe", [this] { ASSERT_EQ(::mkfifo(at("Documents/pipe").c_str(), 0600), 0); },
         TaskErrorCode::kUploadNotRegularFile},
        {"a character device", "zero",
         [this] { ASSERT_EQ(::mknod(at("Documents/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0); },
         TaskErrorCode::kUploadNotRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(Task::kModeFTP | Task::kModeUpload);
        task->setLocalFilePath(at("Documents"));
        task->setLocalFileName(c.name);
        // Admitted as it was read: nothing stood there yet.
        EXPECT_EQ(TaskLocalPlaces::refusal(*task), TaskErrorCode::kNone);
        c.swap();
        uint64_t refused = 99;
        const auto source = TaskLocalPlaces::openUploadSource(*task, &refused);
        EXPECT_EQ(refused, c.refusal);
        EXPECT_EQ(source.has_value(), c.refusal == TaskErrorCode::kNone);
        if (source) EXPECT_EQ(source->size, std::string("planted").size());
    }
    // Documents itself swapped for a link to a folder outside holding a file
    // of the same name: refused, never opened.
    std::ofstream(outside + "/docs/plain.txt") << "outside";
    std::filesystem::rename(at("Documents"), at("Documents.real"));
    std::filesystem::create_symlink(outside + "/docs", at("Documents"));
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(Task::kModeFTP | Task::kModeUpload);
    task->setLocalFilePath(at("Documents"));
    task->setLocalFileName(std::string("plain.txt"));
    uint64_t refused = 0;
    EXPECT_FALSE(TaskLocalPlaces::openUploadSource(*task, &refused));
    EXPECT_EQ(refused, TaskErrorCode::kUploadOutsideContainer);
    std::filesystem::remove_all(outside);
}

// A download lands through its folder's descriptor opened beneath
// Documents: a landing folder (or Documents) swapped for a link since the
// task was read, to a folder outside or to the task folder, is refused, the
// file kept in the cache and nothing written where the link leads.
TEST_F(TaskLocalPlacesTest, ADownloadLandsOnlyInAFolderReachedWithoutALink) {
    const std::string outside = containerRoot() + "-victims";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "outside";
    const auto before = quilltest::treeSnapshot(outside);
    const struct {
        const char* what;
        std::string folder;
        std::function<void()> swap;
        uint64_t refusal;
    } cases[] = {
        {"a plain folder", "Documents/incoming", [] {}, TaskErrorCode::kNone},
        {"its folder made a link outside", "Documents/gone",
         [this, outside] { std::filesystem::create_symlink(outside, at("Documents/gone")); },
         TaskErrorCode::kDownloadPlaceRefused},
        {"its folder made a link into the task folder", "Documents/tasks",
         [this] { std::filesystem::create_symlink("../Library/Caches/task_cfg_files", at("Documents/tasks")); },
         TaskErrorCode::kDownloadPlaceRefused},
    };
    std::filesystem::create_directories(at("Documents/incoming"));
    auto caches = CTaskObject::localCachesFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto task = std::make_shared<CFTPTask>();
        task->setTaskMode(Task::kModeFTP | Task::kModeDownload);
        task->setLocalFilePath(at(c.folder));
        task->setLocalFileName(std::string("payload.txt"));
        EXPECT_EQ(TaskLocalPlaces::refusal(*task), TaskErrorCode::kNone);
        ASSERT_TRUE(caches->writeAtomically(*task->taskGUUID(), {'p'}));
        c.swap();
        EXPECT_EQ(task->moveCacheToTargetPath(), c.refusal == TaskErrorCode::kNone);
        EXPECT_EQ(task->errorCode(), c.refusal);
        EXPECT_EQ(caches->attributesOfItem(*task->taskGUUID()).has_value(), c.refusal != TaskErrorCode::kNone);
    }
    EXPECT_TRUE(std::filesystem::exists(at("Documents/incoming/payload.txt")));
    // Documents itself swapped.
    std::filesystem::rename(at("Documents"), at("Documents.real"));
    std::filesystem::create_symlink(outside, at("Documents"));
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(Task::kModeFTP | Task::kModeDownload);
    task->setLocalFilePath(at("Documents"));
    task->setLocalFileName(std::string("payload.txt"));
    ASSERT_TRUE(caches->writeAtomically(*task->taskGUUID(), {'p'}));
    EXPECT_FALSE(task->moveCacheToTargetPath());
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kDownloadPlaceRefused);
    EXPECT_EQ(quilltest::treeSnapshot(outside), before);
    EXPECT_EQ(std::vector<std::string>(), platform::FileManager::contentsOfDirectory(at("Library/Caches/task_cfg_files")).value_or(std::vector<std::string>{}));
    std::filesystem::remove_all(outside);
}

}  // namespace
