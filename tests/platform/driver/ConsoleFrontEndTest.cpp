/*
 * Feeds text scripts to a ConsoleFrontEnd through string streams and compares what it prints with
 * the exact screens and refusals expected. Most tests first call showDemo, which fills the
 * fixture's list and returns a window the test holds while the script runs, then check both the
 * printed text and the objects behind it. The commands act on the live views through a UIDriver,
 * so the wording, order and row numbers in the expected strings follow the demo screens. Tests
 * that register commands or need the console itself build it by hand instead of calling session.
 */
#include "platform/driver/ConsoleFrontEnd.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "DemoScreens.h"
#include "platform/ui/UITestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/FileManager.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIPopoverController.h"

using namespace platform;

class ConsoleFrontEndTest : public quilltest::UITest {
protected:
    // Runs the script to its end with a fresh driver and console, so nothing held in those two
    // carries over between calls. It uses EXPECT_EQ because the fatal ASSERT macros of GoogleTest
    // cannot be used in a function that returns a value.
    std::string session(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        UIDriver driver;
        ConsoleFrontEnd console(driver, in, out);
        EXPECT_EQ(console.run(), 0);
        return out.str();
    }
    // Null until a test passes it to showDemo, which replaces it with the list it builds.
    std::shared_ptr<quilltest::DemoList> list;
};

TEST_F(ConsoleFrontEndTest, ScriptedSessionAgainstTheDemoScreens) {
    auto window = quilltest::showDemo(list);
    // Row 1 opens the detail screen, where "tap Name" finds the empty field by its placeholder.
    // Save raises the alert, so "tap Upload" is refused until "alert OK" answers it, and that
    // answer also pops back to the list. The swipe uncovers Delete for row 0, and the line after
    // "quit" must stay unread.
    std::string out = session(
        "row 1\n"
        "tap Name\n"
        "type backup\n"
        "toggle 0\n"
        "tap Save\n"
        "tap Upload\n"
        "alert OK\n"
        "swipe 0\n"
        "tap Delete\n"
        "quit\n"
        "row 0\n");
    const std::string list3 =
        "--- screen ---\n"
        "title: Servers\n"
        "bar button: Add\n"
        "row 0: ftp.example.com (more)\n"
        "row 1: sftp.example.org (more)\n"
        "row 2: files.local (more)\n"
        "---\n";
    // The empty field shows its placeholder in brackets. Upload is listed as a label because the
    // button over it has no title.
    const std::string detail =
        "--- screen ---\n"
        "back: Servers\n"
        "title: sftp.example.org\n"
        "field: [Name]\n"
        "label: Passive mode\n"
        "switch 0: off\n"
        "button: Save\n"
        "label: Upload\n"
        "---\n";
    // Left without the closing "---" so that the alert's lines can be appended to it below: the
    // alert is printed as part of the same screen.
    const std::string typed =
        "--- screen ---\n"
        "back: Servers\n"
        "title: sftp.example.org\n"
        "field: backup (focused)\n"
        "label: Passive mode\n"
        "switch 0: on\n"
        "button: Save\n"
        "label: Upload\n";
    std::string expected = list3 + detail;
    // Focusing the field, typing and the switch each change the screen.
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // The message joins the typed name with the suffix for a switch that is on: "backup" becomes
    // "backup (passive)".
    EXPECT_NE(out.find(typed + "alert: Saved\nmessage: backup (passive)\nalert button: OK (cancel)\n---\n"),
              std::string::npos)
        << out;
    // The alert is modal: the bottom item under it cannot be reached.
    EXPECT_NE(out.find("! an alert is open: answer it first\n"), std::string::npos) << out;
    // The Delete button is printed directly below the row that was swiped, ahead of row 1.
    EXPECT_NE(out.find("row 0: ftp.example.com (more)\nbutton: Delete\n"), std::string::npos) << out;
    // After the delete, the list shows two rows and nothing runs after "quit".
    std::string last = out.substr(out.rfind("--- screen ---"));
    // The remaining rows are numbered afresh from 0. Had "row 0" run after "quit", the last screen
    // would be the detail of sftp.example.org.
    EXPECT_EQ(last,
              "--- screen ---\n"
              "title: Servers\n"
              "bar button: Add\n"
              "row 0: sftp.example.org (more)\n"
              "row 1: files.local (more)\n"
              "---\n");
    EXPECT_EQ(list->servers.size(), 2u);
}

