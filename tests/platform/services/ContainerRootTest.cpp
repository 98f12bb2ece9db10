// Files of the application's own folders are reached from the container's
// root without following a link at any step and without leaving the root,
// whether the kernel has openat2 or the path is walked step by step; the
// person's own folders are opened as their paths say.
#include "platform/services/ContainerRoot.h"

#include "platform/services/FileManager.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using platform::ContainerRoot;
using platform::FileManager;
using platform::UniqueFd;

namespace {

using Opener = UniqueFd (*)(int, const std::string&, int, uint32_t, std::error_code*);

struct Way {
    const char* name;
    Opener open;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class ContainerRootTest : public quilltest::TestContainer, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        victim_ = containerRoot() + "-victim";
        std::filesystem::create_directories(victim_ + "/b");
        std::ofstream(victim_ + "/f") << "outside";
        std::ofstream(victim_ + "/b/f") << "outside, deeper";
        for (const char* item : {"/b/f", "/b", "/f", ""}) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (victim_ + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        before_ = quilltest::treeSnapshot(victim_);
        base_ = containerRoot() + "/Library/Caches/t";
        std::filesystem::create_directories(base_ + "/a/b");
        std::ofstream(base_ + "/a/b/f") << "inside";
        baseFd_ = UniqueFd(::open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(baseFd_);
    }
    void TearDown() override {
        quilltest::removeTree(victim_);
        TestContainer::TearDown();
    }

    std::string victim_;
    std::map<std::string, std::string> before_;
    std::string base_;
    UniqueFd baseFd_;
};

TEST_P(ContainerRootTest, APlainPathOpensAndCreates) {
    std::error_code error;
    UniqueFd read = GetParam().open(baseFd_.get(), "a/b/f", O_RDONLY, 0600, &error);
    ASSERT_TRUE(read) << error.message();
    char bytes[16] = {};
    EXPECT_EQ(::read(read.get(), bytes, sizeof bytes), 6);
    EXPECT_EQ(std::string(bytes), "inside");
    UniqueFd made = GetParam().open(baseFd_.get(), "a//b/new", O_WRONLY | O_CREAT | O_EXCL, 0600, &error);
    ASSERT_TRUE(made) << error.message();
    struct stat st {};
    ASSERT_EQ(::fstat(made.get(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(FileManager::fileExistsAtPath(base_ + "/a/b/new"));
    // A folder, as a descriptor to work from.
    EXPECT_TRUE(GetParam().open(baseFd_.get(), "a/b", O_PATH | O_DIRECTORY, 0, &error));
}

TEST_P(ContainerRootTest, ALinkAtAnyStepIsRefusedAndWhatItLeadsToIsUntouched) {
    struct Case {
        const char* link;    // the step replaced by a link
        const char* target;  // where it leads
        const char* path;    // what is opened
    };
    const Case cases[] = {
        {"a", "", "a/b/f"},
        {"a/b", "/b", "a/b/f"},
        {"a/b/f", "/f", "a/b/f"},
    };
    const int flagsOf[] = {O_RDONLY, O_WRONLY | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC, O_PATH};
    for (const auto& c : cases) {
        for (int flags : flagsOf) {
            SCOPED_TRACE(std::string(c.link) + " flags " + std::to_string(flags));
            const std::string place = base_ + "/" + c.link;
            const std::string moved = place + ".moved";
            ASSERT_EQ(::rename(place.c_str(), moved.c_str()), 0);
            ASSERT_EQ(::symlink((victim_ + c.target).c_str(), place.c_str()), 0);
            std::error_code error;
            EXPECT_FALSE(GetParam().open(baseFd_.get(), c.path, flags, 0600, &error));
            EXPECT_EQ(error.value(), ELOOP) << error.message();
            ASSERT_EQ(::unlink(place.c_str()), 0);
            ASSERT_EQ(::rename(moved.c_str(), place.c_str()), 0);
            EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);
        }
    }
}

TEST_P(ContainerRootTest, ClimbingOrAbsolutePathsAreRefused) {
    for (const char* path : {"..", "../Caches/t/a/b/f", "a/../a/b/f", "a/b/..", "/etc/passwd", "./a/b/f", ""}) {
        SCOPED_TRACE(path);
        std::error_code error;
        EXPECT_FALSE(GetParam().open(baseFd_.get(), path, O_RDONLY, 0, &error));
        EXPECT_EQ(error.value(), EXDEV);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ContainerRootTest,
                         ::testing::Values(Way{"Openat2", &ContainerRoot::openBeneath},
                                           Way{"StepByStep", &ContainerRoot::openBeneathByStep}),
                         [](const auto& info) { return std::string(info.param.name); });

class ContainerRootPathTest : public ContainerRootTest {};

// A container path: Library/ and tmp/ from the root, Documents as named.
TEST_F(ContainerRootPathTest, OwnFoldersAreReachedFromTheRootOnly) {
    const std::string cache = containerRoot() + "/Library/Caches/t/a/b/f";
    EXPECT_EQ(ContainerRoot::ownRelative(cache), "Library/Caches/t/a/b/f");
    EXPECT_EQ(ContainerRoot::ownRelative(containerRoot() + "/tmp/x"), "tmp/x");
    EXPECT_FALSE(ContainerRoot::ownRelative(containerRoot() + "/Documents/x"));
    EXPECT_FALSE(ContainerRoot::ownRelative(containerRoot() + "-other/Library/x"));
    EXPECT_TRUE(ContainerRoot::openStream(cache, "rb"));

    // Library renamed and a link to an outside tree put in its place, the
    // file's name there a link to the victim: the link is set aside, a real
    // folder made, and the file made in it.
    const std::string library = containerRoot() + "/Library";
    std::filesystem::create_directories(victim_ + "/lib/Caches/t/a/b");
    ASSERT_EQ(::symlink((victim_ + "/f").c_str(), (victim_ + "/lib/Caches/t/a/b/f").c_str()), 0);
    before_ = quilltest::treeSnapshot(victim_);
    ASSERT_EQ(::rename(library.c_str(), (library + ".moved").c_str()), 0);
    ASSERT_EQ(::symlink((victim_ + "/lib").c_str(), library.c_str()), 0);
    std::error_code error;
    EXPECT_TRUE(ContainerRoot::openStream(cache, "wb+", &error)) << error.message();
    EXPECT_TRUE(std::filesystem::is_symlink(library + ".set-aside-1"));
    struct stat st {};
    EXPECT_TRUE(::lstat(library.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);

    // A link at the file's own name stays refused; a whole new file takes
    // its place, the link removed as a link.
    ASSERT_EQ(::unlink(cache.c_str()), 0);
    ASSERT_EQ(::symlink((victim_ + "/f").c_str(), cache.c_str()), 0);
    EXPECT_FALSE(ContainerRoot::openStream(cache, "wb+", &error));
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_FALSE(ContainerRoot::openStream(cache, "ab", &error));
    EXPECT_FALSE(ContainerRoot::readFile(cache, 100, &error));
    EXPECT_EQ(error.value(), ELOOP);
    EXPECT_TRUE(ContainerRoot::writeAtomically(cache, {'x'}, 0644, &error)) << error.message();
    EXPECT_EQ(FileManager::readTextFile(cache), "x");
    EXPECT_TRUE(ContainerRoot::removeItem(cache, &error)) << error.message();
    EXPECT_EQ(quilltest::treeSnapshot(victim_), before_);

    // The person's files keep their own checks: opened as named.
    std::ofstream(documents() + "/mine.txt") << "mine";
    EXPECT_TRUE(ContainerRoot::openStream(documents() + "/mine.txt", "rb"));
}

}  // namespace
