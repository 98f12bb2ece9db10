// Console sessions of the real executable in the local file viewer: a file
// handed over opens in it, its toolbar pages, opens the file in another
// application and shares it; an unknown file offers its dialog; a PDF pages,
// shows its thumbnail grid and goes full screen with a tap; pictures page
// sideways.
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "PdfFixtures.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using quilltest::ConsoleSession;

class QuillmereViewer : public quilltest::TestContainer {
protected:
    void TearDown() override {
        unsetenv("QUILLMERE_OPEN_IN_APPS");
        unsetenv("QUILLMERE_ICLOUD_CONTAINER");
        TestContainer::TearDown();
    }
    // A file outside the container, as another application holds it.
    std::string outside(const std::string& name, const std::string& bytes) {
        const std::string folder = containerRoot() + "-elsewhere";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        return folder + "/" + name;
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // "row N" of the file's row on the last screen of the text (files written
    // within one second may come in any order), empty when none shows it.
    static std::string rowCommand(const std::string& text, const std::string& fileName) {
        const std::string list = lastScreen(text);
        const size_t name = list.find(": " + fileName + " | ");
        const size_t row = name == std::string::npos ? name : list.rfind("row ", name);
        return row == std::string::npos ? std::string() : list.substr(row, name - row);
    }
};

TEST_F(QuillmereViewer, AHandedOverTextFilePagesOpensInAnotherApplicationAndShares) {
    setenv("QUILLMERE_OPEN_IN_APPS", "Writer:txt,md", 1);
    setenv("QUILLMERE_ICLOUD_CONTAINER", "iCloud.viewer.test", 1);
    const std::string notes = outside("notes.txt", "plain notes\n");

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("open " + notes, "title: notes.txt")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    for (const char* item : {"label: Open In", "label: Previous", "label: Next", "label: Share"}) {
        EXPECT_NE(screen.find(item), std::string::npos) << item << "\n" << screen;
    }

    // The only text file: Next says so and the file stays.
    ASSERT_TRUE(session.step("tap Next", "message: This is the last file.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: notes.txt")) << session.output();

    // Open In lists the registered application; choosing it hands the copy over.
    ASSERT_TRUE(session.step("tap Open In", "alert button: Writer")) << session.output();
    ASSERT_TRUE(session.step("alert Writer", "(open in) Writer: notes.txt")) << session.output();
    ASSERT_TRUE(session.waitFor("title: notes.txt")) << session.output();

    // Share offers Save to iCloud, which puts the file into the container.
    ASSERT_TRUE(session.step("tap Share", "button: Save to iCloud")) << session.output();
    ASSERT_TRUE(session.step("tap Save to iCloud", "title: notes.txt")) << session.output();
    std::ifstream saved(containerRoot() + "/iCloud/iCloud.viewer.test/Documents/notes.txt");
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "plain notes\n");

    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("notes.txt |"), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereViewer, AnUnknownFileOffersItsDialogAndNoApplicationSaysSo) {
    const std::string data = outside("data.qqq", "some data");
    const std::string binary = outside("blob.qqq", std::string("\xff\xfe\x00\x81", 4));
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("open " + data, "alert button: View as Text")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("alert button: Open In"), std::string::npos) << screen;
    EXPECT_NE(screen.find("alert button: Cancel"), std::string::npos) << screen;
    // Open In with no application for the kind.
    ASSERT_TRUE(session.step("alert Open In", "message: No application can open this file.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: data.qqq")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();

    // View as Text: UTF-8 shows, anything else says so and closes the viewer.
    ASSERT_TRUE(session.step("open " + data, "alert button: View as Text")) << session.output();
    ASSERT_TRUE(session.step("alert View as Text", "label: some data")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    ASSERT_TRUE(session.step("open " + binary, "alert button: View as Text")) << session.output();
    ASSERT_TRUE(session.step("alert View as Text", "message: This file cannot be shown as text.")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereViewer, APdfPagesShowsItsGridAndGoesFullScreenWithATap) {
    const std::string ten = containerRoot() + "-elsewhere/ten.pdf";
    std::filesystem::create_directories(containerRoot() + "-elsewhere");
    ASSERT_TRUE(quilltest::writePdf(ten, quilltest::numberedPdfPages(10)));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    // The first-run file from the list.
    ASSERT_TRUE(session.step("tap Files", ": TarnWell.pdf | ")) << session.output();
    const std::string welcome = rowCommand(session.sinceLastCommand(), "TarnWell.pdf");
    ASSERT_FALSE(welcome.empty()) << session.output();
    ASSERT_TRUE(session.step(welcome, "label: Welcome to Quillmere")) << session.output();
    ASSERT_TRUE(session.waitFor("label: 1 of 1")) << session.output();
    ASSERT_TRUE(session.step("tap (pdf_thumbnails)", "row 0: page 1")) << session.output();
    ASSERT_TRUE(session.step("tap Done", "label: Welcome to Quillmere")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();

    // A ten-page file handed over: two pages on, then page 8 from the grid.
    // Pages are told by their own labels: the page-number bar hides three
    // seconds after the last change, and paging does not bring it back.
    ASSERT_TRUE(session.step("open " + ten, "label: 1 of 10")) << session.output();
    ASSERT_TRUE(session.step("page next", "label: page 2\n")) << session.output();
    ASSERT_TRUE(session.step("page next", "label: page 3\n")) << session.output();
    ASSERT_TRUE(session.step("tap (pdf_thumbnails)", "rows 0\u2013")) << session.output();
    ASSERT_TRUE(session.step("row 7", "label: page 8\n")) << session.output();

    // A tap on the page hides the bars and the toolbar; a second brings them back.
    session.send("tap page 8");
    ASSERT_TRUE(session.waitFor("--- screen ---")) << session.output();
    ASSERT_TRUE(session.step("wait 1", "label: page 8")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("title: ten.pdf"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("label: Open In"), std::string::npos) << screen;
    session.send("tap page 8");
    ASSERT_TRUE(session.waitFor("title: ten.pdf")) << session.output();
    ASSERT_TRUE(session.step("show", "label: Open In")) << session.output();

    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    EXPECT_EQ(session.output().find("still running"), std::string::npos) << session.output();
}

// A PDF's links to a file, absolute or relative, are not handed to the
// system when tapped; its web link is.
TEST_F(QuillmereViewer, OnlyWebLinksOfAPdfGoToTheSystem) {
    using K = quilltest::PdfFixtureLink::Kind;
    auto pages = quilltest::numberedPdfPages(3);
    const char* targets[] = {"file:///etc/passwd", "../../../../../etc/passwd", "https://example.test/pdf"};
    for (size_t i = 0; i < 3; ++i) pages[i].links = {{K::Uri, targets[i], 0, 0, 0, 612, 792}};
    const std::string file = containerRoot() + "-elsewhere/links.pdf";
    std::filesystem::create_directories(containerRoot() + "-elsewhere");
    ASSERT_TRUE(quilltest::writePdf(file, pages));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("open " + file, "label: Page 1\n")) << session.output();
    session.send("tap page 1");
    ASSERT_TRUE(session.step("page next", "label: Page 2\n")) << session.output();
    session.send("tap page 2");
    ASSERT_TRUE(session.step("page next", "label: Page 3\n")) << session.output();
    ASSERT_TRUE(session.step("tap page 3", "(browser) https://example.test/pdf")) << session.output();
    const std::string output = session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(output.find("(browser) https://example.test/pdf"), output.find("(browser) ")) << output;
}

// A PDF locked with a user password opens from Files once the password is
// typed into the prompt, on the phone and in the pad's detail pane, whatever
// its cipher; a wrong password asks again.
TEST_F(QuillmereViewer, ALockedPdfOpensFromFilesWithItsPassword) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    const std::string plain = containerRoot() + "-elsewhere/three.pdf";
    std::filesystem::create_directories(containerRoot() + "-elsewhere");
    ASSERT_TRUE(quilltest::writePdf(plain, quilltest::numberedPdfPages(3)));
    const std::map<std::string, quilltest::PdfCipher> locked{{"locked-aes256.pdf", quilltest::PdfCipher::Aes256},
                                                              {"locked-aes128.pdf", quilltest::PdfCipher::Aes128},
                                                              {"locked-rc4.pdf", quilltest::PdfCipher::Rc4}};
    for (const auto& [name, cipher] : locked)
        ASSERT_TRUE(quilltest::encryptPdfCopy(plain, docs + "/" + name, "secret", cipher)) << name;

    for (const char* device : {"phone", "pad"}) {
        SCOPED_TRACE(device);
        ConsoleSession session(containerRoot(), {"--device", device});
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor("row 3: Files"));
        ASSERT_TRUE(session.step("tap Files", "locked-rc4.pdf | ")) << session.output();
        for (const auto& [name, cipher] : locked) {
            SCOPED_TRACE(name);
            session.send("show");
            ASSERT_TRUE(session.waitFor(name + " | ")) << session.output();
            const std::string row = rowCommand(session.sinceLastCommand(), name);
            ASSERT_FALSE(row.empty()) << session.output();
            ASSERT_TRUE(session.step(row, "alert: Password")) << session.output();
            ASSERT_TRUE(session.step("type wrong", "field: *****")) << session.output();
            ASSERT_TRUE(session.step("alert OK", "alert: Password")) << session.output();
            ASSERT_TRUE(session.step("type secret", "field: ******")) << session.output();
            ASSERT_TRUE(session.step("alert OK", "label: 1 of 3")) << session.output();
            ASSERT_TRUE(session.waitFor("label: Page 1")) << session.output();
            if (std::string(device) == "phone") {
                ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
            }
        }
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
}

// A wrong password brings the prompt back saying it was wrong; Cancel leaves
// a notice of the locked file whose button asks again, and the right
// password then opens it in place of the notice.
TEST_F(QuillmereViewer, AWrongPdfPasswordSaysSoAndCancelLeavesANotice) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    const std::string plain = outside("plain.pdf", quilltest::pdfBytes(quilltest::numberedPdfPages(2)));
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, docs + "/locked.pdf", "secret"));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "locked.pdf | ")) << session.output();
    const std::string row = rowCommand(session.sinceLastCommand(), "locked.pdf");
    ASSERT_FALSE(row.empty()) << session.output();
    ASSERT_TRUE(session.step(row, "message: This PDF file is protected. Enter its password.")) << session.output();
    ASSERT_TRUE(session.step("type wrong", "field: *****")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "message: That password is not correct.")) << session.output();
    ASSERT_TRUE(session.step("alert Cancel", "button: Enter Password")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("label: This PDF file is protected by a password."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("alert: "), std::string::npos) << screen;

    ASSERT_TRUE(session.step("tap Enter Password", "message: This PDF file is protected. Enter its password."))
        << session.output();
    ASSERT_TRUE(session.step("type secret", "field: ******")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "label: Page 1\n")) << session.output();
    screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("protected by a password"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("button: Enter Password"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// Hostile pages (gigabytes of saved states, an hour of nested forms, an
// image of 3.6 billion pixels) are drawn by the confined drawing process:
// each fails alone as an empty page, the application stays small and keeps
// answering, and its end does not wait for a drawing under way.
TEST_F(QuillmereViewer, HostilePdfPagesFailAloneAndTheEndDoesNotWaitForThem) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    auto pages = quilltest::numberedPdfPages(5);
    pages[1] = quilltest::pageOfUnendedSaves(3000000);
    pages[2] = quilltest::pageOfNestedForms(9, 10);
    pages[3] = quilltest::pageOfHugeImage(60000);
    ASSERT_TRUE(quilltest::writePdf(docs + "/hostile.pdf", pages));

    {
        ConsoleSession session(containerRoot());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor("row 3: Files"));
        ASSERT_TRUE(session.step("tap Files", "hostile.pdf | ")) << session.output();
        const std::string row = rowCommand(session.sinceLastCommand(), "hostile.pdf");
        ASSERT_FALSE(row.empty()) << session.output();
        ASSERT_TRUE(session.step(row, "label: 1 of 5")) << session.output();
        ASSERT_TRUE(session.waitFor("label: Page 1")) << session.output();
        for (int page = 2; page <= 5; ++page) {
            ASSERT_TRUE(session.step("page next", "label: " + std::to_string(page) + " of 5")) << session.output();
        }
        // Answered while the drawing process is still busy with the forms.
        ASSERT_TRUE(session.step("show", "label: page 5")) << session.output();
        EXPECT_LT(session.peakMemoryBytes(), 600ull << 20) << "the application itself stays small";
        const auto ending = std::chrono::steady_clock::now();
        EXPECT_EQ(session.finish(), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ending).count();
        // A drawing that held the end would take its five seconds of processor time.
        EXPECT_LT(seconds, 4.0) << session.output();
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }

    // Opened again at page 5, which is drawn though its neighbours fail.
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "hostile.pdf | ")) << session.output();
    const std::string row = rowCommand(session.sinceLastCommand(), "hostile.pdf");
    ASSERT_TRUE(session.step(row, "label: 5 of 5")) << session.output();
    ASSERT_TRUE(session.waitFor("label: Page 5")) << session.output();
    // Its drawing process, busy with the forms of page 3, ends with the viewer.
    EXPECT_EQ(quilltest::childProcesses(session.pid()).size(), 1u);
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    // Killed, it ends as soon as the system schedules it (the forms alone
    // would keep it for seconds more).
    bool ended = false;
    for (int tries = 0; tries < 100 && !ended; ++tries) {
        ended = quilltest::childProcesses(session.pid()).empty();
        if (!ended) usleep(20000);
    }
    EXPECT_TRUE(ended);
    ASSERT_TRUE(session.step(row, "label: 5 of 5")) << session.output();
    // The saved states' page failed: it shows empty, and the reader goes on.
    // The pages are told by their own labels: the page-number bar hides three
    // seconds after the last change, which a slow (sanitizer) build can pass
    // before page 5 is drawn.
    ASSERT_TRUE(session.step("page previous", "label: page 4\n")) << session.output();
    ASSERT_TRUE(session.step("page previous", "label: page 3\n")) << session.output();
    ASSERT_TRUE(session.step("page previous", "label: page 2\n")) << session.output();
    ASSERT_TRUE(session.step("wait 1", "label: page 2\n")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("label: Page 2"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("page previous", "label: page 1\n")) << session.output();
    // Page 1 comes first among the pages listed with the drawing process:
    // it waits for the hostile drawing under way at most, not for those of
    // the pages passed on the way. That drawing spends its five seconds of
    // processor time first, which on a loaded machine is well over the usual
    // half minute of waiting.
    ASSERT_TRUE(session.waitFor("label: Page 1", 150000)) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// A PDF whose opening alone takes more than the drawing process's time (a
// chain of 300,000 cross-reference sections): the viewer shows that it is
// loading while the console goes on answering, going back ends the opening,
// and an opening left to run out ends on an empty reader; the file is then
// known unreadable and opens empty at once, without a drawing process.
TEST_F(QuillmereViewer, ACostlyPdfOpeningLeavesTheConsoleAnsweringAndEndsWithTheViewer) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/chained.pdf", std::ios::binary) << quilltest::pdfOfChainedSections(300000);
    // Whether the application comes to have that many drawing processes.
    auto helpersCome = [](pid_t pid, size_t count) {
        for (int tries = 0; tries < 250; ++tries) {
            if (quilltest::childProcesses(pid).size() == count) return true;
            usleep(20000);
        }
        return false;
    };

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "chained.pdf | ")) << session.output();
    const std::string row = rowCommand(session.sinceLastCommand(), "chained.pdf");
    ASSERT_FALSE(row.empty()) << session.output();
    ASSERT_TRUE(session.step(row, "busy")) << session.output();
    EXPECT_NE(session.sinceLastCommand().find("title: chained.pdf"), std::string::npos) << session.output();
    // Answered while the file is still being opened.
    ASSERT_TRUE(session.step("show", "busy")) << session.output();
    EXPECT_TRUE(helpersCome(session.pid(), 1));
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_TRUE(helpersCome(session.pid(), 0)) << "the opening ends with the viewer";

    // Left to run out of time: the loading ends on the reader's empty screen.
    ASSERT_TRUE(session.step(row, "busy")) << session.output();
    const std::string loaded = "bar button: (pdf_thumbnails)\nbutton: (open_in)";
    ASSERT_TRUE(session.waitFor(loaded, 120000)) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("busy"), std::string::npos) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_TRUE(helpersCome(session.pid(), 0));
    ASSERT_TRUE(session.step(row, loaded)) << session.output();
    EXPECT_TRUE(quilltest::childProcesses(session.pid()).empty());
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