TEST_F(ConsoleFrontEndTest, BadCommandsSayWhyAndChangeNothing) {
    auto window = quilltest::showDemo(list);
    // Each line but the last two must earn one refusal. "touch 5" lacks its Y and "touch 10 x
    // twice" has a Y that is no number, while "touch -5 10" reads well but misses the screen. The
    // comment line and the blank line print nothing.
    std::string out = session(
        "dance\n"
        "row x\n"
        "row 7\n"
        "tap\n"
        "tap Nothing\n"
        "type text\n"
        "touch 5\n"
        "touch 10 x twice\n"
        "touch -5 10\n"
        "wait -1\n"
        "alert OK\n"
        "back\n"
        "# a comment\n"
        "\n");
    // The opening line "--- screen ---" is 15 characters long with its newline and itself ends in
    // "---\n", at index 11. Searching from 20 skips that and finds the closing line, and adding 4
    // steps past it. The rest holds refusals alone, so no command printed a new screen.
    EXPECT_EQ(out.substr(out.find("---\n", 20) + 4),
              "! unknown command \"dance\" (help lists the commands)\n"
              "! row needs a row, tile or switch number\n"
              "! no row 7 on screen\n"
              "! tap needs an argument\n"
              "! nothing titled \"Nothing\" on screen\n"
              "! no field has focus\n"
              "! touch needs nothing, or X Y, then twice for a double tap\n"
              "! touch needs nothing, or X Y, then twice for a double tap\n"
              "! that point lies outside the screen\n"
              "! wait needs a number of seconds (0 to 86400)\n"
              "! no alert is open\n"
              "! there is no back button on screen\n");
}

TEST_F(ConsoleFrontEndTest, AlertFieldTakesTypingAndBackGoesBack) {
    auto window = quilltest::showDemo(list);
    // One space separates "type" from its text, so the field receives " spaced name " with a space
    // at either end. The new server becomes row 3, after the three the demo starts with.
    std::string out = session(
        "tap Add\n"
        "type  spaced name \n"
        "alert Add\n"
        "row 3\n"
        "back\n"
        "show\n");
    EXPECT_NE(out.find("field:  spaced name  (focused)\n"), std::string::npos) << out;
    // Compares the stored string exactly: neither the console nor the list may trim the name.
    EXPECT_EQ(list->servers.back(), " spaced name ");
    std::string last = out.substr(out.rfind("--- screen ---"));
    EXPECT_NE(last.find("row 3:  spaced name  (more)\n"), std::string::npos) << last;
    // A detail screen would begin with a "back: Servers" line, so its absence shows that the list
    // is in front again.
    EXPECT_EQ(last.find("back"), std::string::npos);
}

TEST_F(ConsoleFrontEndTest, WithoutAScreenItSaysSoAndEndsWithTheInput) {
    // No demo is shown here, so there is nothing to tap. The script has no "quit" either: the end
    // of the input must end the run with 0, which session checks.
    EXPECT_EQ(session("tap Go\n"), "--- screen ---\n(no screen)\n---\n! nothing titled \"Go\" on screen\n");
}

TEST_F(ConsoleFrontEndTest, WaitLetsTimedWorkRun) {
    auto window = quilltest::showDemo(list);
    // Due at 2.0 seconds, between the two waits: after "wait 1" it is still pending, and "wait
    // 1.5" carries the clock to 2.5.
    RunLoop::main().performAfterDelay(list, 2.0, [this] { list->setTitle("Later"); });
    std::string out = session("wait 1\nshow\nwait 1.5\n");
    // Cuts out the screen printed at the start. The 5 is the length of "\n---\n", so the closing
    // line is kept.
    std::string first = out.substr(0, out.find("\n---\n") + 5);
    EXPECT_NE(first.find("title: Servers"), std::string::npos);
    EXPECT_NE(out.substr(out.rfind("--- screen ---")).find("title: Later"), std::string::npos) << out;
}

TEST_F(ConsoleFrontEndTest, ApplicationCommandsRunAndAreListedButDoNotReplaceBuiltIns) {
    std::istringstream in("background\nbackground\nquit\nhelp\n");
    std::ostringstream out;
    UIDriver driver;
    ConsoleFrontEnd console(driver, in, out);
    int runs = 0;
    bool quitReplaced = false;
    console.addCommand("background", "send the application to the background", [&] { ++runs; });
    // Registering a built-in's name is accepted, but the built-in is the one that runs. The "help"
    // after it in the script is therefore not reached.
    console.addCommand("quit", "not the quit command", [&] { quitReplaced = true; });
    EXPECT_EQ(console.run(), 0);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(quitReplaced) << "the built-in quit ends the session first";
    EXPECT_EQ(out.str().find("unknown command"), std::string::npos) << out.str();

    // A second console is needed to see the help text, since the first session ended at "quit". It
    // shares the driver but has its own commands, so "background" is registered again.
    std::ostringstream help;
    std::istringstream helpIn("help\n");
    ConsoleFrontEnd helpConsole(driver, helpIn, help);
    helpConsole.addCommand("background", "send the application to the background", [] {});
    helpConsole.run();
    EXPECT_NE(help.str().find("  background     send the application to the background\n"), std::string::npos)
        << help.str();
}

