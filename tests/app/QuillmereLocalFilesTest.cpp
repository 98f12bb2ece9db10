// Console sessions of the real executable in the local file browser, as a
// person meets it from the home menu: listing, search, and the operations of
// edit mode.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using quilltest::ConsoleSession;

// The row number the screen shows for the entry, or -1.
int rowOf(const std::string& screen, const std::string& name) {
    const std::string marker = ": " + name + " | ";
    size_t at = screen.find(marker);
    if (at == std::string::npos) return -1;
    const size_t start = screen.rfind("row ", at);
    if (start == std::string::npos) return -1;
    return std::stoi(screen.substr(start + 4, at - start - 4));
}

class QuillmereLocalFiles : public quilltest::TestContainer {
protected:
    std::string documents() const { return containerRoot() + "/Documents"; }
    // The screen printed last in the text.
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // In Files in edit mode: marks the entry, taps Move and opens the folder
    // of Files in the chooser, whose Move Here is then on screen.
    static void openMoveTarget(ConsoleSession& session, const std::string& entry, const std::string& folder) {
        int row = rowOf(lastScreen(session.sinceLastCommand()), entry);
        ASSERT_GE(row, 0) << session.output();
        ASSERT_TRUE(session.step("mark " + std::to_string(row), "(marked)")) << session.output();
        ASSERT_TRUE(session.step("tap Move", "row 0: Files")) << session.output();
        ASSERT_TRUE(session.step("row 0", folder + " |")) << session.output();
        row = rowOf(lastScreen(session.sinceLastCommand()), folder);
        ASSERT_GE(row, 0) << session.output();
        ASSERT_TRUE(session.step("row " + std::to_string(row), "title: " + folder)) << session.output();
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

    // A pull that changes nothing prints no new screen; the person looks again.
    session.send("pull");
    ASSERT_TRUE(session.step("show", "row 0: TarnWell.pdf")) << session.output();
    // A search that finds nothing says so in its one row.
    ASSERT_TRUE(session.step("type zz", "row 0: No matching files")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("row 1:"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("back", "title: Quillmere Pro")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereLocalFiles, NewFolderRenameMoveAndDeleteAsAPersonDoesThem) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/report.txt") << "report";
    utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime((documents() + "/report.txt").c_str(), &old), 0);

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "report.txt |")) << session.output();

    // New folder "Docs": the browser opens it; back shows it in the list.
    ASSERT_TRUE(session.step("tap New Folder", "field:")) << session.output();
    ASSERT_TRUE(session.step("type Docs", "Docs")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Docs")) << session.output();
    ASSERT_TRUE(std::filesystem::is_directory(documents() + "/Docs"));
    ASSERT_TRUE(session.step("back", "Docs |")) << session.output();

    // Rename report.txt to notes.txt.
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    int row = rowOf(lastScreen(session.sinceLastCommand()), "report.txt");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("mark " + std::to_string(row), "report.txt")) << session.output();
    ASSERT_TRUE(session.step("tap Rename", "field:")) << session.output();
    session.send("clear");
    ASSERT_TRUE(session.step("type notes.txt", "notes.txt")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "notes.txt |")) << session.output();
    EXPECT_TRUE(std::filesystem::exists(documents() + "/notes.txt"));

    // Move notes.txt into Docs through the chooser and the folder assistant.
    row = rowOf(lastScreen(session.sinceLastCommand()), "notes.txt");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("mark " + std::to_string(row), "notes.txt")) << session.output();
    ASSERT_TRUE(session.step("tap Move", "row 0: Files")) << session.output();
    ASSERT_TRUE(session.step("row 0", "Docs |")) << session.output();
    row = rowOf(lastScreen(session.sinceLastCommand()), "Docs");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "title: Docs")) << session.output();
    ASSERT_TRUE(session.step("tap Move Here", "title: Files")) << session.output();
    ASSERT_TRUE(session.waitFor("TarnWell.pdf |")) << session.output();
    EXPECT_TRUE(std::filesystem::exists(documents() + "/Docs/notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(documents() + "/notes.txt"));

    // Delete Docs: it goes to the trash with what it holds.
    row = rowOf(lastScreen(session.output()), "Docs");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("mark " + std::to_string(row), "Docs")) << session.output();
    ASSERT_TRUE(session.step("tap Delete", "alert")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "TarnWell.pdf |")) << session.output();
    EXPECT_FALSE(std::filesystem::exists(documents() + "/Docs"));
    EXPECT_TRUE(std::filesystem::exists(documents() + "/.Trash/Docs/notes.txt"));

    // Outside edit mode a swipe and Yes delete one row.
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
    row = rowOf(lastScreen(session.sinceLastCommand()), "Example.zip");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("swipe " + std::to_string(row), "button: Delete")) << session.output();
    ASSERT_TRUE(session.step("tap Delete", "Yes")) << session.output();
    ASSERT_TRUE(session.step("alert Yes", "TarnWell.pdf |")) << session.output();
    EXPECT_FALSE(std::filesystem::exists(documents() + "/Example.zip"));
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// One row at most reads as the chosen one: a file opened from a search is
// the highlighted row once the search is cancelled, the file opened before
// the search no longer.
TEST_F(QuillmereLocalFiles, AFileOpenedFromASearchIsTheOnlyHighlightedRowAfterCancel) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/alpha.txt") << "alpha";
    std::ofstream(documents() + "/beta.txt") << "beta";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "beta.txt |")) << session.output();
    const int alpha = rowOf(lastScreen(session.sinceLastCommand()), "alpha.txt");
    ASSERT_GE(alpha, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(alpha), "title: alpha.txt")) << session.output();
    ASSERT_TRUE(session.step("back", "alpha.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap [Search]", "field: [Search] (focused)")) << session.output();
    ASSERT_TRUE(session.step("type bet", "row 0: beta.txt |")) << session.output();
    ASSERT_TRUE(session.step("row 0", "title: beta.txt")) << session.output();
    ASSERT_TRUE(session.step("back", "row 0: beta.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap Cancel", "alpha.txt |")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    const auto lineOf = [&screen](const std::string& name) {
        const size_t at = screen.find(": " + name + " | ");
        return at == std::string::npos ? std::string() : screen.substr(at, screen.find('\n', at) - at);
    };
    EXPECT_NE(lineOf("beta.txt").find("(highlighted)"), std::string::npos) << screen;
    EXPECT_EQ(lineOf("alpha.txt").find("(highlighted)"), std::string::npos) << screen;
    size_t highlighted = 0;
    for (size_t at = screen.find("(highlighted)"); at != std::string::npos; at = screen.find("(highlighted)", at + 1))
        ++highlighted;
    EXPECT_EQ(highlighted, 1u) << screen;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace

TEST_F(QuillmereLocalFiles, AMoveThatFailsSaysSoOnceTheChooserHasClosed) {
    // A folder moved into itself cannot move: the chooser closes, the error
    // alert follows on the browser and nothing is lost.
    std::filesystem::create_directories(documents() + "/Box");
    std::ofstream(documents() + "/Box/inner.txt") << "inner";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "Box |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_NO_FATAL_FAILURE(openMoveTarget(session, "Box", "Box"));
    ASSERT_TRUE(session.step("tap Move Here", "message: An item could not be moved.")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("title: Files"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Box |")) << session.output();
    // A screen printed just before the tap can arrive after it: the answer to
    // the next command is the browser whole, its toolbar last, no alert.
    ASSERT_TRUE(session.step("show", "label: Delete\n---")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("alert"), std::string::npos) << session.output();
    EXPECT_TRUE(std::filesystem::exists(documents() + "/Box/inner.txt"));
    EXPECT_FALSE(std::filesystem::exists(documents() + "/Box/Box"));
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereLocalFiles, OnThePadDeletingAllLocalFilesClosesTheViewerOfAFileThatWentWithThem) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/note.txt") << "a note";

    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "note.txt |")) << session.output();
    const int row = rowOf(lastScreen(session.sinceLastCommand()), "note.txt");
    ASSERT_GE(row, 0) << session.output();
    ASSERT_TRUE(session.step("row " + std::to_string(row), "title: note.txt")) << session.output();
    ASSERT_TRUE(session.step("tap (setting_icon_ipad)", "title: Settings")) << session.output();
    ASSERT_TRUE(session.step("scroll down", "Delete all local files")) << session.output();
    ASSERT_TRUE(session.step("tap Delete", "alert button: Yes")) << session.output();
    ASSERT_TRUE(session.step("alert Yes", "button: Delete (disabled)")) << session.output();
    EXPECT_FALSE(std::filesystem::exists(documents() + "/note.txt"));
    ASSERT_TRUE(session.step("tap Done", "title: Quillmere Pro")) << session.output();
    session.send("show");
    ASSERT_TRUE(session.waitFor("title: Quillmere Pro")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("note.txt"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("bar button: Close"), std::string::npos) << screen;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

namespace {

// A folder of ten thousand files: the list shows the rows on screen and how
// many there are; row 9,000 is scrolled into view and opened; the search
// field at the top is reached again and filters the whole folder.
TEST_F(QuillmereLocalFiles, ATenThousandFileFolderOpensItsRow9000AndSearches) {
    std::filesystem::create_directories(documents());
    // Older than the first-run files, newest first in the order of their numbers.
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%05d.txt", i);
        const std::string path = documents() + "/" + name;
        std::ofstream(path) << i;
        utimbuf time{1600000000 - i, 1600000000 - i};
        ASSERT_EQ(utime(path.c_str(), &time), 0);
    }

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", " of 10,002\n")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("row 2: file-00000.txt | "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("file-00100.txt"), std::string::npos) << "only the rows on screen\n" << screen;

    // Rows 0 and 1 are the first-run files: row 9,000 is file 8,998.
    ASSERT_TRUE(session.step("row 9000", "title: file-08998.txt")) << session.output();
    ASSERT_TRUE(session.step("back", "row 9000: file-08998.txt | ")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("\nrows "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("row 2: file-00000.txt"), std::string::npos) << screen;

    // A page down: the row at the bottom comes to the top.
    ASSERT_TRUE(session.step("scroll down", "rows 9000\u2013")) << session.output();

    ASSERT_TRUE(session.step("tap [Search]", "field: [Search] (focused)")) << session.output();
    ASSERT_TRUE(session.step("type file-0899", "row 0: file-08990.txt | ")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("file-08998.txt"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("file-00000.txt"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("type 9", "row 0: file-08999.txt | ")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("row 1:"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("row 0", "title: file-08999.txt")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace

namespace {

// Files named with what a terminal would act on or read two ways: a byte
// that is no UTF-8, a literal backslash, C1 controls, a direction override
// and isolates. Each row prints its name escaped, no raw control reaches the
// output, and each file opens by tapping what was printed.
TEST_F(QuillmereLocalFiles, NamesPrintEscapedOneWayAndOpenByWhatWasPrinted) {
    struct Case {
        std::string name;     // on disk
        std::string printed;  // on screen
    };
    const Case cases[] = {
        {"caf\xE9 latin1.txt", "caf\\xE9 latin1.txt"},
        {"back\\xE9slash.txt", "back\\\\xE9slash.txt"},
        {"c1-\xC2\x9B\xC2\x85.txt", "c1-\\u009B\\u0085.txt"},
        {"bidi-\xE2\x80\xAEgnp.txt", "bidi-\\u202Egnp.txt"},
        {"iso-\xE2\x81\xA6x\xE2\x81\xA9.txt", "iso-\\u2066x\\u2069.txt"},
    };
    std::filesystem::create_directories(documents());
    for (const auto& c : cases) std::ofstream(documents() + "/" + c.name) << "text of " << c.printed << "\n";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "iso-")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    for (const auto& c : cases) EXPECT_NE(screen.find(": " + c.printed + " | "), std::string::npos) << c.printed << "\n" << screen;
    for (const char* raw : {"\xC2\x9B", "\xC2\x85", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA9", "\xE9"}) {
        EXPECT_EQ(session.output().find(raw), std::string::npos) << "a raw control or byte reached the terminal";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        const std::string line = screen.substr(screen.find(": " + c.printed + " | ") + 2);
        ASSERT_TRUE(session.step("tap " + line.substr(0, line.find('\n')), "title: " + c.printed)) << session.output();
        ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    }
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace

namespace {

// On the pad the chooser's flow lies over the centre pane in a host screen
// of its own: after Move Here it goes, host and all, and the browser's bar
// buttons take taps again (New Folder asks for its name; the search field
// takes the focus).
TEST_F(QuillmereLocalFiles, OnThePadMoveHereLeavesTheBrowsersButtonsTappable) {
    std::filesystem::create_directories(documents() + "/Sub");
    std::ofstream(documents() + "/moved.txt") << "moved";

    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "moved.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    ASSERT_NO_FATAL_FAILURE(openMoveTarget(session, "moved.txt", "Sub"));
    ASSERT_TRUE(session.step("tap Move Here", "title: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << session.output();
    EXPECT_TRUE(std::filesystem::exists(documents() + "/Sub/moved.txt"));

    ASSERT_TRUE(session.step("tap (add_folder)", "message: Name of the new folder")) << session.output();
    // Cancel lists the folder again: the search field is tapped once it is.
    ASSERT_TRUE(session.step("alert Cancel", "Sub |")) << session.output();
    ASSERT_TRUE(session.step("tap [Search]", "field: [Search] (focused)")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("refused to dismiss"), std::string::npos) << session.output();
}

}  // namespace