namespace viewerImages = quilltest::images;

// Every file of the folder with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return files;
}

TEST_F(QuillmereViewer, PicturesPageSidewaysAndACorruptOneShowsAnEmptyPage) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    viewerImages::writeFile(docs + "/a.jpg", viewerImages::jpegBytes(viewerImages::filled(64, 48, viewerImages::kRed)));
    viewerImages::writeFile(docs + "/b.gif", viewerImages::gifBytes(8, 8, {{0, 0, 8, 8, 0, 10}, {0, 0, 8, 8, 1, 10}, {0, 0, 8, 8, 2, 10}}));
    const std::string broken = "\x89PNG\r\n\x1a\n broken";
    viewerImages::writeFile(docs + "/c.png", std::vector<uint8_t>(broken.begin(), broken.end()));
    // The list shows the newest first; files written within one second would
    // come in any order, so a.jpg, b.gif and c.png are dated a minute apart.
    const auto now = std::filesystem::file_time_type::clock::now();
    int age = 0;
    for (const char* name : {"a.jpg", "b.gif", "c.png"})
        std::filesystem::last_write_time(docs + "/" + name, now - std::chrono::minutes(++age));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": c.png | ")) << session.output();
    const auto before = folderFiles(docs);
    const std::string list = lastScreen(session.sinceLastCommand());
    const size_t name = list.find(": a.jpg | ");
    const size_t row = list.rfind("row ", name);
    ASSERT_NE(row, std::string::npos) << list;
    ASSERT_TRUE(session.step(list.substr(row, name - row), "title: a.jpg")) << session.output();
    // The picture is decoded on a worker: the screen is shown again until it is there.
    const auto showsWithin = [&session](const std::string& text) {
        for (int tries = 0; tries < 100; ++tries) {
            session.send("show");
            if (!session.waitFor("--- screen ---")) return false;
            if (session.waitFor(text, 100) && session.sinceLastCommand().find("busy") == std::string::npos)
                return true;
            session.send("wait 0.05");
            session.waitFor("--- screen ---");
        }
        return false;
    };
    ASSERT_TRUE(showsWithin("label: Picture 64 x 48")) << session.output();
    // A finger on the picture hides the bars, the next one shows them.
    ASSERT_TRUE(session.step("touch", "--- screen ---\nlabel: Picture 64 x 48\n---\n")) << session.output();
    ASSERT_TRUE(session.step("touch", "title: a.jpg")) << session.output();

    ASSERT_TRUE(session.step("page right", "title: b.gif")) << session.output();
    ASSERT_TRUE(showsWithin("label: Animated picture, 3 frames")) << session.output();

    ASSERT_TRUE(session.step("page right", "title: c.png")) << session.output();
    ASSERT_TRUE(showsWithin("title: c.png")) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_EQ(screen.find("Picture"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("busy"), std::string::npos) << screen;

    ASSERT_TRUE(session.step("page left", "title: b.gif")) << session.output();
    ASSERT_TRUE(showsWithin("label: Animated picture, 3 frames")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    EXPECT_EQ(folderFiles(docs), before);
}

// A file named in Latin-1 (no UTF-8) shows its name with the byte escaped,
// in the list and in the viewer's title alike: the console never gets
// invalid UTF-8, and the escaped row can be tapped by its line.
TEST_F(QuillmereViewer, ALatin1FileNameIsShownEscapedInTheListAndTheViewersTitle) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    std::ofstream(docs + "/caf\xE9.txt") << "hello\n";

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": caf\\xE9.txt | ")) << session.output();
    const std::string list = lastScreen(session.sinceLastCommand());
    const size_t row = list.rfind("row ", list.find(": caf\\xE9.txt | "));
    ASSERT_NE(row, std::string::npos) << list;
    ASSERT_TRUE(session.step("tap " + list.substr(row, list.find('\n', row) - row), "label: hello"))
        << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("title: caf\\xE9.txt\n"), std::string::npos)
        << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find('\xE9'), std::string::npos) << "a raw Latin-1 byte was printed";
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

