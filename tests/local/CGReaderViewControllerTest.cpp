// The viewer hub: classification of files, the child per type through the
// application's kinds, paging and the end of media playback, over fake children.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReaderHubTestSupport.h"
#include "platform/ui/UITestSupport.h"
#include "local/CGReaderViewController.h"
#include "platform/services/Container.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/DialogView.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UITextField.h"
#include "shell/CAlertViewManager.h"
#include "support/PdfFixtures.h"
#include "platform/ui/QLPreviewController.h"
#include "shell/CNavigationController.h"

namespace {

using R = CGReaderViewController;

// A child that pages over its list and writes what it is asked into a log.
class FakeChild : public CReaderChild {
public:
    // The index is taken as it comes, without a check, so a test may start the child outside its
    // list; currentFile() then has no answer.
    FakeChild(std::vector<std::string> paths, int64_t index) : paths(std::move(paths)), index(index) {}
    std::shared_ptr<platform::UIViewController> viewController() override { return controller; }
    bool next() override { return move(+1, "next"); }
    bool previous() override { return move(-1, "previous"); }
    // The call is logged before the search, so a refused skip leaves a trace as well. Paths are
    // compared as whole strings, and without a match the index stays where it was.
    bool skipToFile(const std::string& path) override {
        log.push_back("skip");
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == path) {
                index = static_cast<int64_t>(i);
                return true;
            }
        }
        return false;
    }
    // An index outside the list, which includes every index over an empty list, gives no file
    // instead of reading past the end.
    std::optional<std::string> currentFile() const override {
        return index >= 0 && index < static_cast<int64_t>(paths.size()) ? std::optional(paths[index]) : std::nullopt;
    }
    // Only the file name goes into the log, so the expected entries do not depend on the folder
    // the documents lie in.
    void setURL(const std::string& path) override { log.push_back("url " + std::filesystem::path(path).filename().string()); }
    void play() override { log.push_back("play"); }
    void pause() override { log.push_back("pause"); }
    void stop() override { log.push_back("stop"); }
    bool hasError() const override { return failed; }

    std::shared_ptr<platform::UIViewController> controller = std::make_shared<platform::UIViewController>();
    std::vector<std::string> paths;
    int64_t index;
    std::vector<std::string> log;
    // Reported through hasError(). A maker sets it before it returns the child, to play a file
    // that could not be read.
    bool failed = false;

private:
    // Logs the request first and checks the bounds afterwards, so a step that is refused still
    // shows in the log. With two files and index 1, a step of +1 gives 2, which is not below the
    // size: the answer is NO and the index stays 1.
    bool move(int64_t step, const char* what) {
        log.push_back(what);
        const int64_t to = index + step;
        if (to < 0 || to >= static_cast<int64_t>(paths.size())) return false;
        index = to;
        return true;
    }
};

// Counts the hooks a subclass gets.
class RecordingHub : public CGReaderViewController {
public:
    // Both overrides only count and do not pass the call on to the base class.
    void stoppedPlayAudioOrVideo() override { ++stopped; }
    void startedPlayAudioOrVideo() override { ++started; }
    int stopped = 0;
    int started = 0;
};

// Runs the hub over fake children: the installed makers note each kind they are asked for in made
// and keep the newest child in child, where a test can read its log.
class ReaderHubTest : public quilltest::ReaderHubFixture {
protected:
    void SetUp() override {
        ReaderHubFixture::SetUp();
        // The makers capture this and write into the fixture's members, so they must not be called
        // once the fixture is gone.
        quilltest::installReaderChildMakers([this](const std::string& kind, std::vector<std::string> paths, int64_t index) {
            made.push_back(kind);
            child = std::make_shared<FakeChild>(std::move(paths), index);
            return child;
        });
    }
    void TearDown() override {
        // The fixture lets go of its child before the base class takes its own set-up down.
        child.reset();
        ReaderHubFixture::TearDown();
    }

