#include "platform/services/Container.h"

#include "support/TestContainer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using platform::Container;

namespace {

class ContainerTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        outside_ = quilltest::makeTempFolder("quill-outside");
        std::ofstream(outside_ + "/secret") << "x";
        std::filesystem::create_directories(documents() + "/sub");
        std::ofstream(documents() + "/sub/plain") << "x";
        std::ofstream(containerRoot() + "/Library/inside") << "x";
    }
    void TearDown() override {
        quilltest::removeTree(outside_);
        TestContainer::TearDown();
    }
    void link(const std::string& target, const std::string& name) {
        ASSERT_EQ(::symlink(target.c_str(), (documents() + "/" + name).c_str()), 0) << name;
    }
    std::string outside_;
};

// Which paths lead outside once every link is followed, and which links of
// a listing count as leading outside.
TEST_F(ContainerTest, LeadsOutsideFollowsEveryLinkOnTheWay) {
    link(outside_ + "/secret", "abs");
    link("../../" + std::filesystem::path(outside_).filename().string() + "/secret", "rel");
    link(outside_, "dir");
    link(outside_ + "/missing", "dangling");
    link("sub/plain", "in");
    link("../Library/inside", "library");
    link("/", "root");
    link("loop", "loop");
    struct Case {
        const char* name;
        bool outside;
        bool linkOutside;  // isLinkLeadingOutside, which looks at the item itself only
    } cases[] = {
        {"abs", true, true},        {"rel", true, true},       {"dir", true, true},
        {"dir/secret", true, false},  // a file below a link to a folder elsewhere
        {"dangling", true, true},   {"loop", true, true},      {"root", true, true},
        {"in", false, false},       {"library", false, false}, {"sub/plain", false, false},
        {"sub/../sub/plain", false, false},
        {"missing", false, false},  // nothing there and no link: the ordinary errors answer
        {"", false, false},
    };
    for (const auto& c : cases) {
        const std::string path = documents() + "/" + c.name;
        EXPECT_EQ(Container::leadsOutside(path), c.outside) << c.name;
        EXPECT_EQ(Container::isLinkLeadingOutside(path), c.linkOutside) << c.name;
    }
    EXPECT_TRUE(Container::leadsOutside(outside_ + "/secret"));
    EXPECT_FALSE(Container::leadsOutside(containerRoot()));
    // A sibling whose name only begins like the root is outside.
    const std::string sibling = containerRoot() + "x";
    std::filesystem::create_directories(sibling);
    EXPECT_TRUE(Container::leadsOutside(sibling));
    quilltest::removeTree(sibling);
}

// A root reached through a link of its own still holds its files.
TEST_F(ContainerTest, ARootNamedThroughALinkHoldsItsFiles) {
    const std::string alias = outside_ + "/alias";
    ASSERT_EQ(::symlink(containerRoot().c_str(), alias.c_str()), 0);
    ASSERT_TRUE(Container::setRoot(alias));
    EXPECT_FALSE(Container::leadsOutside(alias + "/Documents/sub/plain"));
    EXPECT_FALSE(Container::leadsOutside(containerRoot() + "/Documents/sub/plain"));
    EXPECT_TRUE(Container::leadsOutside(outside_ + "/secret"));
}

}  // namespace
