// Console sessions of the real executable started on a container whose own
// folders were replaced by links (a restored or synced copy, another program
// of the user): what stood there is set aside, the application starts, and
// the person at the console is told on the first screen.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using quilltest::ConsoleSession;

class QuillmereSetAside : public quilltest::TestContainer {
protected:
    static bool isRealFolder(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    static std::string readWhole(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void TearDown() override {
        quilltest::removeTree(outside());
        TestContainer::TearDown();
    }
    // A folder beside the container, where the planted links lead.
    std::string outside() const { return containerRoot() + "-outside"; }
    std::string at(const std::string& relative) const { return containerRoot() + "/" + relative; }

    // Replaces the container's folder by a link to a folder outside holding
    // one file; answers the file's path.
    std::string linkOutside(const std::string& relative) {
        const std::string target = outside() + "/" + relative;
        std::filesystem::create_directories(target);
        std::ofstream(target + "/kept.txt") << "outside the container";
        quilltest::removeTree(at(relative));
        std::filesystem::create_directories(std::filesystem::path(at(relative)).parent_path());
        std::filesystem::create_symlink(target, at(relative));
        return target + "/kept.txt";
    }

    // The lines of the output starting with the text, up to the first screen.
    static std::vector<std::string> linesBeforeFirstScreen(const std::string& output, const std::string& start) {
        std::vector<std::string> lines;
        std::istringstream text(output.substr(0, output.find("--- screen ---")));
        for (std::string line; std::getline(text, line);)
            if (line.rfind(start, 0) == 0) lines.push_back(line);
        return lines;
    }
};

// Every numbered set-aside name of Library/Caches taken: the link is set
// aside under a name of its own all the same, and the application starts.
TEST_F(QuillmereSetAside, ASetAsideNameNeverRunsOut) {
    const std::string kept = linkOutside("Library/Caches");
    for (int n = 1; n <= 1000; ++n) std::ofstream(at("Library/Caches.set-aside-" + std::to_string(n))) << n;

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("--- screen ---")) << session.output();
    EXPECT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();

    const auto notices = linesBeforeFirstScreen(session.output(), "(notice) Library/Caches was not a folder");
    ASSERT_EQ(notices.size(), 1u) << session.output();
    const size_t at = notices[0].find("set aside as Caches.set-aside-");
    ASSERT_NE(at, std::string::npos) << notices[0];
    const std::string name = notices[0].substr(at + 13, notices[0].find(',', at) - at - 13);
    struct stat st {};
    EXPECT_EQ(::lstat(this->at("Library/" + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    EXPECT_TRUE(isRealFolder(this->at("Library/Caches")));
    EXPECT_EQ(readWhole(kept), "outside the container");
    // The numbered files were not touched.
    EXPECT_EQ(readWhole(this->at("Library/Caches.set-aside-1000")), "1000");
}

// The whole Library a link: it is set aside, and the application, which
// then starts without its settings, servers and queue, says so on its
// first screen (and on standard error), once.
TEST_F(QuillmereSetAside, TheFirstScreenSaysWhatWasSetAside) {
    const std::string kept = linkOutside("Library");
    const std::string errors = containerRoot() + "-errors.txt";

    ConsoleSession session(containerRoot(), {}, errors);
    ASSERT_TRUE(session.waitFor("--- screen ---")) << session.output();
    EXPECT_EQ(linesBeforeFirstScreen(session.output(), "(notice) "),
              std::vector<std::string>{"(notice) Library was not a folder of the application's own; set aside as "
                                       "Library.set-aside-1, and nothing in it is used"})
        << session.output();
    session.send("show");
    EXPECT_TRUE(session.waitFor("--- screen ---")) << session.output();
    EXPECT_EQ(session.sinceLastCommand().find("(notice)"), std::string::npos) << session.sinceLastCommand();
    EXPECT_EQ(session.finish(), 0) << session.output();

    EXPECT_NE(readWhole(errors).find("quillmere: Library was not a folder of the application's own; set aside as "
                                     "Library.set-aside-1"),
              std::string::npos)
        << readWhole(errors);
    std::filesystem::remove(errors);
    EXPECT_TRUE(isRealFolder(at("Library")));
    EXPECT_EQ(readWhole(kept), "outside the container");
}

}  // namespace
