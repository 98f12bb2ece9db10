// Console sessions of the real executable in the local file browser, as a
// person meets it from the home menu.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using quilltest::ConsoleSession;

class QuillmereLocalFiles : public quilltest::TestContainer {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }
    // The screen printed last in the text.
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

TEST_F(QuillmereLocalFiles, FilesListsTheFirstRunFilesEntersAFolderAndSearches) {
    // A folder the user made earlier, older than the first-run files so that
    // it is listed last (newest first).
    std::filesystem::create_directories(documents() + "/Sub");
    std::ofstream(documents() + "/Sub/inner.txt") << "inner";
    utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime((documents() + "/Sub").c_str(), &old), 0);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "row 2: Sub")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: Files"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Example.zip | "), std::string::npos) << screen;
    EXPECT_NE(screen.find("TarnWell.pdf | "), std::string::npos) << screen;
    EXPECT_NE(screen.find("| Size: "), std::string::npos) << screen;
    // The application's own folders are not listed.
    EXPECT_EQ(screen.find(".KeyFiles"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("row 2", "inner.txt")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("title: Sub"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("back", "TarnWell.pdf")) << session.output();

    ASSERT_TRUE(session.step("tap [Search]", "field: [Search]")) << session.output();
    ASSERT_TRUE(session.step("type tarn", "row 0: TarnWell.pdf")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("Example.zip"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("row 1:"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("pull", "row 0: TarnWell.pdf")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Quillmere Pro")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
