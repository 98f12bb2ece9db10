// Console sessions of the real executable that upload a folder of many small
// files to a real server on loopback: the browser showing the target folder
// lists it again only once the uploads into it have settled, a browser that
// is not on screen does not list, and the progress screen is printed only
// when its text changed.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/FileManager.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;
using Service = quilltest::TransferService;

// How many times the text occurs in the haystack.
size_t occurrences(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

// Every row count of the text is true: "rows A–B of N" counts rows numbered
// from 0, and a table numbered after another names its numbers, "rows A–B of
// F–L (N rows)", with A–B within F–L and N of them.
void expectTrueRowCounts(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("rows ", 0) != 0) continue;
        line.erase(std::remove(line.begin(), line.end(), ','), line.end());  // 10,002
        long a = 0, b = 0, first = 0, last = 0, count = 0;
        if (std::sscanf(line.c_str(), "rows %ld\u2013%ld of %ld\u2013%ld (%ld rows)", &a, &b, &first, &last, &count) == 5) {
            EXPECT_TRUE(first <= a && a <= b && b <= last && last - first + 1 == count) << line;
        } else {
            ASSERT_EQ(std::sscanf(line.c_str(), "rows %ld\u2013%ld of %ld", &a, &b, &count), 3) << line;
            EXPECT_TRUE(a <= b && b < count) << line;
            EXPECT_EQ(line.find('('), std::string::npos) << line;
        }
    }
}

class QuillmereManySmallFiles : public quilltest::ServerConsoleFixture, public ::testing::WithParamInterface<Service> {
protected:
    static constexpr int kTopFiles = 150;
    static constexpr int kSubFiles = 150;

    // Documents/F with many small files and a sub-folder of more.
    void writeFolder() {
        for (int i = 0; i < kTopFiles; ++i) write("F/top" + std::to_string(i) + ".txt", "top " + std::to_string(i));
        for (int i = 0; i < kSubFiles; ++i) write("F/sub/s" + std::to_string(i) + ".txt", "sub " + std::to_string(i));
    }
    // Waits until every file of F is on the server under "incoming".
    bool waitForFolder(ConsoleSession& session) {
        return waitWhileReading(
            session,
            [&] {
                return platform::FileManager::readTextFile(serverFile("incoming/F/top" + std::to_string(kTopFiles - 1) + ".txt")) ==
                           "top " + std::to_string(kTopFiles - 1) &&
                       platform::FileManager::readTextFile(serverFile("incoming/F/sub/s" + std::to_string(kSubFiles - 1) + ".txt")) ==
                           "sub " + std::to_string(kSubFiles - 1);
            },
            120000);
    }
    size_t listings() const { return occurrences(serverLog(), "\"LIST"); }

    // The server's "incoming" → Upload → Files → mark the entries → Upload →
    // OK, back at "incoming"; answers the count of listings before the upload.
    size_t uploadFromTheBrowser(ConsoleSession& session, const std::vector<std::string>& marks) {
        EXPECT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
        EXPECT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
        EXPECT_TRUE(session.step("row 0", "incoming |")) << session.output() << serverLog();
        EXPECT_TRUE(tapRow(session, "incoming", "old.txt |")) << session.output();
        EXPECT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
        EXPECT_TRUE(session.step("tap Files", "F |")) << session.output();
        for (const auto& name : marks) EXPECT_TRUE(markRow(session, name)) << session.output();
        const size_t before = listings();
        EXPECT_TRUE(session.step("tap Upload", "alert button: OK")) << session.output();
        EXPECT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
        return before;
    }
};

// The browser at "incoming" → Upload → Files → mark F and c.txt → Upload →
// OK: the files land in "incoming/F" and "incoming/F/sub", c.txt in
// "incoming". The browser lists its folder a bounded few times (F and c.txt
// appear), not once per file.
TEST_P(QuillmereManySmallFiles, TheShownFolderIsListedAgainOnlyOnceItsUploadsSettled) {
    startServer(GetParam());
    writeFolder();
    write("c.txt", "c");
    ConsoleSession session(containerRoot());
    const size_t before = uploadFromTheBrowser(session, {"F", "c.txt"});
    if (HasFailure()) return;
    ASSERT_TRUE(waitForFolder(session)) << session.output() << serverLog();
    EXPECT_TRUE(waitForServerFile(session, "incoming/c.txt", "c")) << session.output() << serverLog();
    EXPECT_TRUE(waitForLastScreen(session, "F |")) << screenShownLast(session.output());
    EXPECT_TRUE(waitForLastScreen(session, "c.txt |")) << screenShownLast(session.output());
    EXPECT_EQ(session.finish(), 0);
    EXPECT_LE(listings() - before, 3u) << serverLog();
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

// The browser at "incoming" → Upload → Files → mark F → Upload → OK, then
// back, (close) and the progress screen: the browsers are gone from the
// screen and list nothing more, and no screen is printed twice in a row with
// the same text.
TEST_P(QuillmereManySmallFiles, ABrowserOffScreenDoesNotListAndTheProgressScreenIsNotReprinted) {
    startServer(GetParam());
    writeFolder();
    ConsoleSession session(containerRoot());
    uploadFromTheBrowser(session, {"F"});
    if (HasFailure()) return;
    ASSERT_TRUE(session.step("back", "incoming |")) << session.output();
    ASSERT_TRUE(session.step("tap (close)", "row 0: Box")) << session.output();
    const size_t before = listings();
    ASSERT_TRUE(session.step("back", "row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << session.output();
    const size_t progressAt = session.output().size();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForFolder(session)) << session.output() << serverLog();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // What came before the show below; its last screen may still be arriving.
    const std::string unprompted = session.output();
    ASSERT_TRUE(session.step("show", "title: Transfers")) << session.output();
    EXPECT_EQ(listings(), before) << serverLog();

    // The screens the progress screen printed by itself while the files went:
    // a few at once, then one at most about every second however many files
    // finished, and never the same text twice in a row. (A show prints the
    // screen again on request, so its screen is not among them.)
    const std::string progress = unprompted.substr(progressAt, unprompted.rfind("--- screen ---") - progressAt);
    std::vector<std::string> screens;
    for (size_t at = progress.find("--- screen ---"); at != std::string::npos;) {
        const size_t next = progress.find("--- screen ---", at + 1);
        screens.push_back(progress.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    EXPECT_LE(screens.size(), static_cast<size_t>(seconds) + 6) << seconds << " s\n" << progress.substr(0, 20000);
    for (size_t i = 1; i < screens.size(); ++i) EXPECT_NE(screens[i], screens[i - 1]) << screens[i];
    // The history below the running uploads is numbered after them.
    expectTrueRowCounts(progress);
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
}

INSTANTIATE_TEST_SUITE_P(Servers, QuillmereManySmallFiles, ::testing::Values(Service::ftp, Service::ftps),
                         [](const ::testing::TestParamInfo<Service>& info) { return quilltest::serviceName(info.param); });

}  // namespace
