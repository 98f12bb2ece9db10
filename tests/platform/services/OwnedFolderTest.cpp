// The application's own folders are worked through descriptors: whatever is
// planted in a folder's place (a link, relative or absolute, at the folder or
// at a folder above it; a plain file) is set aside and a real folder made,
// and nothing the application makes, moves or deletes there ever reaches
// what a link leads to.
#include "platform/services/OwnedFolder.h"

#include "platform/services/ContainerRoot.h"
#include "platform/services/FileManager.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using platform::FileManager;
using platform::OwnedFolder;

namespace {

class OwnedFolderTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        victim_ = containerRoot() + "-victim";
        std::filesystem::create_directories(victim_ + "/sub");
        std::ofstream(victim_ + "/keep.txt") << "outside";
        std::ofstream(victim_ + "/.hidden") << "outside, hidden";
        std::ofstream(victim_ + "/sub/inner.txt") << "outside, deeper";
        // A time in the past, so that any change shows.
        for (const char* item : {"/sub/inner.txt", "/sub", "/keep.txt", "/.hidden", ""}) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (victim_ + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        before_ = quilltest::treeSnapshot(victim_);
    }
    void TearDown() override {
        quilltest::removeTree(victim_);
        TestContainer::TearDown();
    }
    std::string at(const std::string& relative) const { return containerRoot() + "/" + relative; }
    static bool isRealFolder(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Makes, writes, lists, moves and empties: everything a folder is used for.
    static void useFully(OwnedFolder& folder) {
        EXPECT_TRUE(folder.writeAtomically("a", {'1'}));
        EXPECT_TRUE(folder.createFolder("d"));
        EXPECT_TRUE(folder.moveItemToUniqueName("a", folder));
        EXPECT_TRUE(folder.contents().has_value());
        EXPECT_TRUE(folder.removeContents());
        EXPECT_EQ(folder.contents(), std::vector<std::string>{});
    }

    std::string victim_;
    std::map<std::string, std::string> before_;
};

TEST_F(OwnedFolderTest, WhatStandsInAFoldersPlaceIsSetAsideAndTheVictimStaysUnchanged) {
    struct Case {
        const char* name;
        const char* planted;  // the part of the path replaced
        enum { relativeLink, absoluteLink, danglingLink, plainFile } kind;
    };
    const Case cases[] = {
        {"relative link at the folder", "Library/Caches/own", Case::relativeLink},
        {"absolute link at the folder", "Library/Caches/own", Case::absoluteLink},
        {"absolute link at a folder above", "Library/Caches", Case::absoluteLink},
        {"relative link at tmp", "tmp", Case::relativeLink},
        {"dangling link", "Library/Caches/own", Case::danglingLink},
        {"plain file", "Library/Caches/own", Case::plainFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string relative = std::string(c.planted) == "tmp" ? "tmp" : "Library/Caches/own";
        const std::string planted = at(c.planted);
        quilltest::removeTree(planted);
        std::filesystem::create_directories(std::filesystem::path(planted).parent_path());
        const std::string fromPlace = std::filesystem::relative(victim_, std::filesystem::path(planted).parent_path());
        switch (c.kind) {
            case Case::relativeLink: ASSERT_EQ(::symlink(fromPlace.c_str(), planted.c_str()), 0); break;
            case Case::absoluteLink: ASSERT_EQ(::symlink(victim_.c_str(), planted.c_str()), 0); break;
            case Case::danglingLink: ASSERT_EQ(::symlink((victim_ + "/none").c_str(), planted.c_str()), 0); break;
            case Case::plainFile: std::ofstream(planted) << "in the way"; break;
        }

        OwnedFolder folder(containerRoot(), relative);
        useFully(folder);
        EXPECT_TRUE(isRealFolder(at(relative)));
        EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
        // What was planted is kept beside, as it was.
        const std::string aside = planted + ".set-aside-1";
        if (c.kind == Case::plainFile) {
            EXPECT_EQ(FileManager::readTextFile(aside), "in the way");
        } else {
            EXPECT_TRUE(std::filesystem::is_symlink(aside));
        }
        quilltest::removeTree(aside);
    }
}

TEST_F(OwnedFolderTest, AFolderSwappedForALinkWhileHeldIsMadeAgainNotFollowed) {
    OwnedFolder folder(containerRoot(), "Library/Caches/own");
    ASSERT_TRUE(folder.writeAtomically("before", {'b'}));
    // Moved away and a link put in its place, while the handle is kept.
    ASSERT_EQ(::rename(at("Library/Caches/own").c_str(), at("Library/Caches/moved").c_str()), 0);
    ASSERT_EQ(::symlink(victim_.c_str(), at("Library/Caches/own").c_str()), 0);
    ASSERT_TRUE(folder.writeAtomically("after", {'a'}));
    EXPECT_FALSE(folder.removeItem("keep.txt"));
    EXPECT_TRUE(folder.removeContents());
    EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
    EXPECT_TRUE(isRealFolder(at("Library/Caches/own")));
    EXPECT_TRUE(std::filesystem::is_symlink(at("Library/Caches/own.set-aside-1")));
    EXPECT_EQ(FileManager::readTextFile(at("Library/Caches/moved/before")), "b");

    // Removed while held: made afresh on the next use.
    quilltest::removeTree(at("Library/Caches/own"));
    EXPECT_TRUE(folder.writeAtomically("again", {'g'}));
    EXPECT_EQ(FileManager::readTextFile(at("Library/Caches/own/again")), "g");
}

TEST_F(OwnedFolderTest, AFolderAboveSwappedForALinkWhileHeldIsMadeAgainNotFollowed) {
    // The folder's whole path from the root is checked, not its last step.
    for (const char* above : {"Library/Caches", "Library"}) {
        SCOPED_TRACE(above);
        OwnedFolder folder(containerRoot(), "Library/Caches/own");
        ASSERT_TRUE(folder.writeAtomically("before", {'b'}));
        const std::string place = at(above);
        // The link leads to a copy of the tree's shape outside, the folder's
        // name there a link to the victim.
        const std::string shape = victim_ + "-shape";
        const std::string below = std::string(above) == "Library" ? "/Caches" : "";
        std::filesystem::create_directories(shape + below);
        ASSERT_EQ(::symlink(victim_.c_str(), (shape + below + "/own").c_str()), 0);
        ASSERT_EQ(::rename(place.c_str(), (place + ".moved").c_str()), 0);
        ASSERT_EQ(::symlink(shape.c_str(), place.c_str()), 0);

        ASSERT_TRUE(folder.writeAtomically("after", {'a'}));
        EXPECT_FALSE(folder.removeItem("keep.txt"));
        EXPECT_TRUE(folder.removeContents());
        EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
        EXPECT_TRUE(isRealFolder(at("Library/Caches/own")));
        EXPECT_TRUE(std::filesystem::is_symlink(place + ".set-aside-1"));
        EXPECT_EQ(FileManager::readTextFile(place + ".moved" + (below.empty() ? "" : below) + "/own/before"), "b");
        quilltest::removeTree(place + ".set-aside-1");
        quilltest::removeTree(place + ".moved");
        quilltest::removeTree(shape);
    }
}

TEST_F(OwnedFolderTest, EntriesThatAreLinksAreNeverFollowed) {
    OwnedFolder folder(containerRoot(), "tmp");
    ASSERT_TRUE(folder.ready());
    ASSERT_EQ(::symlink(victim_.c_str(), at("tmp/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((victim_ + "/keep.txt").c_str(), at("tmp/to-file").c_str()), 0);
    ASSERT_EQ(::symlink((victim_ + "/keep.txt").c_str(), at("tmp/replaced").c_str()), 0);

    std::error_code error;
    EXPECT_FALSE(folder.readFile("to-file", 1024, &error));
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_FALSE(folder.openItem("to-file", O_WRONLY | O_TRUNC));
    EXPECT_FALSE(folder.createFolder("to-folder", true));
    // A write replaces the link itself.
    EXPECT_TRUE(folder.writeAtomically("replaced", {'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::is_symlink(at("tmp/replaced")));
    EXPECT_TRUE(folder.removeItem("to-folder"));
    EXPECT_TRUE(folder.removeContents());
    EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
    for (const char* bad : {"../x", ".", "..", "a/b", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(folder.writeAtomically(bad, {'x'}, 0644, FileManager::Flush::none, &error));
        EXPECT_EQ(error.value(), EINVAL);
    }
}

TEST_F(OwnedFolderTest, AMoveToAUniqueNameNeverMeetsAnotherFile) {
    OwnedFolder from(containerRoot(), "Library/Caches/from");
    OwnedFolder to(containerRoot(), "Library/Caches/to");
    ASSERT_TRUE(from.writeAtomically("t", {'1'}));
    const auto first = from.moveItemToUniqueName("t", to);
    ASSERT_TRUE(first);
    // The next names the counter would give are taken already.
    const std::string prefix = first->substr(0, first->find('-') + 1);
    const uint64_t number = std::stoull(first->substr(prefix.size()));
    for (uint64_t n = number + 1; n <= number + 5; ++n)
        ASSERT_TRUE(to.writeAtomically(prefix + std::to_string(n) + "-t", {'o', 't', 'h', 'e', 'r'}));
    ASSERT_TRUE(from.writeAtomically("t", {'2'}));
    const auto second = from.moveItemToUniqueName("t", to);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(to.readFile(*second, 16), std::vector<uint8_t>{'2'});
    EXPECT_EQ(to.readFile(*first, 16), std::vector<uint8_t>{'1'});
    for (uint64_t n = number + 1; n <= number + 5; ++n)
        EXPECT_EQ(to.readFile(prefix + std::to_string(n) + "-t", 16), (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
    std::error_code error;
    EXPECT_FALSE(from.moveItemToUniqueName("t", to, &error));
    EXPECT_EQ(error.value(), ENOENT);
}

// Handles of several folders below one that a link has taken the place of,
// all used at once (a download's cache opened on a worker while the main
// thread saves a task file): the link is set aside once, and the real folder
// made in its place is never set aside in turn, so what each handle made in
// its folder stays where the handle finds it again. Repeated, since the
// handles must meet the link at the same moment.
TEST_F(OwnedFolderTest, HandlesThatMeetALinkAtOnceSetItAsideOnceAndKeepTheFolderMadeInItsPlace) {
    constexpr int kHandles = 6;
    constexpr int kRounds = 300;
    const std::string caches = at("Library/Caches");
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<OwnedFolder>> folders;
        for (int i = 0; i < kHandles; ++i)
            folders.push_back(std::make_unique<OwnedFolder>(containerRoot(), "Library/Caches/own" + std::to_string(i)));
        for (auto& folder : folders) ASSERT_TRUE(folder->ready());
        ASSERT_EQ(::rename(caches.c_str(), (caches + ".moved").c_str()), 0);
        ASSERT_EQ(::symlink(victim_.c_str(), caches.c_str()), 0);

        std::latch start(kHandles);
        std::vector<std::thread> threads;
        for (auto& folder : folders) {
            threads.emplace_back([&start, &folder] {
                start.arrive_and_wait();
                // The file is made through the descriptor the handle has now,
                // as a download's cache file is.
                auto fd = folder->descriptor();
                if (fd) platform::UniqueFd(::openat(fd->get(), "made", O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
            });
        }
        for (auto& thread : threads) thread.join();

        EXPECT_TRUE(isRealFolder(caches));
        EXPECT_TRUE(std::filesystem::is_symlink(caches + ".set-aside-1"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(caches + ".set-aside-2")));
        for (int i = 0; i < kHandles; ++i)
            EXPECT_TRUE(folders[i]->attributesOfItem("made")) << "own" << i << " was set aside";
        EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
        folders.clear();
        for (const auto& entry : std::filesystem::directory_iterator(at("Library")))
            if (entry.path().filename().string().rfind("Caches.", 0) == 0) quilltest::removeTree(entry.path().string());
    }
}

// A file the application writes in place (a download's cache, the queue's
// change log, a copy in tmp/) whose name another program made a hard link to
// a file outside, or a pipe: however it is opened for writing (appended,
// truncated, kept), what stands there is set aside and a new file of its own
// written; the outside file keeps its bytes and times, and no open waits.
TEST_F(OwnedFolderTest, AFileWrittenInPlaceWithAnotherLinkOrNoPlainFileIsSetAsideNeverWritten) {
    const struct {
        const char* how;
        int flags;
    } opens[] = {
        {"appended", O_RDWR | O_CREAT | O_APPEND},
        {"truncated", O_WRONLY | O_CREAT | O_TRUNC},
        {"kept", O_RDWR | O_CREAT},
    };
    auto folder = OwnedFolder::named("Library/Caches/LocalCaches");
    ASSERT_TRUE(folder->ready());
    int n = 0;
    for (const auto& open : opens) {
        for (bool pipe : {false, true}) {
            for (bool byPath : {false, true}) {
                SCOPED_TRACE(std::string(open.how) + (pipe ? ", a pipe" : ", a hard link") +
                             (byPath ? ", by the container's root" : ", by the folder"));
                const std::string name = "cache-" + std::to_string(++n);
                const std::string at = folder->pathOf(name);
                if (pipe) ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
                else ASSERT_EQ(::link((victim_ + "/keep.txt").c_str(), at.c_str()), 0);
                platform::UniqueFd fd = byPath ? platform::ContainerRoot::openPath(at, open.flags, 0600)
                                               : folder->openInPlace(name, open.flags, 0600);
                ASSERT_TRUE(fd);
                ASSERT_EQ(::write(fd.get(), "own", 3), 3);
                struct stat st {};
                ASSERT_EQ(::fstat(fd.get(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_nlink, 1u);
                EXPECT_TRUE(std::filesystem::exists(at + ".set-aside-1"));
                EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
            }
        }
    }
    // A plain file of its own is opened as it is.
    {
        platform::UniqueFd fd = folder->openInPlace("own", O_RDWR | O_CREAT | O_APPEND, 0600);
        ASSERT_TRUE(fd);
        ASSERT_EQ(::write(fd.get(), "12345", 5), 5);
    }
    platform::UniqueFd again = folder->openInPlace("own", O_RDWR | O_CREAT | O_APPEND, 0600);
    struct stat st {};
    ASSERT_TRUE(again && ::fstat(again.get(), &st) == 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_FALSE(std::filesystem::exists(folder->pathOf("own.set-aside-1")));
    // A link at the name stays refused.
    std::filesystem::create_symlink(victim_ + "/keep.txt", folder->pathOf("linked"));
    EXPECT_FALSE(folder->openInPlace("linked", O_RDWR | O_CREAT, 0600));
    EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
}

}  // namespace
