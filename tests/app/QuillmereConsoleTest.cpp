// The executable's command line and a scripted console session on a fresh
// container, on the phone and the pad profile.
#include "FakeHttpService.h"
#include "PasscodeLock.h"
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"
#include "platform/services/UserDefaults.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/UIImage.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quilltest::readUntil;
using quilltest::spawnQuillmere;
using quilltest::waitForExit;

// Drives the executable through its text alone and judges it by the screens it prints. Many tests
// hand a whole script to run and then search the one output from an earlier match onwards, which
// proves the order of events; where a command depends on the answer before it, a ConsoleSession
// sends the steps one at a time. State passes through the container folder: a test prepares files
// or a passcode there before the launch and can read files and preferences after the exit. The
// console begins a refusal with "! ", so most of the sessions are checked for having none.
class QuillmereConsole : public quilltest::TestContainer {
protected:
    // Runs the executable on the script; answers its exit status and output.
    std::pair<int, std::string> run(const std::vector<std::string>& arguments, const std::string& script,
                                    const std::string& container) {
        quilltest::QuillmereChild child = spawnQuillmere(container, arguments);
        EXPECT_GT(child.pid, 0);
        if (!script.empty()) {
            // The script goes out whole before anything is read, so it has to stay short: with one
            // larger than the pipe holds, the test and the child could end up waiting for each
            // other.
            EXPECT_EQ(write(child.in, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        }
        // The end of the input is what ends the session after its last command. With the pipe left
        // open the child would wait for more and readUntil would run its full time.
        close(child.in);
        // Until the child ends its output; the bound only stops a hung child
        // (a loaded machine took over 20 s for one session).
        std::string output = readUntil(child.out, "", 120000);
        // Waited for only after the output has been read: a child whose output fills the pipe
        // cannot end until someone reads it.
        const int status = waitForExit(child.pid, 120000);
        close(child.out);
        return {status, output};
    }
};

// Each case gives the arguments, the exit status (0 for the help, 2 for a command line that is
// refused) and texts that must be shown. The empty script closes the input at once, and the empty
// container leaves out the --container option.
TEST_F(QuillmereConsole, CommandLineOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {{"--help"}, 0, {"--container FOLDER", "--device phone|pad", "background", "foreground", "tap TITLE",
                         "touch [X Y]", "--open PATH-or-URL", "open PATH-or-URL", "pick PATH",
                         // the rules a person would otherwise learn by trial
                         "its number (row 4)", "numbered across all the tables", "tap (more)",
                         "tap segment: Password", "standard error",
                         // the settings of the environment
                         "QUILLMERE_CA_FILE", "QUILLMERE_DROPBOX_APP_KEY", "QUILLMERE_DROPBOX_API_BASE",
                         "QUILLMERE_GOOGLE_API_BASE", "QUILLMERE_ONEDRIVE_API_BASE", "QUILLMERE_BOX_API_BASE"}},
        {{"--bogus"}, 2, {"unknown option \"--bogus\""}},
        {{"--device", "tv"}, 2, {"--device takes phone or pad"}},
        {{"--device"}, 2, {"--device needs a value"}},
        {{"--open"}, 2, {"--open needs a value"}},
    };
    for (const auto& c : cases) {
        // Takes the first argument as the label, so a case needs at least one.
        SCOPED_TRACE(c.arguments.front());
        auto [status, output] = run(c.arguments, "", "");
        EXPECT_EQ(status, c.status) << output;
        for (const auto& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        EXPECT_EQ(output.find("--- screen ---"), std::string::npos) << "nothing is launched";
    }
}

// A line is read after its leading blanks (spaces or tabs), and its verb
// ends at the first space or tab: each line lands where it says, `type`
// types only its argument, and nothing is refused.
TEST_F(QuillmereConsole, LinesWithLeadingBlanksAndTabsAreReadAsTheirCommands) {
    // A line to send and the text that must appear after it.
    struct Step {
        std::string line;
        std::string shown;
    };
    // The line " \t row\t3 \r" shows the rules together: the blanks before the verb are skipped,
    // the tab ends "row", and the 3 still counts with a space and a carriage return behind it,
    // which opens Files, the menu's row 3.
    const std::vector<std::vector<Step>> cases = {
        {{" tap Files", "title: Files"}},
        {{"\ttap Files", "title: Files"}},
        {{"tap\tFiles", "title: Files"}},
        {{" \t row\t3 \r", "title: Files"}},
        {{"tap Files", "TarnWell.pdf"}, {"  tap [Search]", "field: [Search] (focused)"}, {" type tarn", "field: tarn"}},
        {{"tap Files", "TarnWell.pdf"}, {"tap [Search]", "field: [Search] (focused)"}, {"\ttype\ttarn", "field: tarn"}},
        {{"tap Files", "title: Files"}, {"\tback", "title: Quillmere Pro"}},
    };
    for (const auto& steps : cases) {
        SCOPED_TRACE(steps.back().line);
        // A container for each case, so that nothing a case leaves behind can change where the
        // next one starts.
        const std::string container = quilltest::makeTempFolder("quill-lines");
        quilltest::ConsoleSession session(container);
        ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
        // step sets the mark before it sends, so a text that an earlier screen already showed does
        // not count as the answer.
        for (const auto& step : steps) EXPECT_TRUE(session.step(step.line, step.shown)) << step.line << "\n" << session.output();
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
        // Were the verb not split from its argument, the search field would show the whole line
        // instead of "tarn".
        EXPECT_EQ(session.output().find("type tarn"), std::string::npos) << session.output();
        quilltest::removeTree(container);
    }
}

// The application's own commands are listed the same way by --help and by
// the console's help, from the one table the console runs them from.
TEST_F(QuillmereConsole, HelpAndTheConsoleListTheApplicationsCommandsAlike) {
    // The usage text comes from a run that launches nothing, the other list from a session that is
    // asked for help.
    auto [helpStatus, usage] = run({"--help"}, "", "");
    ASSERT_EQ(helpStatus, 0) << usage;
    auto [status, output] = run({}, "help\n", containerRoot());
    ASSERT_EQ(status, 0) << output;
    // Cut at the heading, so that nothing on the screens before it can match. Without the heading,
    // substr throws for a start past the end and the test fails there.
    const std::string listed = output.substr(output.find("commands:\n"));
    // The texts hold the padding and the line's end, so the two lists must agree in their columns
    // as well as in their words.
    for (const char* line : {"  open PATH-or-URL hand a file or a URL to the application\n",
                             "  remote COMMAND press a headset's or the lock screen's play control:\n",
                             "  background     send the application to the background\n",
                             "  tap TITLE      tap a button, bar button, field, label or row by what it shows\n"}) {
        EXPECT_NE(usage.find(line), std::string::npos) << line << usage;
        EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
    }
}

TEST_F(QuillmereConsole, PhoneSessionShowsTheHomeMenuAndGoesToTheBackgroundAndBack) {
    auto [status, output] = run({"--device", "phone"}, "background\nforeground\nshow\n", containerRoot());
    EXPECT_EQ(status, 0) << output;
    for (const char* line : {"title: Quillmere Pro", "row 0: Local", "row 3: Files", "row 4: Remote",
                             "row 6: FTP Servers", "row 10: OneDrive"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // The menu's rows are numbered from 0, so row 10 is the last of eleven.
    EXPECT_EQ(output.find("row 11"), std::string::npos);
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
}

TEST_F(QuillmereConsole, TheHomeMenusServerRowOpensTheServerList) {
    auto [status, output] = run({"--device", "phone"}, "row 6\nshow\n", containerRoot());
    EXPECT_EQ(status, 0) << output;
    // The search begins at the menu's own row 6, so the match has to come after the menu was
    // shown. If that row is missing, its npos becomes the start and this search fails too.
    const size_t list = output.find("New Server", output.find("row 6: FTP Servers"));
    EXPECT_NE(list, std::string::npos) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
}

TEST_F(QuillmereConsole, PadSessionShowsTheIconColumnTheMenuAndTheThemeIcon) {
    // The option and its value are one argument here, while other tests pass them as two; both
    // forms are accepted.
    auto [status, output] = run({"--device=pad"}, "background\nforeground\n", containerRoot());
    EXPECT_EQ(status, 0) << output;
    for (const char* line : {"(home_icon_ipad)", "title: Quillmere Pro", "row 10: OneDrive", "(theme_icon)", "label: Theme"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
}

TEST_F(QuillmereConsole, PadColumnOpensProgressSettingsRecommendAboutAndGoesHome) {
    // Row 6 comes first so that the server list lies on the menu when the home icon is tapped.
    // Transfers, Settings and the mail alert are each closed before the next icon, and the about
    // screen is left open for home to take down.
    auto [status, output] = run({"--device", "pad"},
                                "row 6\n"
                                "tap (progress_icon_ipad)\ntap Close\n"
                                "tap (setting_icon_ipad)\ntap Done\n"
                                "tap (recommend_icon_ipad)\ntap By Email\nalert OK\n"
                                "tap (info_icon_ipad)\n"
                                "tap (home_icon_ipad)\nwait 1\nshow\n",
                                containerRoot());
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    // Each appears after the one before it.
    size_t at = output.find("title: Servers");
    for (const char* line : {"title: Transfers", "title: Settings", "message: Recommend Quillmere",
                             "message: No mail account is set up on this device.", "title: About", "Follow Us"}) {
        ASSERT_NE(at, std::string::npos) << output;
        // Each search starts at the match before it, which is what proves the order; the ASSERT
        // above it stops the loop once a text was not found.
        at = output.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << output;
    }
    // Home takes the about screen down and pops the server list: the last
    // screen is the menu.
    const std::string last = output.substr(output.rfind("--- screen ---"));
    EXPECT_NE(last.find("title: Quillmere Pro"), std::string::npos) << output;
    EXPECT_EQ(last.find("title: Servers"), std::string::npos) << output;
    EXPECT_EQ(last.find("title: About"), std::string::npos) << output;
    EXPECT_NE(last.find("button: (home_icon_ipad)"), std::string::npos) << output;
}

TEST_F(QuillmereConsole, PadThemesAPresetAndAPickedPictureBecomeTheStoredBackground) {
    const std::string outside = quilltest::makeTempFolder("quill-pick");
    // The picture is written outside the container, so a background stored inside it can only come
    // from the pick.
    auto pixels = platform::Bitmap::create(64, 48);
    ASSERT_TRUE(platform::FileManager::writeAtomically(
        outside + "/holiday.png", *platform::ImageEncoder::PNGRepresentation(platform::UIImage(pixels, 1.0, 0))));
    // A tapped tile shows its loading mark for half a second: the last screen
    // is looked at after that. While the picker's popover is open, the tiles
    // and the menu beneath it take no command.
    const std::string script = "tap (theme_icon)\ntap pic2.png\nshow\ntap (theme_add)\ntap pic3.png\nrow 6\npick " +
                               outside + "/holiday.png\nwait 1\nshow\n";
    auto [status, output] = run({"--device=pad"}, script, containerRoot());
    EXPECT_EQ(status, 0) << output;
    // The bracket is left open because a tile may list more after "current".
    const size_t preset = output.find("button: pic2.png (current");
    ASSERT_NE(preset, std::string::npos) << output;
    const size_t library = output.find("title: Photos", preset);
    ASSERT_NE(library, std::string::npos) << output;
    const size_t picked = output.find("button: user_theme_1.png (current", library);
    ASSERT_NE(picked, std::string::npos) << output;
    EXPECT_EQ(output.find("button: delete user_theme_1.png"), std::string::npos) << "not while it is current\n" << output;
    // The title directly followed by the line's end means a tile without any state: the preset has
    // stopped being the current one.
    EXPECT_NE(output.find("button: pic2.png\n", picked), std::string::npos) << output;
    // Cuts out the one screen that shows the picker: back from its title to the screen's heading,
    // then on to the closing line. The 5 keeps that closing line, a newline, three dashes and a
    // newline.
    const size_t popoverAt = output.rfind("--- screen ---", library);
    const std::string popover = output.substr(popoverAt, output.find("\n---\n", popoverAt) + 5 - popoverAt);
    EXPECT_EQ(popover.find("button: pic3.png"), std::string::npos) << output;
    // The two refusals must follow the picker's screen directly, so neither the tap on the tile
    // nor row 6 printed a screen in between. The match must also start at that same screen.
    EXPECT_EQ(output.find(popover + "! nothing titled \"pic3.png\" on screen\n! no row 6 on screen\n"),
              popoverAt)
        << output;
    EXPECT_EQ(output.find("! ", picked), std::string::npos) << output;
    // The server list would mean that row 6 had reached the menu under the popover.
    EXPECT_EQ(output.find("title: Servers"), std::string::npos) << output;

    const std::string stored = containerRoot() + "/Library/Caches/.usertheme/user_theme_1.png";
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(stored));
    // Reads the file the child has written; this process's own defaults only give its path.
    auto defaults = platform::PropertyList::readFile(platform::UserDefaults::standard().filePath());
    ASSERT_TRUE(defaults);
    const auto* theme = defaults->valueForKey("theme_image_path_default");
    ASSERT_NE(theme, nullptr);
    // The preference holds the path from the container on, without the container's own folder,
    // unlike the full path checked above.
    EXPECT_EQ(theme->stringValue(), "Library/Caches/.usertheme/user_theme_1.png");
    quilltest::removeTree(outside);
}

TEST_F(QuillmereConsole, LockedContainerOpensOnTheLockScreenUntilTheRightPasscode) {
    // Set before the launch, so that the child finds the lock in place when it starts.
    ASSERT_TRUE(quilltest::lockWithPasscode("4711"));

    auto [status, output] =
        run({"--device", "phone"},
            // While the alert of a wrong passcode is open the field behind it
            // takes no typing: the passcode there is still the wrong one.
            "show\ntype 1234\ntap Unlock\nclear\ntype 4711\nalert OK\ntap Unlock\nalert OK\n"
            "clear\ntype 4711\ntap Unlock\nshow\nbackground\nshow\n"
            "foreground\ntype 4711\ntap Unlock\nshow\n",
            containerRoot());
    EXPECT_EQ(status, 0) << output;
    const size_t wrong = output.find("The passcode is not right.");
    ASSERT_NE(wrong, std::string::npos) << output;
    // Two commands meet the open alert, clear and type 4711, and each has to be refused with this
    // line.
    const std::string refused = "! an alert is open: answer it first\n";
    const size_t first = output.find(refused);
    ASSERT_NE(first, std::string::npos) << output;
    const size_t second = output.find(refused, first + 1);
    ASSERT_NE(second, std::string::npos) << output;
    // The second Unlock comes after the alert was answered and must fail again, because the field
    // still holds 1234. Had the refused typing gone through, 4711 would have opened the lock here.
    EXPECT_NE(output.find("The passcode is not right.", second), std::string::npos) << output;
    const size_t firstLock = output.find("Enter your passcode to unlock");
    EXPECT_LT(firstLock, wrong) << output;
    const size_t menu = output.find("row 0: Local", wrong);
    ASSERT_NE(menu, std::string::npos) << output;
    // The lock has to come back after the menu was shown, which is the effect of going to the
    // background.
    EXPECT_NE(output.find("Enter your passcode to unlock", menu), std::string::npos) << output;
    // The first menu in the whole output is the one found after the wrong passcode, so none was
    // printed before it.
    EXPECT_EQ(output.find("row 0: Local"), menu) << "the home menu stays hidden behind the lock\n" << output;
    // The last screen: the home menu again, the lock gone.
    const std::string last = output.substr(output.rfind("--- screen ---"));
    EXPECT_NE(last.find("row 0: Local"), std::string::npos) << output;
    EXPECT_EQ(last.find("Enter your passcode to unlock"), std::string::npos) << output;
    // Starting one past the second refusal steps over its own "! ", so any further one is found;
    // the next check does the same for the text before the first.
    EXPECT_EQ(output.find("! ", second + 1), std::string::npos) << output;
    EXPECT_EQ(output.substr(0, first).find("! "), std::string::npos) << output;
}

// The lock screen's field has the focus each time the lock shows, after a
// return from the background as at the start: the passcode is typed at once.
TEST_F(QuillmereConsole, TheLockScreensFieldHasTheFocusAfterForegroundAsAtTheStart) {
    // One container serves both devices below, so the passcode is set once and guards each
    // session.
    ASSERT_TRUE(quilltest::lockWithPasscode("2468"));

    for (const char* device : {"phone", "pad"}) {
        SCOPED_TRACE(device);
        quilltest::ConsoleSession session(containerRoot(), {"--device", device});
        // Nothing is tapped before the typing: the focus has to be there when the first screen
        // comes.
        ASSERT_TRUE(session.waitFor("(focused)")) << session.output();
        // The field shows an asterisk for each character, so the four digits read as ****.
        ASSERT_TRUE(session.step("type 2468", "field: **** (focused)")) << session.output();
        ASSERT_TRUE(session.step("tap Unlock", "Local")) << session.output();
        ASSERT_TRUE(session.step("background", "Enter your passcode to unlock")) << session.output();
        // Only waits until something of a screen is printed; the proof is the next step, which
        // types without tapping the field first.
        ASSERT_TRUE(session.step("foreground", "---\n")) << session.output();
        ASSERT_TRUE(session.step("type 2468", "field: **** (focused)")) << session.output();
        ASSERT_TRUE(session.step("tap Unlock", "Local")) << session.output();
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
}

TEST_F(QuillmereConsole, OpenPutsAFileIntoDocumentsUnderAFreeNameAndWritesTheBrowserPair) {
    const std::string outside = quilltest::makeTempFolder("quill-open");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the child starts.
    std::ofstream(outside + "/Minutes 2024.txt") << "minutes";
    const std::string documents = containerRoot() + "/Documents";
    platform::FileManager::createDirectory(documents);
    std::ofstream(documents + "/Minutes 2024.txt") << "older";

    // The name is taken from the start, so the file given by --open becomes "Minutes 2024 1.txt"
    // and the same file opened again by the script "Minutes 2024 2.txt". The absent file adds
    // nothing to Documents.
    auto [status, output] = run({"--open", outside + "/Minutes 2024.txt"},
                                "open " + outside + "/Minutes 2024.txt\nopen " + outside + "/absent.txt\nwait 2\nshow\n",
                                containerRoot());
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(platform::FileManager::readTextFile(documents + "/Minutes 2024.txt"), "older");
    EXPECT_EQ(platform::FileManager::readTextFile(documents + "/Minutes 2024 1.txt"), "minutes");
    EXPECT_EQ(platform::FileManager::readTextFile(documents + "/Minutes 2024 2.txt"), "minutes");
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents + "/absent.txt"));
    // The file handed over is copied, not moved, and stays where it was.
    EXPECT_EQ(platform::FileManager::readTextFile(outside + "/Minutes 2024.txt"), "minutes");
    // The last one's name is what the file browser is told to select.
    auto defaults = platform::PropertyList::readFile(containerRoot() + "/Library/Preferences/" +
                                                     platform::UserDefaults::kDefaultFileName);
    // Checked before the dictionary is taken apart below, since the file may be missing or hold
    // something else.
    ASSERT_TRUE(defaults && defaults->isDictionary()) << output;
    const auto& values = *defaults->dictionaryPtr();
    ASSERT_TRUE(values.contains("COPYFileName"));
    // The name is stored even for a file that does not exist and left no copy.
    EXPECT_EQ(values.at("COPYFileName").stringValue(), "absent.txt");
    // The file browser opened for the copies lists Documents and takes the
    // hand-over once: the flag is cleared.
    EXPECT_NE(output.find("title: Files"), std::string::npos) << output;
    // The bar after the name belongs to a row of the list, so this is the copy being listed and
    // not just its name being mentioned.
    EXPECT_NE(output.find("Minutes 2024 2.txt | "), std::string::npos) << output;
    EXPECT_EQ(values.at("CopyFileFlag").boolValue(), false);
    quilltest::removeTree(outside);
}

// A file handed over opens in its viewer from the browser; back there, its
// row is the highlighted one.
TEST_F(QuillmereConsole, OpenLandsAtTheFileHighlighted) {
    const std::string outside = quilltest::makeTempFolder("quill-open");
    std::ofstream(outside + "/Report.txt") << "report";
    quilltest::ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("open " + outside + "/Report.txt", "title: Report.txt")) << session.output();
    ASSERT_TRUE(session.step("back", "title: Files")) << session.output();
    const std::string screen = session.sinceLastCommand();
    // The colon before the name and the bar after it pick out the file's row, whatever its number;
    // the viewer's title does not match.
    const size_t row = screen.rfind(": Report.txt | ");
    ASSERT_NE(row, std::string::npos) << screen;
    // Only the text up to the row's own line end is searched, so a highlight on another row does
    // not count.
    EXPECT_NE(screen.substr(row, screen.find('\n', row) - row).find("(highlighted)"), std::string::npos) << screen;
    // The first and the last match are the same one, so a single row is highlighted.
    EXPECT_EQ(screen.find("(highlighted)"), screen.rfind("(highlighted)")) << screen;
    EXPECT_EQ(session.finish(), 0);
    quilltest::removeTree(outside);
}

}  // namespace

TEST_F(QuillmereConsole, SettingsTurnTheLockOnAndItGuardsTheNextForeground) {
    // The new passcode is typed twice, before and after Confirm passcode, and stored by the
    // alert's Set. After the unlock the session is back in the settings, which is why Done can be
    // tapped without opening them again.
    auto [status, output] = run({"--device", "phone"},
                                "tap (more)\ntap Settings\ntoggle 3\ntype 2580\ntap Confirm passcode\ntype 2580\n"
                                "alert Set\nshow\nbackground\nforeground\nshow\ntype 2580\ntap Unlock\n"
                                "tap Done\ntap (more)\ntap Settings\nshow\n",
                                containerRoot());
    EXPECT_EQ(status, 0) << output;
    const size_t change = output.find("Change passcode");
    ASSERT_NE(change, std::string::npos) << output;
    // Searched from the first "Change passcode" on: the lock screen must appear only once a
    // passcode has been set.
    const size_t lock = output.find("Enter your passcode to unlock", change);
    ASSERT_NE(lock, std::string::npos) << output;
    const std::string last = output.substr(output.rfind("--- screen ---"));
    EXPECT_NE(last.find("title: Settings"), std::string::npos) << output;
    // Settings is opened afresh for the last screen; the row still being there shows that the lock
    // stayed on after it was opened.
    EXPECT_NE(last.find("Change passcode"), std::string::npos) << output;
    EXPECT_EQ(last.find("Enter your passcode to unlock"), std::string::npos) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
}

// The "Change passcode" row is tapped by its text, as a person reads it; the
// new passcode is the one that unlocks.
TEST_F(QuillmereConsole, ChangePasscodeIsTappedByItsRowsText) {
    // The passcode is set to 2580 and then changed to 1357, and only 1357 is typed at the lock.
    // Were the old one still in force, the last screen would be the lock and not the settings.
    auto [status, output] = run({"--device", "phone"},
                                "tap (more)\ntap Settings\ntoggle 3\ntype 2580\ntap Confirm passcode\ntype 2580\n"
                                "alert Set\ntap Change passcode\ntype 1357\ntap Confirm passcode\ntype 1357\nalert Set\n"
                                "background\nforeground\ntype 1357\ntap Unlock\nshow\n",
                                containerRoot());
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("! "), std::string::npos) << output;
    const std::string last = output.substr(output.rfind("--- screen ---"));
    EXPECT_NE(last.find("title: Settings"), std::string::npos) << output;
    EXPECT_EQ(last.find("Enter your passcode to unlock"), std::string::npos) << output;
}

TEST_F(QuillmereConsole, InfoOpensAboutWhoseFAQAndTutorialPagesShowTheirFinalAddresses) {
    using quilltest::FakeHttpService;
    FakeHttpService service;
    ASSERT_TRUE(service.start()) << service.error();
    service.route("/faq", [](const auto&) {
        return FakeHttpService::htmlResponse("<a href=\"https://elsewhere.example/\">Ask us</a>");
    });
    // The tutorial's address answers with a redirect, so the web page must show /video and not the
    // address that was asked for. The service is captured by reference and asked for its address
    // when a request comes.
    service.route("/app_services/redirectvideo/redirect_video_request.php",
                  [&service](const auto&) { return FakeHttpService::redirectResponse(service.baseURL() + "/video"); });
    service.route("/video", [](const auto&) { return FakeHttpService::htmlResponse("<p>tutorial</p>"); });
    // The two host settings take a host and port without a scheme, while the FAQ setting takes a
    // whole address.
    const std::string host = "127.0.0.1:" + std::to_string(service.port());
    setenv("QUILLMERE_CA_FILE", service.caFile().c_str(), 1);
    setenv("QUILLMERE_OPTIONS_HOST", host.c_str(), 1);
    setenv("QUILLMERE_TUTORIAL_HOST", host.c_str(), 1);
    setenv("QUILLMERE_FAQ_URL", (service.baseURL() + "/faq").c_str(), 1);
    // One device with the commands that differ on it; the rest of the script is shared.
    struct Case {
        const char* device;
        const char* openAbout;
        // From the FAQ page back to the rows: the phone pushed the page, the
        // pad shows it in its detail pane beside them.
        const char* backToRows;
    };
    for (const Case& c : {Case{"phone", "tap (more)\ntap Info\n", "back\n"}, Case{"pad", "tap (info_icon_ipad)\n", ""}}) {
        SCOPED_TRACE(c.device);
        // The FAQ page is left by its link first, and then by back where the phone needs it, so
        // that Tutorial Video can be tapped among the rows on both devices.
        auto [status, output] = run({"--device", c.device},
                                    std::string(c.openAbout) +
                                        "tap FAQ\nwait 1\nshow\ntap Ask us\n" + c.backToRows +
                                        "tap Tutorial Video\nwait 1\nshow\ntap (button_close_TARNTarnwellApps)\nshow\n",
                                    containerRoot());
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("! "), std::string::npos) << output;
        size_t at = output.find("title: About");
        for (const std::string& line : std::vector<std::string>{"Technical Support", "Follow Us", "web page: " + service.baseURL() + "/faq",
                                                                 "web page: " + service.baseURL() + "/video"}) {
            ASSERT_NE(at, std::string::npos) << output;
            at = output.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << output;
        }
        // The tapped link opened outside; the closed overlay is gone.
        EXPECT_NE(output.find("https://elsewhere.example/"), std::string::npos) << output;
        // Taken after the overlay's close button was tapped, as the script's last command prints
        // the screen again.
        const std::string last = output.substr(output.rfind("--- screen ---"));
        EXPECT_EQ(last.find("/video"), std::string::npos) << output;
    }
    // One request from each of the two devices: every launch asks for the tutorial's address
    // itself.
    EXPECT_EQ(service.requestsTo("/app_services/redirectvideo/redirect_video_request.php").size(), 2u);
    // The settings were made in the test's own process, and children started later would inherit
    // them and look for a service that has ended.
    for (const char* name : {"QUILLMERE_CA_FILE", "QUILLMERE_OPTIONS_HOST", "QUILLMERE_TUTORIAL_HOST", "QUILLMERE_FAQ_URL"})
        unsetenv(name);
}