namespace {
// Takes a picked picture in on a worker thread, as a screen that stores it
// would, and closes the popover from the main thread when done.
class SavingPickerOwner : public UIImagePickerControllerDelegate {
public:
    std::shared_ptr<UIPopoverController> popover;
    // Appended to on the main thread, inside the posted block, so it needs no lock.
    std::vector<Size> taken;
    std::thread worker;
    ~SavingPickerOwner() override {
        // Destroying a std::thread that is still joinable terminates the program. The join also
        // keeps this object alive for the worker, which holds a bare this pointer. The posted
        // block must have run by then: a main thread waiting here could not run it.
        if (worker.joinable()) worker.join();
    }
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                            const UIImagePickerMediaInfo& info) override {
        // The image is captured by value because info is merely a reference for the length of this
        // call. An owner takes one pick: assigning over a thread that is still joinable terminates
        // the program.
        worker = std::thread([this, image = info.originalImage] {
            // Blocks the worker until the main loop has run the block, so the popover closes some
            // time after the delegate call has returned. That gap is what the "pick" command has
            // to wait out.
            RunLoop::main().postAndWait([this, image] {
                taken.push_back(image->size());
                popover->dismissPopoverAnimated(false);
            });
        });
    }
};
}  // namespace

TEST_F(ConsoleFrontEndTest, PickAnswersTheOpenPickerAndWaitsUntilItIsClosed) {
    Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Pad);
    auto root = std::make_shared<UIViewController>();
    auto window = showInWindow(root);
    auto anchor = std::make_shared<UIButton>(Rect(100, 600, 100, 100));
    root->view()->addSubview(anchor);
    auto picker = std::make_shared<UIImagePickerController>();
    auto owner = std::make_shared<SavingPickerOwner>();
    picker->setDelegate(owner);
    owner->popover = std::make_shared<UIPopoverController>(picker);
    // Fatal on failure, because without an open popover the picks below would have no picker to
    // answer.
    ASSERT_TRUE(owner->popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        anchor->bounds(), anchor, UIPopoverArrowDirectionDown, false));

    const std::string photo = caches() + "/photo.png";
    // The sides differ so that a swapped width and height would show in the size check.
    auto pixels = Bitmap::create(5, 3);
    ASSERT_TRUE(FileManager::writeAtomically(photo, *ImageEncoder::PNGRepresentation(UIImage(pixels, 1.0, 0))));
    // The missing file is refused and leaves the picker open, the second pick is taken, and the
    // third finds the picker gone.
    std::string out = session("pick " + caches() + "/absent.png\npick " + photo + "\npick " + photo + "\n");
    EXPECT_NE(out.find("title: Photos"), std::string::npos) << out;
    EXPECT_NE(out.find("! no file at " + caches() + "/absent.png"), std::string::npos) << out;
    ASSERT_EQ(owner->taken.size(), 1u) << out;
    EXPECT_EQ(owner->taken[0], (Size{5, 3}));
    EXPECT_FALSE(owner->popover->isPopoverVisible());
    EXPECT_NE(out.find("! no picker is open"), std::string::npos) << out;
    // The first and last occurrence being the same means that the title was printed once, so no
    // later screen still showed the picker.
    EXPECT_EQ(out.rfind("title: Photos"), out.find("title: Photos")) << "the picker is gone after the pick\n" << out;
}

// Every line gets an answer: a finger's act that changed nothing says so, a
// wait and an application's command that changed nothing print the screen as
// it is, and an application's command that could not be carried out says why.
TEST_F(ConsoleFrontEndTest, EveryLineIsAnsweredWithAScreenOrWhyNothingHappened) {
    auto window = quilltest::showDemo(list);
    std::istringstream in("row 0\ntap Upload\nwait 1\nbackground\nremote next\nremote play\n");
    std::ostringstream out;
    UIDriver driver;
    ConsoleFrontEnd console(driver, in, out);
    int backgrounds = 0;
    console.addCommand("background", "send the application to the background", [&] { ++backgrounds; });
    // The returned string is the answer: text is printed after "! " as the reason for refusal, and
    // an empty string means that the command was carried out and the screen is printed.
    console.addCommandWithArgument("remote", "press a play control", [](const std::string& word) {
        return word == "next" ? std::string("the player has no next song") : std::string();
    });
    EXPECT_EQ(console.run(), 0);
    const std::string text = out.str();
    const size_t detail = text.find("title: ftp.example.com");
    ASSERT_NE(detail, std::string::npos) << text;
    // Searches backwards from the detail's title to the header of the screen that holds it, then
    // cuts after the closing line, so shown is one complete block. The comparison below expects
    // that block again for "wait 1", "background" and "remote play".
    const std::string screen = text.substr(text.rfind("--- screen ---", detail));
    const std::string shown = screen.substr(0, screen.find("\n---\n") + 5);
    // The bottom item's button only notes the tap: the screen stays as it was.
    EXPECT_EQ(text.substr(text.rfind("--- screen ---", detail)),
              shown + "! tap Upload: nothing changed on screen\n" + shown + shown + "! the player has no next song\n" +
                  shown)
        << text;
    EXPECT_EQ(backgrounds, 1);
}