    // The hub over the files, shown in a navigation controller.
    std::shared_ptr<RecordingHub> show(const std::vector<std::string>& names, int64_t index, int32_t type) {
        std::vector<std::string> paths;
        // Only the paths are built here. No file is created, so a test whose hub has to read the
        // content writes the file first.
        for (const auto& n : names) paths.push_back(docs + "/" + n);
        auto hub = std::make_shared<RecordingHub>();
        hub->initWithFilesCurrentIndexFileType(paths, index, type);
        showInNavigation(hub);
        return hub;
    }

    // Grows over the whole test. A test that shows several hubs clears it before it compares.
    std::vector<std::string> made;
    // Keeps the child of an earlier hub when a later one makes none, hence the resets inside the
    // loops.
    std::shared_ptr<FakeChild> child;
};

// Each case writes a real file, sets the preview's answer for its extension and then asks for the
// type. The name and the bytes can disagree, which shows which of the two decides.
TEST_F(ReaderHubTest, FilesAreClassifiedByTheirHeadThenByExtension) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<bool> preview;  // the preview service's answer for the extension
        int32_t type;
    };
    // The marker begins at offset 1024, just behind the first 1024 bytes, and is expected not to
    // count. In "junk %PDF-1.7" it begins at offset 5 and does count.
    const std::string pdfAfterTheHead = std::string(1024, ' ') + "%PDF-1.4";
    // The explicit length of 11 in the zero.pdf case keeps the bytes behind the NUL; without it
    // the string would end after "ab" and the marker would never reach the disk.
    const Case cases[] = {
        {"Report.PDF", "%PDF-1.4\n", std::nullopt, R::kTypePDF},
        {"renamed.txt", "junk %PDF-1.7", false, R::kTypePDF},
        {"zero.pdf", std::string("ab\0%PDF-1.4", 11), std::nullopt, R::kTypeUnknown},
        {"late.pdf", pdfAfterTheHead, std::nullopt, R::kTypeUnknown},
        {"x.pdf", "no header", std::nullopt, R::kTypeUnknown},
        {"notes.TXT", "text", true, R::kTypeDocument},
        {"notes.txt", "text", false, R::kTypeUnknown},
        {"page.htm", "<html>", false, R::kTypeWeb},
        {"clip.MOV", "x", std::nullopt, R::kTypeVideo},
        {"song.aifc", "x", std::nullopt, R::kTypeAudio},
        {"photo.heic", "x", true, R::kTypePicture},
        {"photo.heic", "x", false, R::kTypeUnknown},
        {"archive.zip", "PK", true, R::kTypeOtherDocument},
        {"book.epub", "PK", true, R::kTypeUnknown},
        {"noextension", "x", true, R::kTypeUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        // extension() includes the dot, while the preview's answers are set without it: ".heic"
        // becomes "heic". A name without an extension gives an empty string, which must not go
        // through substr(1).
        const std::string dotted = std::filesystem::path(c.name).extension().string();
        // Set anew for each case, because photo.heic comes twice with opposite answers and has to
        // change from picture to unknown.
        platform::QLPreviewController::setCanPreviewAnswerForExtension(dotted.empty() ? "" : dotted.substr(1),
                                                                       c.preview);
        EXPECT_EQ(R::readerFileTypeForFile(path), c.type);
        // Removed at once, so that notes.TXT and notes.txt cannot meet on a file system that
        // ignores case.
        std::filesystem::remove(path);
    }
    // A dangling link is no PDF and, without a file, nothing the preview shows.
    ASSERT_EQ(::symlink((docs + "/gone.pdf").c_str(), (docs + "/link.txt").c_str()), 0);
    // The loop left the answer for txt at false. It is cleared here so that the unknown type does
    // not come from that forced answer.
    platform::QLPreviewController::setCanPreviewAnswerForExtension("txt", std::nullopt);
    EXPECT_EQ(R::readerFileTypeForFile(docs + "/link.txt"), R::kTypeUnknown);
}