namespace {

// On the pad, what a presented sheet or picker covers takes no command: the
// Files list under Move To and the server editor under the key picker are
// neither shown nor tapped, and the picker's rows are numbered from 0. A row
// that only holds a button says that its tap changed nothing.
TEST_F(QuillmereConsole, OnThePadWhatASheetOrPickerCoversTakesNoCommand) {
    const std::string documents = containerRoot() + "/Documents";
    // Makes Documents as well, the parent of the key folder, before the note is written there.
    std::filesystem::create_directories(documents + "/.KeyFiles");
    std::ofstream(documents + "/Notes.txt") << "notes";
    std::filesystem::copy_file(quilltest::sourceDir() + "/tests/data/keys/ed25519-openssh.key",
                               documents + "/.KeyFiles/id_office");

    quilltest::ConsoleSession session(containerRoot(), {"--device", "pad"});
    ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
    ASSERT_TRUE(session.step("tap Files", "Notes.txt |")) << session.output();
    ASSERT_TRUE(session.step("tap (edit)", "bar button: Done")) << session.output();
    const std::string files = session.sinceLastCommand();
    // The row is found by its name, as its number depends on what else Documents lists; the last
    // match is the newest screen's.
    const size_t notesAt = files.rfind(": Notes.txt |");
    ASSERT_NE(notesAt, std::string::npos) << files;
    // The match begins at the colon, so 2 skips it and the space; what remains is the row's full
    // text up to the line's end, used later to tap it.
    const std::string notes = files.substr(notesAt + 2, files.find('\n', notesAt) - notesAt - 2);
    // Finds the "row " in front of the name to read its number. For "row 2: Notes.txt |" the colon
    // lies 5 places after the start, and 5 less the 4 of "row " leaves the one digit 2.
    const size_t rowAt = files.rfind("row ", notesAt);
    ASSERT_TRUE(session.step("mark " + files.substr(rowAt + 4, notesAt - rowAt - 4), "(marked)")) << session.output();
    ASSERT_TRUE(session.step("tap Move", "title: Move To")) << session.output();
    std::string screen = session.sinceLastCommand();
    EXPECT_EQ(screen.find("Notes.txt"), std::string::npos) << screen;
    // The sheet's own rows start at 0, although the list beneath it has numbered rows too.
    EXPECT_NE(screen.find("row 0: Files\n"), std::string::npos) << screen;
    // The tap uses the exact text the row had when it could be seen, so the refusal comes from the
    // sheet covering it and not from a misspelt title.
    ASSERT_TRUE(session.step("tap " + notes, "! nothing titled")) << session.output();
    ASSERT_TRUE(session.step("tap Cancel", "Notes.txt |")) << session.output();
    // Leaves the file list for the menu, where the second half with the server editor begins.
    ASSERT_TRUE(session.step("tap (home_icon_ipad)", "row 6: FTP Servers")) << session.output();

    ASSERT_TRUE(session.step("row 6", "title: Servers")) << session.output();
    ASSERT_TRUE(session.step("tap New Server", "title: Server")) << session.output();
    ASSERT_TRUE(session.step("tap SFTP", "SFTP (selected)")) << session.output();
    // With the private key chosen, Save is row 8; the checks on the picker below use that number.
    ASSERT_TRUE(session.step("tap Private Key", "row 8: Save\nrow 8 button: Save\n")) << session.output();
    ASSERT_TRUE(session.step("row 8", "! row 8: nothing changed on screen (its buttons are tapped by name: tap row 8 Save)\n"))
        << session.output();
    ASSERT_TRUE(session.step("tap Choose a key file", "title: Choose a Private Key")) << session.output();
    // The title is printed before the rows, so the step can return with half a screen. This waits
    // for the line that closes it, without which the missing Save below would prove nothing.
    ASSERT_TRUE(session.waitFor("\n---\n")) << session.output();
    screen = session.sinceLastCommand();
    EXPECT_NE(screen.find("row 0: id_office |"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Save"), std::string::npos) << screen;
    ASSERT_TRUE(session.step("tap Save", "! nothing titled \"Save\" on screen\n")) << session.output();
    // Row 8 was the editor's Save a moment ago; with the picker open the numbers belong to its
    // rows alone.
    ASSERT_TRUE(session.step("row 8", "! no row 8 on screen\n")) << session.output();
    // Choosing the key closes the picker and the editor shows its name in row 7, so the editor
    // takes commands again.
    ASSERT_TRUE(session.step("row 0", "row 7: id_office\n")) << session.output();
    // A Save that had reached the covered editor before a key was chosen would have brought this
    // message.
    EXPECT_EQ(session.output().find("Please choose a private key file."), std::string::npos) << session.output();
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace
