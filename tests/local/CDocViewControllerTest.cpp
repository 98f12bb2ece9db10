// The web and text viewer: how each kind of file is loaded, paging through
// its list, the column scripts, tapped links handed to the system, the text
// form, and both forms as the viewer hub's child.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "local/CDocReaderChild.h"
#include "local/CDocViewController.h"
#include "local/CGReaderViewController.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"
#include "shell/COpenURLHandler.h"

namespace {

using platform::RunLoop;
using platform::WebLoadError;
using platform::WebLoadEvent;
using R = CGReaderViewController;

// Base for both viewer forms: it owns the documents folder that the test files go into, and the
// window and navigation controller that the hub tests fill.
class DocViewTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
    }
    void TearDown() override {
        // The window goes first, then the controller it shows, and the application object after
        // both. Ending that object also keeps the list of opened links from running on into the
        // next test, which counts from zero.
        window.reset();
        nav.reset();
        owner().end<platform::UIApplication>();
        UITest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = docs + "/" + name;
        // Binary mode keeps the bytes exactly as given, which the UTF-8 cases rely on. The
        // temporary stream closes at the end of the statement, so the file is complete before its
        // path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file one byte over the viewer's bound, without writing its bytes.
    std::string writeOversized(const std::string& name) {
        const std::string path = write(name, "<p>x</p>");
        // Growing the file fills it with zeros up to the first size that is past the bound.
        std::filesystem::resize_file(path, CDocViewController::kMaxDocumentBytes + 1);
        return path;
    }
    // The web form over the paths with its view made, as the hub builds it.
    static std::shared_ptr<CDocViewController> webViewer(const std::vector<std::string>& paths, int64_t index = 0) {
        // The index goes in unchecked, so tests can pass one outside the list. No load starts
        // here; that takes reloadDoc.
        auto viewer = CDocViewController::initWithDocPathArrCurrentIndex(paths, index);
        viewer->loadViewIfNeeded();
        return viewer;
    }
    // Lets a load end and the indicator's fade finish.
    static void settle(const std::shared_ptr<CDocViewController>& viewer) {
        // The load has to end before the clock is moved on, since the indicator is still up until
        // then. The wait is bounded, so a load that hangs shows up as a failed check in the test
        // and not as a hang.
        RunLoop::main().runUntil([&] { return !viewer->docDetailView()->isLoading(); }, 5.0);
        RunLoop::main().advanceBy(1.0);
    }
    // Keeps only the order of the events, so a whole load compares as one short list.
    static std::vector<WebLoadEvent::Kind> kinds(const platform::UIWebView& web) {
        std::vector<WebLoadEvent::Kind> out;
        for (const auto& e : web.loadEvents()) out.push_back(e.kind);
        return out;
    }
    static const std::vector<std::string>& opened() {
        return platform::UIApplication::sharedApplication().openedURLs();
    }

    std::string docs;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

using K = WebLoadEvent::Kind;

TEST_F(DocViewTest, HtmlGoesInAsDataOtherFilesByTheirURLAndEveryFailureTakesTheIndicatorDown) {
    // The oversized flag wins over the bytes. With neither set, the path names a file that doesn't
    // exist.
    struct Case {
        std::string name;
        std::string bytes;  // empty: no file written
        bool oversized;
        bool asData;
        bool fails;
    };
    // The extension is matched without regard to case, but only "html" goes in as data; "htm" is
    // loaded by its URL. A missing or oversized .html file can't be taken in as data either, so
    // its request carries the file URL and fails there.
    const Case cases[] = {
        {"PAGE.HTML", "<p>upper case</p>", false, true, false},
        {"page.htm", "<p>short form</p>", false, false, false},
        {"feed.xml", "<feed><title>News</title></feed>", false, false, false},
        {"missing.html", "", false, false, true},
        {"huge.html", "", true, false, true},
        {"huge.htm", "", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.oversized ? writeOversized(c.name)
                                 : c.bytes.empty() ? docs + "/" + c.name
                                                   : write(c.name, c.bytes);
        auto viewer = webViewer({path});
        auto web = viewer->docDetailView();
        viewer->reloadDoc();
        // Checked before the run loop turns, while the load is still pending.
        EXPECT_TRUE(viewer->loadingHUB()->isShowing()) << "the indicator covers the load";
        settle(viewer);
        // A fatal check, because the lines below read through the request.
        ASSERT_TRUE(web->request());
        if (c.asData) {
            EXPECT_EQ(web->request()->url, "about:blank") << "data has no base URL";
            EXPECT_EQ(web->pageMIMEType(), "text/html");
            EXPECT_EQ(web->pageContent(), c.bytes);
        } else {
            EXPECT_EQ(web->request()->url, COpenURLHandler::fileURLWithPath(path));
        }
        // A file that can't be loaded still passes ShouldStart and Start; the failure arrives as
        // the last event, and that is what takes the indicator down.
        EXPECT_EQ(kinds(*web), (std::vector<K>{K::ShouldStart, K::Start, c.fails ? K::Fail : K::Finish}));
        EXPECT_TRUE(viewer->loadingHUB()->isHidden());
    }
}

TEST_F(DocViewTest, AFailureOutsideTheURLDomainHidesTheIndicatorToo) {
    auto viewer = webViewer({write("page.htm", "<p>x</p>")});
    viewer->reloadDoc();
    ASSERT_TRUE(viewer->loadingHUB()->isShowing());
    // A load that the web view itself ends (a refused frame load).
    viewer->webViewDidFailLoadWithError(*viewer->docDetailView(),
                                        {WebLoadError::kWebKitErrorDomain, WebLoadError::kFrameLoadInterrupted, "x"});
    RunLoop::main().advanceBy(1.0);
    EXPECT_TRUE(viewer->loadingHUB()->isHidden());
}

TEST_F(DocViewTest, AReloadStopsTheLoadUnderWay) {
    auto viewer = webViewer({write("a.htm", "<p>a</p>"), write("b.htm", "<p>b</p>")});
    viewer->reloadDoc();
    // The load must still be running here, or the call to next() would have nothing to cancel.
    ASSERT_TRUE(viewer->docDetailView()->isLoading());
    ASSERT_TRUE(viewer->next());
    // The first load failed as cancelled; the second one runs under the indicator.
    EXPECT_EQ(kinds(*viewer->docDetailView()),
              (std::vector<K>{K::ShouldStart, K::Start, K::Fail, K::ShouldStart, K::Start}));
    EXPECT_TRUE(viewer->loadingHUB()->isShowing());
    EXPECT_EQ(viewer->loadingHUB()->superview(), viewer->view());
    // Later subviews are drawn over earlier ones, so the last place puts the indicator above the
    // web view.
    EXPECT_EQ(viewer->view()->subviews().back(), viewer->loadingHUB()) << "over the page";
    EXPECT_EQ(viewer->loadingHUB()->labelText(), R::localized("HUD_Title_Key"));
    settle(viewer);
    // Only the second file's content may arrive; the cancelled load must not put "a" back.
    EXPECT_EQ(viewer->docDetailView()->pageContent(), "<p>b</p>");
    EXPECT_TRUE(viewer->loadingHUB()->isHidden());
}

TEST_F(DocViewTest, TheIndexStartsInsideTheListAndPagingStopsAtItsEnds) {
    const std::vector<std::string> three{write("a.htm", "a"), write("b.htm", "b"), write("c.htm", "c")};
    struct Case {
        std::vector<std::string> paths;
        int64_t index;
        int64_t expected;
    };
    // An index outside the list becomes 0 and is not clamped to the nearest end: 3 in a list of
    // three gives 0, not 2.
    const Case cases[] = {{three, -1, 0}, {three, 3, 0}, {three, 2, 2}, {{three[0]}, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto viewer = webViewer(c.paths, c.index);
        EXPECT_EQ(viewer->currentIndex(), c.expected);
        EXPECT_EQ(viewer->getCurrentFile(), c.paths[static_cast<size_t>(c.expected)]);
        EXPECT_FALSE(viewer->docDetailView()->request()) << "nothing loads before reloadDoc";
    }

    // One file: neither way moves, and nothing reloads.
    auto one = webViewer({three[0]});
    one->reloadDoc();
    settle(one);
    EXPECT_FALSE(one->next());
    EXPECT_FALSE(one->previous());
    // The single request is the one from reloadDoc; the refused moves added none.
    EXPECT_EQ(one->docDetailView()->loadedRequests().size(), 1u);

    // Starting at 1, next() moves to 2 and loads, and a second next() is refused. skipToFile then
    // goes to 0 and loads, and the remaining calls are refused, which leaves index 0 and two
    // requests.
    auto viewer = webViewer(three, 1);
    EXPECT_TRUE(viewer->next());
    EXPECT_FALSE(viewer->next());
    EXPECT_EQ(viewer->getCurrentFile(), three[2]);
    EXPECT_TRUE(viewer->skipToFile(three[0]));
    EXPECT_FALSE(viewer->previous());
    EXPECT_FALSE(viewer->skipToFile(docs + "/other.htm"));
    EXPECT_FALSE(viewer->skipToFile(docs + "//a.htm")) << "compared as written";
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(viewer->docDetailView()->loadedRequests().size(), 2u);
}

TEST_F(DocViewTest, EveryLayoutPassRunsTheColumnScriptsWithTheNewSize) {
    auto viewer = webViewer({write("a.htm", "<p>a</p>")});
    auto web = viewer->docDetailView();
    // Making the view may already have run scripts, so only those added after this point are
    // compared.
    const size_t before = web->evaluatedScripts().size();
    viewer->view()->setFrame({0, 0, 320, 480});
    // The first pass is asked for outright, so it runs whatever size the view had before. The
    // second has to follow from the changed frame alone.
    viewer->view()->setNeedsLayout();
    viewer->view()->layoutIfNeeded();
    viewer->view()->setFrame({0, 0, 480, 320});
    viewer->view()->layoutIfNeeded();
    const std::string sheet = "var mySheet = document.styleSheets[0];";
    // The order matters: this function uses mySheet from the script before it, and the column and
    // justify rules call the function. It falls back to insertRule where the sheet has no addRule.
    const std::string addRule =
        "function addCSSRule(selector, newRule) {if (mySheet.addRule) {mySheet.addRule(selector, newRule);} else "
        "{ruleIndex = mySheet.cssRules.length;mySheet.insertRule(selector + '{' + newRule + ';}', ruleIndex);}}";
    // The sizes are expected as text with six decimals, as in "480.000000".
    auto columns = [](const char* height, const char* width) {
        return std::string("addCSSRule('html', 'padding: 0px; height: ") + height +
               "px; -webkit-column-gap: 0px; -webkit-column-width: " + width + "px;')";
    };
    const std::string justify = "addCSSRule('p', 'text-align: justify;')";
    const std::vector<std::string> scripts(web->evaluatedScripts().begin() + static_cast<std::ptrdiff_t>(before),
                                           web->evaluatedScripts().end());
    // Four scripts per pass. Turning the view from 320 by 480 to 480 by 320 swaps the two numbers:
    // the column is as wide as the view and the page as high.
    EXPECT_EQ(scripts, (std::vector<std::string>{sheet, addRule, columns("480.000000", "320.000000"), justify, sheet,
                                                 addRule, columns("320.000000", "480.000000"), justify}));
    EXPECT_EQ(web->frame().size.width, 480);
    EXPECT_EQ(web->frame().size.height, 320);
}

// A tapped web or mail link goes to the system; a link to a file or a script
// goes nowhere; the page stays either way.
TEST_F(DocViewTest, ATappedLinkGoesToTheSystemAndThePageStays) {
    const std::string html =
        "<p>Links</p><a href=\"https://example.test/a\">Web</a><a href=\"mailto:someone@example.test\">Mail</a>"
        "<a href=\"javascript:alert(1)\">Script</a><a href=\"file:///etc/passwd\">File</a>";
    auto viewer = webViewer({write("links.html", html)});
    auto web = viewer->docDetailView();
    viewer->reloadDoc();
    settle(viewer);
    struct Case {
        const char* text;
        const char* url;  // handed to the system, or none
    };
    const Case cases[] = {{"Web", "https://example.test/a"},
                          {"Mail", "mailto:someone@example.test"},
                          {"Script", nullptr},
                          {"File", nullptr}};
    // Runs 1, 2, 2, 2 over the cases, so a link that should go nowhere is caught if it adds an
    // entry.
    size_t handedOut = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(web->followLink(c.text));
        settle(viewer);
        if (c.url) ++handedOut;
        ASSERT_EQ(opened().size(), handedOut);
        if (c.url) {
            EXPECT_EQ(opened().back(), c.url);
        }
        // The last event is a refused ShouldStart with no Start after it, so the tap was turned
        // down before any load began.
        EXPECT_EQ(web->loadEvents().back().kind, K::ShouldStart);
        EXPECT_FALSE(web->loadEvents().back().allowed);
        EXPECT_EQ(web->pageContent(), html) << "the page stays";
        EXPECT_TRUE(viewer->loadingHUB()->isHidden());
    }
    // The script link must not be run by way of the view's own script call either.
    EXPECT_TRUE(web->evaluatedScripts().end() ==
                std::find(web->evaluatedScripts().begin(), web->evaluatedScripts().end(), "alert(1)"))
        << "no script of the page runs";
}

TEST_F(DocViewTest, UnloadingLeavesABlankPageAndNoIndicator) {
    auto viewer = webViewer({write("links.html", "<a href=\"https://example.test/\">Out</a>")});
    viewer->reloadDoc();
    settle(viewer);
    // Shows that the page really was loaded, so the empty link list further down means it was
    // cleared.
    ASSERT_EQ(viewer->docDetailView()->links().size(), 1u);
    viewer->reloadDoc();
    // Called while the second load is under way: unloading has to stop that load as well as blank
    // the page, or the file would come back afterwards.
    viewer->unloadDoc();
    RunLoop::main().advanceBy(1.0);
    EXPECT_FALSE(viewer->docDetailView()->isLoading());
    EXPECT_TRUE(viewer->docDetailView()->links().empty());
    EXPECT_EQ(viewer->docDetailView()->request()->url, "about:blank");
    EXPECT_TRUE(viewer->loadingHUB()->isHidden());
}

TEST_F(DocViewTest, TheTextFormShowsStrictUTF8WithinTheBoundAndNothingElse) {
    struct Case {
        std::string name;
        std::string bytes;  // empty: no file written
        bool oversized;
        std::errc error;  // {}: none
    };
    // The literal in "binary.bin" is split because a hex escape would otherwise take in the
    // letters c and d. In "overlong.txt" the two bytes spell a slash in a longer form than needed,
    // which strict UTF-8 forbids.
    const Case cases[] = {
        {"notes.log", "first line\nsecond line \xC3\xA9\n", false, std::errc{}},
        {"binary.bin", "ab\xFF\xFE" "cd", false, std::errc::illegal_byte_sequence},
        {"overlong.txt", "\xC0\xAF", false, std::errc::illegal_byte_sequence},
        {"huge.log", "", true, std::errc::file_too_large},
        {"missing.log", "", false, std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.oversized ? writeOversized(c.name)
                                 : c.bytes.empty() ? docs + "/" + c.name
                                                   : write(c.name, c.bytes);
        auto viewer = CDocViewController::initWithTextDocPath(path);
        // Unlike the web form, this one needs neither loadViewIfNeeded nor reloadDoc: the file is
        // read and the text or the error set while the viewer is made.
        ASSERT_TRUE(viewer->isViewLoaded()) << "complete when made";
        ASSERT_TRUE(viewer->textView());
        EXPECT_FALSE(viewer->docDetailView());
        EXPECT_EQ(viewer->textView()->superview(), viewer->view());
        EXPECT_FALSE(viewer->textView()->isEditable());
        // The view must refuse focus, so that no keyboard comes up over a text that can't be
        // edited.
        EXPECT_FALSE(viewer->textView()->becomeFirstResponder());
        if (c.error == std::errc{}) {
            EXPECT_FALSE(viewer->curError());
            EXPECT_EQ(viewer->textView()->text(), c.bytes);
        } else {
            ASSERT_TRUE(viewer->curError());
            // Comparing error codes compares their category too, so the viewer must report the
            // generic one; the same number from another category would not match.
            EXPECT_EQ(*viewer->curError(), std::make_error_code(c.error));
            // A file that fails shows nothing at all, not even the valid start "ab" of the binary
            // case.
            EXPECT_EQ(viewer->textView()->text(), "");
        }
    }
}

// ---- as the hub's child ----

class DocHubTest : public DocViewTest {
protected:
    void SetUp() override {
        DocViewTest::SetUp();
        // Ended before and after each test, so that no alert state passes from one test to
        // another.
        owner().end<CAlertViewManager>();
        // The hub finds its child through the installed kinds, so both must be in place before
        // show() makes a hub.
        CReaderKind::install(CDocReaderChild::webKind());
        CReaderKind::install(CDocReaderChild::textKind());
    }
    void TearDown() override {
        owner().end<CAlertViewManager>();
        DocViewTest::TearDown();
    }
    std::shared_ptr<R> show(const std::vector<std::string>& paths, int64_t index, int32_t type) {
        auto hub = R::initReaderWithFilesCurrentIndexFileType(paths, index, type);
        // The fixture holds the controller and window, so the hub stays on screen after the
        // return. Another call replaces both, which lets a test show one hub after another.
        nav = std::make_shared<CNavigationController>(hub, 0);
        window = showInWindow(nav);
        finishAnimations();
        return hub;
    }
    // Null when the hub has no child or one of a different kind, so callers check it before use.
    static std::shared_ptr<CDocViewController> viewerOf(const R& hub) {
        auto child = std::dynamic_pointer_cast<CDocReaderChild>(hub.child());
        return child ? child->viewer() : nullptr;
    }
    std::string screen() { return platform::ScreenDescriber::describeWindow(window).text(); }
};

TEST_F(DocHubTest, TheHubShowsAPageWithItsTextAndLinksAndPagesThroughTheFolder) {
    const std::vector<std::string> paths{
        write("one.html", "<html><head><title>One</title><style>p{}</style></head>"
                          "<body><p>First &amp; foremost</p><a href=\"https://example.test/x\">Read more</a></body></html>"),
        write("two.htm", "<p>Second page</p>")};
    auto hub = show(paths, 0, R::kTypeWeb);
    auto viewer = viewerOf(*hub);
    ASSERT_TRUE(viewer);
    settle(viewer);
    std::string text = screen();
    EXPECT_NE(text.find("title: one.html"), std::string::npos) << text;
    // The first page went in as data, so its address is the blank one and not the file's.
    EXPECT_NE(text.find("label: web page: about:blank"), std::string::npos) << text;
    // The title element comes out as a line of its own, and the entity is decoded to a plain
    // ampersand.
    EXPECT_NE(text.find("label: One\nlabel: First & foremost\n"), std::string::npos) << text;
    EXPECT_NE(text.find("button: Read more"), std::string::npos) << text;
    // The content of the style element is no part of the page's text.
    EXPECT_EQ(text.find("p{}"), std::string::npos) << text;

    ASSERT_TRUE(hub->next());
    // Waiting on the viewer fetched earlier works because the hub keeps the same child while it
    // pages.
    settle(viewer);
    EXPECT_EQ(hub->curIndex(), 1);
    text = screen();
    EXPECT_NE(text.find("title: two.htm"), std::string::npos) << text;
    EXPECT_NE(text.find("label: Second page"), std::string::npos) << text;
    // The second file is the last of the list, so paging on is refused; skipToFile can still go
    // back.
    EXPECT_FALSE(hub->next());
    EXPECT_TRUE(hub->skipToFile(paths[0]));
    EXPECT_EQ(hub->curIndex(), 0);
}

TEST_F(DocHubTest, AnUnknownFileReadAsTextShowsItsLinesOrNothing) {
    struct Case {
        std::string name;
        std::string bytes;
        bool shown;
    };
    // The blank line in the first file gives no label, so its two lines follow each other
    // directly. The second file isn't valid UTF-8.
    const Case cases[] = {{"notes.dat", "hello there\n\nsecond\n", true}, {"blob.dat", "\xFF\xD8\xFF", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto hub = show({write(c.name, c.bytes)}, 0, R::kTypeUnknown);
        EXPECT_EQ(hub->readUnknownFileAsText(), c.shown);
        // The type turns to text even when reading fails: the hub then holds a text viewer with
        // nothing in it.
        EXPECT_EQ(hub->fileType(), R::kTypeText);
        // Fetched only after the call above, since reading as text is what gives the hub this
        // child.
        auto viewer = viewerOf(*hub);
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->textView()->superview(), viewer->view());
        const std::string text = screen();
        // Comparing the search result with the flag covers both cases: the lines must be there for
        // the first file and absent for the second.
        EXPECT_EQ(text.find("label: hello there\nlabel: second\n") != std::string::npos, c.shown) << text;
    }
}

}  // namespace
