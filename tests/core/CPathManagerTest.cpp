#include "core/CPathManager.h"

#include "support/TestContainer.h"
#include "platform/services/Container.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

// A container may lie below folders named like its own (a user's
// ~/Documents/quillmere, a temporary folder below tmp), and a user's folders
// may carry those names too: paths written under an earlier root are cut at
// the container's own folder.
TEST_F(CPathManagerTest, EarlierRootBelowFoldersNamedLikeTheContainers) {
    struct Case { std::string root; std::string in; std::string out; };
    const Case cases[] = {
        // Moved, same depth: the folder at the root's depth wins.
        {"/home/u/Documents/qm/", "/home/u/Documents/qm-old/Documents/a.txt", "Documents/a.txt"},
        {"/home/u/Documents/qm/", "/home/u/Documents/qm-old/Documents/tmp/a.txt", "Documents/tmp/a.txt"},
        {"/home/u/tmp/qm/", "/home/u/tmp/old/Library/Caches/task_cfg_files/1", "Library/Caches/task_cfg_files/1"},
        {"/home/u/tmp/qm/", "/home/u/tmp/old/tmp/share.txt", "tmp/share.txt"},
        {"/srv/Library/qm/", "/srv/Library/old/Documents/Library/x", "Documents/Library/x"},
        // Another depth: the last container folder.
        {"/r/s/t/u/v/w/", "/home/u/Documents/quillmere/Documents/b.pdf", "Documents/b.pdf"},
        {"/r/s/t/u/v/w/", "/x/tmp/y/Library/Preferences/p.plist", "Library/Preferences/p.plist"},
        // "Library" counts only with the container's own folders below it.
        {"/r/s/t/u/v/w/", "/x/Library/Documents/f", "Documents/f"},
        {"/r/s/t/u/v/w/", "/x/Library/y/f", "/x/Library/y/f"},
        // The root itself and the folders above it are no stored paths.
        {"/home/u/tmp/qm/", "/home/u/tmp/qm/", "/home/u/tmp/qm/"},
        {"/home/u/tmp/qm/", "/home/u/tmp/qm", "/home/u/tmp/qm"},
        {"/home/u/tmp/qm/", "/home/u/tmp", "/home/u/tmp"},
    };
    for (const auto& c : cases) {
        pm.setAppRootDirPrefix(c.root);
        EXPECT_EQ(pm.removeAbsolutePrefixForPath(c.in), c.out) << c.root << " " << c.in;
    }
    pm.setAppRootDirPrefix("");
}

// The same with real containers made below such folders, as when the
// temporary folder lies below one of them.
TEST_F(CPathManagerTest, ContainersMadeBelowFoldersNamedLikeTheContainers) {
    const std::string base = quilltest::makeTempFolder("quill-nest");
    const char* before = std::getenv("TMPDIR");
    const std::string savedTmp = before ? before : "";
    for (const char* nest : {"Documents", "tmp", "Library/Caches", "tmp/Documents/tmp"}) {
        const std::string below = base + "/" + nest;
        ASSERT_TRUE(std::filesystem::create_directories(below)) << below;
        setenv("TMPDIR", below.c_str(), 1);
        const std::string first = quilltest::makeTempFolder("quill-container");
        const std::string second = quilltest::makeTempFolder("quill-container");
        ASSERT_TRUE(platform::Container::setRoot(first));
        const std::string file = platform::Container::documentsPath() + "/f/a.txt";
        EXPECT_EQ(pm.removeAbsolutePrefixForPath(first + "/"), first + "/") << nest;
        EXPECT_EQ(pm.removeAbsolutePrefixForPath(file), "Documents/f/a.txt") << nest;
        ASSERT_TRUE(platform::Container::setRoot(second));
        // Read back under the new root, written under the earlier one.
        EXPECT_EQ(pm.removeAbsolutePrefixForPath(file), "Documents/f/a.txt") << nest;
        EXPECT_EQ(pm.removeAbsolutePrefixForPath(first + "/Library/Caches/x"), "Library/Caches/x") << nest;
        EXPECT_EQ(pm.addAbsolutePrefixForPath(pm.removeAbsolutePrefixForPath(file)), second + "/Documents/f/a.txt");
    }
    if (before)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(platform::Container::setRoot(containerRoot()));
    quilltest::removeTree(base);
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