TEST_F(QuillmereViewer, APictureShownIsNotBusyWhileItsNeighbourStillLoads) {
    const std::string docs = containerRoot() + "/Documents";
    std::filesystem::create_directories(docs);
    viewerImages::writeFile(docs + "/a.jpg", viewerImages::jpegBytes(viewerImages::filled(64, 48, viewerImages::kRed)));
    // The neighbour takes a while: 250 frames of 640 x 421 to decode.
    std::vector<viewerImages::GifFrame> frames(250, viewerImages::GifFrame{0, 0, 640, 421, 1, 4});
    viewerImages::writeFile(docs + "/b.gif", viewerImages::gifBytes(640, 421, frames));
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(docs + "/a.jpg", now - std::chrono::minutes(1));
    std::filesystem::last_write_time(docs + "/b.gif", now - std::chrono::minutes(2));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", ": b.gif | ")) << session.output();
    const std::string list = lastScreen(session.sinceLastCommand());
    const size_t name = list.find(": a.jpg | ");
    const size_t row = list.rfind("row ", name);
    ASSERT_NE(row, std::string::npos) << list;
    ASSERT_TRUE(session.step(list.substr(row, name - row), "title: a.jpg")) << session.output();
    // The first screen that shows the picture shows it ready.
    std::string screen;
    for (int tries = 0; tries < 200 && screen.find("label: Picture 64 x 48") == std::string::npos; ++tries) {
        session.send("show");
        ASSERT_TRUE(session.waitFor("---\n")) << session.output();
        screen = lastScreen(session.sinceLastCommand());
    }
    ASSERT_NE(screen.find("label: Picture 64 x 48"), std::string::npos) << session.output();
    EXPECT_EQ(screen.find("busy"), std::string::npos) << screen;
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace

namespace {

// Pad: a file handed over while a viewer is open in the detail pane opens
// there and stays open: the closing of the viewer it replaced, which comes
// a moment later, leaves the new one alone.
TEST_F(QuillmereViewer, OnThePadAFileReceivedWhileAViewerIsOpenOpensAndStaysOpen) {
    std::filesystem::create_directories(documents());
    std::ofstream(documents() + "/first.txt") << "first text\n";
    const std::string received = outside("received.txt", "received text\n");

    ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "first.txt |")) << session.output();
    const std::string row = rowCommand(session.sinceLastCommand(), "first.txt");
    ASSERT_FALSE(row.empty()) << session.output();
    ASSERT_TRUE(session.step(row, "label: first text")) << session.output();
    ASSERT_TRUE(session.step("open " + received, "received.txt |")) << session.output();
    // Past the old viewer's delayed close, on the application's clock.
    ASSERT_TRUE(session.step("wait 1", "---\n")) << session.output();
    const std::string screen = lastScreen(session.sinceLastCommand());
    EXPECT_NE(screen.find("title: received.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("label: received text"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("first text"), std::string::npos) << screen;
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

}  // namespace
