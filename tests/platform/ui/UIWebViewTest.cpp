/*
 * Loads pages into a web view from a local fake HTTP server, from strings and from files, and
 * checks what the view tells its delegate and what it keeps of the page. The delegate is a
 * recorder that lists the events in order and can refuse requests by a piece of their address.
 * load() only starts a request; settle() turns the main loop until the view is no longer loading,
 * and results are read after that. The last test needs neither view nor server, as it calls the
 * link parser directly.
 */
#include "FakeHttpService.h"
#include "TestContainer.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIWebView.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::UIWebView;
using platform::UIWebViewNavigationType;
using platform::URLRequest;
using quilltest::FakeHttpService;

namespace {

// Every event of the web view, in order, and a rule for what to refuse.
class WebRecorder : public platform::UIWebViewDelegate {
public:
    // The request is noted before the decision, so asked holds refused ones as well. An empty
    // refuse must be tested for, since find() reports an empty string as found in any address and
    // all requests would be refused.
    bool webViewShouldStartLoadWithRequestNavigationType(UIWebView&, const URLRequest& request,
                                                         UIWebViewNavigationType type) override {
        asked.push_back({request.url, type});
        const bool allow = refuse.empty() || request.url.find(refuse) == std::string::npos;
        events.push_back(allow ? "ask" : "refuse");
        return allow;
    }
    void webViewDidStartLoad(UIWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const platform::WebLoadError& error) override {
        events.push_back("fail");
        errors.push_back(error);
    }
    std::vector<std::pair<std::string, UIWebViewNavigationType>> asked;
    std::vector<std::string> events;
    std::vector<platform::WebLoadError> errors;
    std::string refuse;
};

FakeHttpService::Response page(const std::string& html) {
    FakeHttpService::Response response;
    response.contentType = "text/html; charset=utf-8";
    response.body = html;
    return response;
}

FakeHttpService::Response uiWebViewRedirectTo(const std::string& location) {
    FakeHttpService::Response response;
    response.status = 302;
    response.headers.emplace_back("Location", location);
    return response;
}

class UIWebViewTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(server.start()) << server.error();
        platform::HttpClient::Settings settings;
        settings.caFile = server.caFile();
        platform::HttpClient::setSettings(settings);
        web->setDelegate(recorder);
        server.route("/start", [](const FakeHttpService::Request&) { return uiWebViewRedirectTo("/final?from=start"); });
        server.route("/final", [](const FakeHttpService::Request&) {
            return page("<html><body><a href=\"next\">Go <b>on</b></a> <a href='/callback?code=1&amp;state=x'>"
                        "Allow</a></body></html>");
        });
        server.route("/next", [](const FakeHttpService::Request&) { return page("<p>next</p>"); });
        server.route("/to-callback", [](const FakeHttpService::Request&) { return uiWebViewRedirectTo("/callback?code=2"); });
        // Served although the tests refuse it, so that a wrongly followed redirect would reach the
        // server and be counted there.
        server.route("/callback", [](const FakeHttpService::Request&) { return page("<p>callback</p>"); });
    }
    void TearDown() override {
        // The order matters. A stalled reply has to be released first, or its call stays open and
        // the wait runs to its limit; the last turn lets the loop handle what the ended calls have
        // queued, before the container is torn down.
        server.releaseStalls();
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
        platform::RunLoop::main().runUntilIdle();
        TestContainer::TearDown();
    }
    void load(const std::string& path) {
        URLRequest request;
        request.url = server.baseURL() + path;
        web->loadRequest(request);
    }
    bool settle() {
        return platform::RunLoop::main().runUntil([this] { return !web->isLoading(); }, 60);
    }

    FakeHttpService server;
    std::shared_ptr<UIWebView> web = std::make_shared<UIWebView>();
    std::shared_ptr<WebRecorder> recorder = std::make_shared<WebRecorder>();
};

TEST_F(UIWebViewTest, RedirectHopsAreEachAskedForAndThePageKeepsItsLinks) {
    load("/start");
    ASSERT_TRUE(settle());
    // There are two requests but one load: each hop is asked for, while start and finish are told
    // once.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "ask", "finish"}));
    ASSERT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(recorder->asked[1].first, server.baseURL() + "/final?from=start");
    EXPECT_EQ(recorder->asked[1].second, UIWebViewNavigationType::Other);
    ASSERT_EQ(web->loadedRequests().size(), 2u);
    EXPECT_EQ(web->request()->url, server.baseURL() + "/final?from=start");
    EXPECT_EQ(web->pageMIMEType(), "text/html");
    ASSERT_EQ(web->links().size(), 2u);
    EXPECT_EQ(web->links()[0].text, "Go on");
    EXPECT_EQ(web->links()[0].url, server.baseURL() + "/next");
    EXPECT_EQ(web->links()[1].url, server.baseURL() + "/callback?code=1&state=x");
}

TEST_F(UIWebViewTest, ARefusedRedirectIsNeverFetchedAndEndsTheLoad) {
    // Matched as a piece of the address: /to-callback has no slash right before the word callback,
    // so the first request passes and only its redirect is refused.
    recorder->refuse = "/callback";
    load("/to-callback");
    ASSERT_TRUE(settle());
    // The load had already started, so the refusal has to be closed by a fail; in the next test
    // the first request is refused and neither is told.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "refuse", "fail"}));
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0].code, UIWebView::kErrorFrameLoadInterrupted);
    EXPECT_TRUE(server.requestsTo("/callback").empty());
}

