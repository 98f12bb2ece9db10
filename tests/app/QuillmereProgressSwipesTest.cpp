// A console session of the real executable on the phone's progress screen:
// a folder's uploads to FTP, all failed, then rows swiped and deleted as a
// person does, also after a delete and after the list scrolled. At most one
// row shows its buttons, a swipe on another row opens that row's, a row
// the list shows only in part opens too, and a Delete confirmed deletes the
// row's own upload.
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::recentOutput;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;

class QuillmereProgressSwipes : public quilltest::ServerConsoleFixture {
protected:
    static constexpr int kFiles = 20;

    static std::string fileName(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        return name;
    }

    // Sends the command and reads until it is answered: a line saying why
    // it was not done, or a whole screen.
    static std::string answer(ConsoleSession& session, const std::string& command) {
        session.send(command);
        waitWhileReading(
            session,
            [&] {
                const std::string since = session.sinceLastCommand();
                const size_t screen = since.find("--- screen ---");
                return since.rfind("! ", 0) == 0 || since.find("\n! ") != std::string::npos ||
                       (screen != std::string::npos && since.find("\n---\n", screen) != std::string::npos);
            },
            ConsoleSession::kStepCeilingMs);
        return session.sinceLastCommand();
    }

    // The rows of the last screen that show their menu's buttons.
    static std::set<int> rowsWithButtons(const std::string& screen) {
        std::set<int> rows;
        for (size_t at = screen.find(" button: Delete"); at != std::string::npos;
             at = screen.find(" button: Delete", at + 1)) {
            const size_t start = screen.rfind("\nrow ", at);
            if (start != std::string::npos) rows.insert(std::stoi(screen.substr(start + 5, at - start - 5)));
        }
        return rows;
    }

    // The file name row N shows on the last screen, "" when it does not show.
    static std::string nameInRow(const std::string& screen, int row) {
        const std::string start = "\nrow " + std::to_string(row) + ": ";
        const size_t at = screen.find(start);
        if (at == std::string::npos) return {};
        const size_t from = at + start.size();
        return screen.substr(from, screen.find(" | ", from) - from);
    }

    static std::string uploadsCounted(int count) { return "label: Uploading\nlabel: " + std::to_string(count) + "\n"; }
};

TEST_F(QuillmereProgressSwipes, AtMostOneRowShowsItsButtonsAndADeleteConfirmedDeletesThatRow) {
    startServer(quilltest::TransferService::ftp);
    for (int i = 1; i <= kFiles; ++i) write("F/" + fileName(i), "file " + std::to_string(i) + "\n");

    ConsoleSession session(containerRoot());
    // The server goes before the last Upload: every upload fails at its
    // start, its row reading Failed (a stopped task, as a paused one is).
    uploadThroughThePicker(session, {"F"}, [&] { ftp->stop(); });
    ASSERT_TRUE(session.step("tap Done", "bar button: (edit)")) << recentOutput(session);
    ASSERT_TRUE(session.step("back", "row 3: Files")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap (progress)", "title: Transfers")) << recentOutput(session);
    // The last upload fails last; then the list is shown from its top again.
    const std::string last = "row " + std::to_string(kFiles - 1) + ": F/" + fileName(kFiles) + " | Failed";
    const auto shows = [&](const std::string& text) {
        return screenShownLast(session.output()).find(text) != std::string::npos;
    };
    for (int page = 0; page < 4 && !shows("row " + std::to_string(kFiles - 1) + ":"); ++page)
        ASSERT_TRUE(session.step("scroll down", "--- screen ---")) << recentOutput(session);
    ASSERT_TRUE(waitWhileReading(session, [&] { return shows(last); }, 60000)) << recentOutput(session);
    for (int page = 0; page < 4 && !shows("rows 0\u2013"); ++page)
        ASSERT_TRUE(session.step("scroll up", "--- screen ---")) << recentOutput(session);
    ASSERT_TRUE(shows("rows 0\u20137 of 20\n")) << recentOutput(session);

    // The sequence: each swipe leaves only its own row's buttons,
    // whether another row's were open, the list scrolled or a row was
    // deleted just before; row 7 is the row the list shows only in part.
    struct Step {
        const char* command;
        std::set<int> open;  // the rows showing buttons afterwards
    };
    const std::vector<Step> steps = {
        {"swipe 2", {2}}, {"tap Delete", {2}}, {"alert Yes", {}},   {"swipe 7", {7}},   {"swipe 7", {7}},
        {"swipe 6", {6}}, {"swipe 5", {5}},    {"swipe 8", {8}},    {"swipe 12", {12}}, {"swipe 7", {7}},
        {"swipe 9", {9}}, {"swipe 10", {10}},  {"tap Delete", {10}}, {"alert Yes", {}},
    };
    int count = kFiles;
    std::string asked;  // the upload whose Delete waits for its answer
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        const std::string before = screenShownLast(session.output());
        const std::string said = answer(session, step.command);
        const std::string screen = screenShownLast(session.output());
        const std::string command = step.command;
        // Only a second swipe on an open row may change nothing.
        if (said.find("! ") != std::string::npos) {
            EXPECT_EQ(said, "! " + command + ": nothing changed on screen\n") << recentOutput(session);
        }
        EXPECT_EQ(rowsWithButtons(screen), step.open) << recentOutput(session);
        if (command == "tap Delete") {
            EXPECT_NE(screen.find("message: Delete this upload?"), std::string::npos) << recentOutput(session);
            asked = nameInRow(before, *step.open.begin());
            ASSERT_NE(asked, "") << before;
        } else if (command == "alert Yes") {
            // The row's own upload is gone, from the list and the count.
            --count;
            EXPECT_NE(screen.find(uploadsCounted(count)), std::string::npos) << recentOutput(session);
            EXPECT_EQ(screen.find(": " + asked + " |"), std::string::npos) << asked << "\n" << recentOutput(session);
        }
    }
    // Both deleted uploads stay gone after a restart; the others stay.
    ASSERT_EQ(session.finish(), 0) << recentOutput(session);
    ConsoleSession again(containerRoot());
    ASSERT_TRUE(again.step("tap (progress)", uploadsCounted(count))) << recentOutput(again);
}

}  // namespace