TEST_F(ReaderHubTest, ANewKindShowsItsFilesByItsOwnRulesAndAReplacedKindKeepsItsPlace) {
    constexpr int32_t kTypeBook = 42;
    // Installs a kind for an extension that the classification test expects to be unknown. From
    // here on the type, the child, paging and printing for it come from this entry.
    CReaderKind::install({.type = kTypeBook,
                          .name = "book",
                          .extensions = {"epub"},
                          .make = [this](const R::Hub&, const CReaderOpening& opening) {
                              made.push_back("book");
                              child = std::make_shared<FakeChild>(opening.paths, opening.index);
                              return child;
                          },
                          .pages = true,
                          .prints = true});
    write("a.epub", "PK");
    write("b.EPUB", "PK");
    // The extension is listed in lower case and still matches the upper-case name.
    EXPECT_EQ(R::readerFileTypeForFile(docs + "/b.EPUB"), kTypeBook);
    EXPECT_TRUE(R::fileIsMatchReaderType(docs + "/a.epub", kTypeBook));
    auto hub = show({"a.epub", "b.EPUB"}, 0, kTypeBook);
    EXPECT_EQ(made, std::vector<std::string>{"book"});
    EXPECT_TRUE(hub->canDoPrint());
    EXPECT_EQ(hub->navigationItem()->rightBarButtonItems().size(), 2u);
    EXPECT_TRUE(hub->next());
    EXPECT_EQ(hub->title(), "b.EPUB");

    // A file two kinds take goes to the one installed first, also after that
    // one is installed again (with another maker).
    write("clip.mov", "x");
    // This kind has no maker. That is enough here, since the files are only classified and no hub
    // is shown for type 43.
    CReaderKind::install({.type = 43, .name = "late", .extensions = {"mov"}});
    EXPECT_EQ(R::readerFileTypeForFile(docs + "/clip.mov"), R::kTypeVideo);
    // If installing a kind again moved it to the end, kind 43 would now be found first for mov and
    // the next check would see 43.
    CReaderKind::install(*CReaderKind::ofType(R::kTypeVideo));
    EXPECT_EQ(R::readerFileTypeForFile(docs + "/clip.mov"), R::kTypeVideo);
}

// The type is handed to the hub directly, so the same a.bin serves every case and its content
// plays no part in the choice of the child.
TEST_F(ReaderHubTest, EachTypeGetsItsChildLaidOutAboveTheBars) {
    struct Case {
        int32_t type;
        const char* maker;  // "": no child
        size_t rightButtons;
    };
    const Case cases[] = {
        {R::kTypePDF, "pdf", 1},       {R::kTypeDocument, "document", 2}, {R::kTypeWeb, "web", 2},
        {R::kTypeVideo, "video", 0},   {R::kTypeAudio, "audio", 0},      {R::kTypePicture, "picture", 2},
        {R::kTypeOtherDocument, "other document", 2}, {R::kTypeUnknown, "", 0}, {R::kTypeEPUB, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        made.clear();
        // Without the reset, a type that makes no child would be checked against the one from the
        // case before.
        child.reset();
        write("a.bin", "x");
        auto hub = show({"a.bin"}, 0, c.type);
        EXPECT_EQ(hub->title(), "a.bin");
        // An empty maker name has to become an empty list; a list holding one empty string would
        // not equal it.
        EXPECT_EQ(made, std::string(c.maker).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.maker});
        EXPECT_EQ(hub->navigationItem()->rightBarButtonItems().size(), c.rightButtons);
        if (!child) continue;
        // Marks the layout as due and runs it at once, so the frame below is read after it.
        hub->view()->setNeedsLayout();
        hub->view()->layoutIfNeeded();
        const auto frame = child->controller->view()->frame();
        // The child keeps the full width and gives up 50 points of height: in a hub 480 high it
        // would be 430 high.
        EXPECT_EQ(frame.height(), hub->view()->bounds().height() - 50.0);
        EXPECT_EQ(frame.width(), hub->view()->bounds().width());
    }
}