TEST_F(UIWebViewTest, ARefusedFirstRequestStartsNothing) {
    recorder->refuse = "/final";
    load("/final");
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"refuse"}));
    EXPECT_FALSE(web->isLoading());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UIWebViewTest, ALinkOfTheScreenDescriptionIsFollowedAsATap) {
    load("/final");
    ASSERT_TRUE(settle());
    platform::ScreenDescription description;
    web->describeSelf(description);
    const auto& elements = description.elements();
    auto link = std::find_if(elements.begin(), elements.end(), [](const auto& e) { return e.text == "Go on"; });
    ASSERT_NE(link, elements.end());
    EXPECT_EQ(elements.front().text, "web page: " + server.baseURL() + "/final");
    // The link belongs to the description, which must still exist here. Activating it starts a new
    // load, so the loop has to settle again before the checks.
    ASSERT_TRUE(link->activate());
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->asked.back().second, UIWebViewNavigationType::LinkClicked);
    EXPECT_EQ(web->pageContent(), "<p>next</p>");
    EXPECT_FALSE(web->followLink("no such link"));
}

TEST_F(UIWebViewTest, StoppingAStalledLoadFailsItOnceAndItsLateReplyIsDropped) {
    FakeHttpService::Cue stall;
    stall.stall = true;
    server.cueNext("/final", stall);
    load("/final");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([this] { return server.stalledCount() == 1; }, 60));
    web->stopLoading();
    // The reply is let go only after the stop, and the loop runs until the call is gone, so a late
    // reply has its chance to change something. The events then show one fail and no finish.
    server.releaseStalls();
    platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "fail"}));
    EXPECT_EQ(recorder->errors[0].code, UIWebView::kErrorCancelled);
    EXPECT_TRUE(web->links().empty());
}

TEST_F(UIWebViewTest, FailuresEndTheLoadWithAnError) {
    struct Case {
        std::string url;
        int64_t code;
    };
    const Case cases[] = {
        {"https://127.0.0.1:1/nothing-listens", UIWebView::kErrorNetwork},
        {"ftp://127.0.0.1/file", UIWebView::kErrorUnsupportedURL},
        {"file:///no/such/file.html", UIWebView::kErrorCannotLoad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder->events.clear();
        recorder->errors.clear();
        URLRequest request;
        request.url = c.url;
        web->loadRequest(request);
        ASSERT_TRUE(settle());
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "fail"}));
        ASSERT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(recorder->errors[0].code, c.code);
    }
}

TEST_F(UIWebViewTest, HTMLTextAndFilesLoadWithoutTheNetwork) {
    // The address given is only the base for links: page2.html replaces the last part, page1.html.
    web->loadHTMLStringBaseURL("<a href=\"page2.html\">Two</a>", std::string("file:///docs/page1.html"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "finish"}));
    ASSERT_EQ(web->links().size(), 1u);
    EXPECT_EQ(web->links()[0].url, "file:///docs/page2.html");

    const std::string path = containerRoot() + "/page.html";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path) << "<a href=\"https://example.invalid/x\">Out</a>";
    recorder->events.clear();
    URLRequest file;
    file.url = "file://" + path;
    web->loadRequest(file);
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"ask", "start", "finish"}));
    // Still one, since the links of the new page replace those of the old.
    EXPECT_EQ(web->links().size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UIWebViewTest, TheDescriptionReadsThePagesFirstLinesBeforeItsLinks) {
    struct Case {
        std::string name;
        std::string content;
        std::string lines;
    };
    // Each row gives the lines after the page's address. In HTML a link's text comes twice, once
    // as a label in the text and once as a button to follow. Markup is taken out of HTML and XML,
    // plain text keeps its angle brackets, and binary content adds no line. The length given for
    // the blob keeps its zero bytes, at which the literal would otherwise end.
    const Case cases[] = {
        {"page.html", "<title>T</title><p>Hello <b>there</b></p><a href=\"https://example.invalid/\">Out</a>",
         "label: T\nlabel: Hello there\nlabel: Out\nbutton: Out\n"},
        {"feed.xml", "<feed><title>News</title></feed>", "label: News\n"},
        {"notes.txt", "plain <not a tag>\n", "label: plain <not a tag>\n"},
        {"blob.bin", std::string("\x89PNG\0\0", 6), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = containerRoot() + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.content;
        URLRequest file;
        file.url = "file://" + path;
        web->loadRequest(file);
        ASSERT_TRUE(settle());
        platform::ScreenDescription description;
        web->describeSelf(description);
        EXPECT_EQ(description.text(), "label: web page: " + file.url + "\n" + c.lines);
    }
}

TEST(UIWebViewLinks, LinksOfAPageResolveAgainstItsAddress) {
    struct Case {
        std::string html;
        std::vector<std::string> urls;
    };
    // The base ends in /dir/page, so rel becomes /dir/rel while /abs starts at the host. Upper
    // case, missing quotes, spaces round the equals sign, a line break after the tag's name and a
    // missing end tag are accepted. An anchor without an address or with an empty one gives no
    // link, nor does abbr, which only begins with the same letter; an address with its own scheme
    // is kept as it is.
    const Case cases[] = {
        {"<A HREF=/abs>x</A>", {"https://h.test/abs"}},
        {"<a class=\"c\" href = 'rel?a=1&amp;b=2'>x</a>", {"https://h.test/dir/rel?a=1&b=2"}},
        {"<a name=\"anchor\">no link</a><a href=\"\">empty</a>", {}},
        {"<abbr href=\"/not-a-link\">x</abbr><a\nhref=\"https://other.test/\">y", {"https://other.test/"}},
        {"<a href=\"myapp://cb?code=1\">app</a>", {"myapp://cb?code=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        std::vector<std::string> urls;
        for (const auto& link : UIWebView::linksInHTML(c.html, "https://h.test/dir/page")) urls.push_back(link.url);
        EXPECT_EQ(urls, c.urls);
    }
}

}  // namespace
