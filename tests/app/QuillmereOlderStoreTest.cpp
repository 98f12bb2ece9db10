// A console session of the real executable started on a container that still
// holds the older store of servers (their passwords among them), which the
// application opens at its start to convert: Library/Caches is renamed and a
// link to a folder outside put in its place at the very moment the store is
// opened. The store and its journal are reached through the folder the
// application holds open, so nothing outside is read, made, changed or
// removed (the link itself is set aside as at any start).
#include "OlderStores.h"
#include "OpenPause.h"
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/CDatabaseWrapper.h"

namespace {

using quilltest::ConsoleSession;
namespace fs = std::filesystem;

class QuillmereOlderStore : public quilltest::TestContainer {
protected:
    void TearDown() override {
        quilltest::removeTree(outside());
        TestContainer::TearDown();
    }
    std::string outside() const { return containerRoot() + "-outside"; }
};

TEST_F(QuillmereOlderStore, ALinkPutAboveTheStoreAsItIsOpenedIsNeverFollowed) {
    const std::string store = CDatabaseWrapper::pathDatabase();
    quilltest::makeOlderStore(store);
    quilltest::insertServerRow(store, {"Planted", "FTP", "ftp.example.net", 21, "/pub", "anna", "ftp-secret", ""});
    // Victims at the names the link leads the store and its journal to.
    fs::create_directories(outside());
    for (const char* suffix : {"", "-journal"})
        std::ofstream(outside() + "/" + CDatabaseWrapper::kFileName + suffix) << "victim bytes";
    const auto before = quilltest::treeSnapshot(outside());

    const std::string caches = containerRoot() + "/Library/Caches";
    quilltest::OpenPause pause(store, [&] {
        fs::rename(caches, caches + ".moved");
        fs::create_directory_symlink(outside(), caches);
    });
    if (!pause.available()) GTEST_SKIP() << "no fanotify permission events here";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("--- screen ---")) << session.output();
    EXPECT_TRUE(pause.ran()) << "the store was never opened";
    EXPECT_TRUE(session.step("tap FTP Servers", "title: Servers")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_TRUE(quilltest::treeSnapshot(outside()) == before) << "something outside was touched";
}

}  // namespace
