#include "transfer/TaskLocalPlaces.h"

#include "platform/services/Container.h"
#include "support/TestContainer.h"
#include "transfer/CFTPTask.h"
#include "transfer/ExportPool.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

#include <filesystem>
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

    const struct {
        std::string folder;
        std::string name;
        bool allowed;
    } cases[] = {
        {at("Documents"), "a.txt", true},
        {at("Documents"), "F/sub/b.txt", true},
        {at("Documents/F/sub"), "b.txt", true},
        {at("Documents"), "missing.txt", true},
        {ExportPool::poolPath() + "/0000", "song.m4a", true},
        {iCloud, "note.txt", true},
        {at("Documents/.hostConf"), "server", false},
        {at("Documents"), ".hostConf/server", false},
        {at("Documents/.KeyFiles"), "id_rsa", false},
        {at("Library/Keychains"), "keychain.db", false},
        {at("Library/Caches"), "photoAndMusicX", false},
        {at("Documents/../Library/Keychains"), "keychain.db", false},
        {at("Documents/lib/Keychains"), "keychain.db", false},
        {at("Documents"), "keys.db", false},
        {at("Documents/G/sub"), "b.txt", false},
        {"/etc", "passwd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalOf(Task::kModeUpload, c.folder, c.name),
                  c.allowed ? TaskErrorCode::kNone : TaskErrorCode::kUploadPlaceRefused)
            << c.folder << " " << c.name;
    }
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
    auto noFolder = std::make_shared<CFTPTask>();
    noFolder->setTaskMode(Task::kModeFTP | Task::kModeDownload);
    EXPECT_EQ(TaskLocalPlaces::refusal(*noFolder), TaskErrorCode::kDownloadPlaceRefused);
}

}  // namespace