// Compares the hub's index and title with the child's answers. The two files are never written, as
// paging works on the list of paths alone.
TEST_F(ReaderHubTest, PagingAnswersByTypeAndFollowsTheChild) {
    struct Case {
        int32_t type;
        bool asksChild;         // types that cannot page answer NO at once
        bool stopsLoadingOnNo;  // the overlay is taken down when the child says NO
    };
    const Case cases[] = {
        {R::kTypeUnknown, false, false}, {R::kTypePDF, false, false},     {R::kTypeVideo, false, false},
        {R::kTypeAudio, false, false},   {R::kTypeDocument, true, true},  {R::kTypePicture, true, true},
        {R::kTypeOtherDocument, true, true}, {R::kTypeWeb, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        child.reset();
        auto hub = show({"a.x", "b.x"}, 0, c.type);
        if (!c.asksChild) {
            EXPECT_FALSE(hub->next());
            EXPECT_FALSE(hub->previous());
            EXPECT_FALSE(hub->skipToFile(docs + "/b.x"));
            // The unknown type has no child at all. For the others the empty log proves that the
            // hub refused by itself and did not ask.
            if (child) {
                EXPECT_EQ(child->log, std::vector<std::string>{});
            }
            continue;
        }
        ASSERT_TRUE(child);
        EXPECT_TRUE(hub->next());
        EXPECT_EQ(hub->curIndex(), 1);
        EXPECT_EQ(hub->title(), "b.x");
        // Past the end: NO, nothing moves.
        hub->showLoadingOnViewControlView(hub->view(), nav->view());
        EXPECT_FALSE(hub->next());
        EXPECT_EQ(hub->curIndex(), 1);
        // The overlay was put up just before the refused step. For the web type it is expected to
        // be still there, so it is taken down by hand below.
        EXPECT_EQ(hub->isShowingLoading(), !c.stopsLoadingOnNo);
        hub->stopShowLoading();
        // Goes from index 1 back to 0, where the following previous() asks for -1 and is refused.
        EXPECT_TRUE(hub->skipToFile(docs + "/a.x"));
        EXPECT_EQ(hub->curIndex(), 0);
        EXPECT_FALSE(hub->previous());
        EXPECT_EQ(hub->currentFile(), docs + "/a.x");
    }
}

// Steps from a starting index after playback ends and compares the calls the player gets, in their
// order.
TEST_F(ReaderHubTest, TheEndOfPlaybackStepsThroughTheListOrStops) {
    struct Case {
        int64_t start;
        int64_t step;
        std::vector<std::string> log;
        int64_t index;
    };
    // With three files the last index is 2, so 2 + 1 = 3 and 0 - 1 = -1 both fall outside the list
    // and stop the player. A step of 0 sends it nothing.
    const Case cases[] = {
        {0, 0, {}, 0},                          // the step ends there
        {0, 1, {"url b.mp3", "play"}, 1},       // the next file plays
        {2, 1, {"stop"}, 2},                    // past the last: stops
        {0, -1, {"stop"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.step));
        child.reset();
        auto hub = show({"a.mp3", "b.mp3", "c.mp3"}, c.start, R::kTypeAudio);
        ASSERT_TRUE(child);
        // Drops whatever was logged while the hub was being shown, so only the calls caused by the
        // end of playback are compared.
        child->log.clear();
        hub->playerPlaybackEndPlayAndNextDurationIndex(c.step);
        // The hook is expected exactly once in each case, also when the next file starts to play.
        EXPECT_EQ(hub->stopped, 1);
        EXPECT_EQ(child->log, c.log);
        // The fake's setURL() leaves its own index alone, so the new index in the second case is
        // the hub's own count.
        EXPECT_EQ(hub->curIndex(), c.index);
    }
}

TEST_F(ReaderHubTest, AnUnknownFileCanBeShownAsTextOnce) {
    write("data.bin", "plain words");
    auto hub = show({"data.bin"}, 0, R::kTypeUnknown);
    EXPECT_FALSE(child);
    EXPECT_TRUE(hub->readUnknownFileAsText());
    EXPECT_EQ(hub->fileType(), R::kTypeText);
    EXPECT_EQ(made, std::vector<std::string>{"text"});
    // The text child goes straight into the view of the hub that is already on screen.
    EXPECT_EQ(child->controller->view()->superview(), hub->view());
    // Only type 0 turns into text.
    EXPECT_FALSE(hub->readUnknownFileAsText());

    // Starts over with a second hub, because the first one is no longer of the unknown type and
    // would refuse for that reason.
    made.clear();
    child.reset();
    auto other = show({"data.bin"}, 0, R::kTypeUnknown);
    // Replaces the text maker after the hub was shown. It still takes effect, because the text
    // child is made only when the file is asked for as text. The child reports an error, and the
    // hub must then answer NO.
    quilltest::installReaderKindMaker(R::kTypeText, [this](const R::Hub&, const CReaderOpening& opening) {
        child = std::make_shared<FakeChild>(std::vector<std::string>{opening.currentFile()}, 0);
        child->failed = true;
        return child;
    });
    EXPECT_FALSE(other->readUnknownFileAsText());
}

// First asks hubs that are not shown whether a password is needed, then goes through the prompt
// itself with a wrong password, the right one and Cancel.
TEST_F(ReaderHubTest, AnEncryptedPDFAsksForItsPasswordUntilOneOpensIt) {
    const std::string plain = docs + "/plain.pdf";
    const std::string locked = docs + "/locked.pdf";
    ASSERT_TRUE(quilltest::writePdf(plain, quilltest::numberedPdfPages(1)));
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, locked, "s3cret"));
    struct Case {
        std::string file;
        int32_t type;
        std::optional<std::string> password;
        bool needed;
    };
    // The type matters as well as the file: the locked file opened as a document asks for no
    // password.
    const Case cases[] = {
        {plain, R::kTypePDF, std::nullopt, false},   {locked, R::kTypePDF, std::nullopt, true},
        {locked, R::kTypePDF, "wrong", true},        {locked, R::kTypePDF, "s3cret", false},
        {locked, R::kTypeDocument, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Each case gets a new hub, so a password tried in one cannot carry over to the next.
        auto hub = R::initReaderWithFileFileType(c.file, c.type);
        EXPECT_EQ(hub->didAlsoNeedPassword(c.password), c.needed) << c.file << " " << c.password.value_or("none");
    }

    platform::UIDriver driver;
    // Fills in the prompt on top and presses a button. A failed ASSERT_TRUE inside leaves only
    // this lambda, so the test goes on after it. The last two calls let the alert and the opening
    // of the PDF finish before the caller looks at the result.
    auto answer = [&](const std::string& password, const std::string& button) {
        auto alert = std::dynamic_pointer_cast<platform::UIAlertView>(platform::DialogView::topDialog());
        ASSERT_TRUE(alert) << driver.screenText();
        EXPECT_EQ(alert->alertViewStyle(), platform::UIAlertViewStyle::SecureTextInput);
        alert->textFieldAtIndex(0)->setText(password);
        EXPECT_TRUE(driver.pressAlertButton(button)) << driver.lastError() << driver.screenText();
        finishAnimations();
        finishPdfOpenings();
    };
    // Locked: the prompt, and nothing else until a password opens the file.
    auto hub = show({"locked.pdf"}, 0, R::kTypePDF);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(hub->navigationItem()->rightBarButtonItems().empty());
    EXPECT_NE(driver.screenText().find(R::localized("PDF_Password_Message_Key")), std::string::npos)
        << driver.screenText();
    // After a wrong password a prompt must be on top again, since the next answer() looks for one.
    answer("wrong", "OK");
    EXPECT_TRUE(made.empty());
    answer("s3cret", "OK");
    EXPECT_EQ(made, std::vector<std::string>{"pdf"});
    EXPECT_EQ(hub->filePassword(), "s3cret");
    // The same single button that a PDF without a password gets; it was absent while the file was
    // locked.
    ASSERT_EQ(hub->navigationItem()->rightBarButtonItems().size(), 1u);
    EXPECT_EQ(platform::DialogView::topDialog(), nullptr);
    EXPECT_NE(driver.screenText().find("Thumbs"), std::string::npos) << driver.screenText();

    // Cancel leaves the hub empty.
    made.clear();
    show({"locked.pdf"}, 0, R::kTypePDF);
    answer("", "Cancel");
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(platform::DialogView::topDialog(), nullptr);
}

}  // namespace
