#include "core/CPathManager.h"

#include "support/TestContainer.h"
#include "platform/services/Container.h"

#include <gtest/gtest.h>

namespace {

class CPathManagerTest : public quilltest::TestContainer {
protected:
    CPathManager& pm = CPathManager::sharedPathManager();
    std::string prefix() const { return containerRoot() + "/"; }
};

TEST_F(CPathManagerTest, PrefixFollowsTheCurrentContainer) {
    EXPECT_EQ(pm.appRootDirPrefix(), prefix());
    pm.setAppRootDirPrefix("/fixed/");
    EXPECT_EQ(pm.appRootDirPrefix(), "/fixed/");
    pm.setAppRootDirPrefix("");
    EXPECT_EQ(pm.appRootDirPrefix(), prefix());
}

TEST_F(CPathManagerTest, MakingRelative) {
    const std::string longRelative = "Documents/" + std::string(prefix().size() + 20, 'x') + "/a.txt";
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {prefix() + "Documents/a.txt", "Documents/a.txt"},
        {prefix() + "Library/Caches/task_cfg_files/1", "Library/Caches/task_cfg_files/1"},
        {prefix() + "tmp/x", "tmp/x"},
        {prefix(), prefix()},                                   // as long as the prefix
        {"Documents/a", "Documents/a"},                         // already relative, shorter
        {longRelative, longRelative},                           // already relative, longer than the prefix
        {"", ""},
        // Written under an earlier container root, of any length.
        {"/var/mobile/Containers/Data/Application/0A1B/Documents/b/c.pdf", "Documents/b/c.pdf"},
        {"/old/root/Library/Caches/LocalCaches/9", "Library/Caches/LocalCaches/9"},
        {"/tmp/quill-container-old/tmp/share.txt", "tmp/share.txt"},  // the system's /tmp is no container folder
        {"/tmp/elsewhere/file", "/tmp/elsewhere/file"},
        // Nothing to do with a container: left as it is.
        {"/pub/incoming", "/pub/incoming"},
        {"/", "/"},
        {"/DocumentsX/a", "/DocumentsX/a"},
        {"pub/x", "pub/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(pm.removeAbsolutePrefixForPath(c.in), c.out) << c.in;
    EXPECT_EQ(pm.removeAbsolutePrefixForPath(std::optional<std::string>()), std::nullopt);
}

TEST_F(CPathManagerTest, MakingAbsolute) {
    struct Case { std::string in; std::string out; };
    const Case cases[] = {
        {"Documents/a.txt", prefix() + "Documents/a.txt"},
        {prefix() + "Documents/a.txt", prefix() + "Documents/a.txt"},
        {"/pub/incoming", "/pub/incoming"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pm.addAbsolutePrefixForPath(c.in), c.out) << c.in;
    EXPECT_EQ(pm.addAbsolutePrefixForPath(std::optional<std::string>()), std::nullopt);
}

TEST_F(CPathManagerTest, StoredPathFollowsTheContainerToItsNewPlace) {
    const std::string stored = pm.removeAbsolutePrefixForPath(platform::Container::documentsPath() + "/f/a.txt");
    EXPECT_EQ(stored, "Documents/f/a.txt");
    const std::string other = quilltest::makeTempFolder("quill-moved");
    ASSERT_TRUE(platform::Container::setRoot(other));
    EXPECT_EQ(pm.addAbsolutePrefixForPath(stored), other + "/Documents/f/a.txt");
    quilltest::removeTree(other);
}

}  // namespace
