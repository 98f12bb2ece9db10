// The message check against a loopback service: the request, the reply's
// flags, the repetition rules, the panel's layouts and buttons, and the one
// end of every check.
#include "promotion/V_loadCheck.h"

#include <gtest/gtest.h>

#include "MakerServiceFixture.h"
#include "platform/services/Bundle.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"

using platform::Rect;
using platform::RunLoop;
using quilltest::FakeHttpService;

namespace {

// Taken from the class, so the staged replies and the counted requests follow the path the check
// really uses.
constexpr const char* kCheckPath = V_loadCheck::kRequestPath;

// Keeps each end in order with its parameter, so a test can tell a missing end from a doubled one.
struct EndRecorder : V_loadCheckDelegate {
    std::vector<std::string> ends;
    void loadCheckEnd(const std::string& param) override { ends.push_back(param); }
};

// A reply that shows messages of the type under the repetition rule.
std::string reply(int type, int messages, int showType = 0, const std::string& url = "https://example.net/update") {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < messages; ++i) {
        // Two texts in braces become a JSON list, not an object, because nlohmann::json makes an
        // object only from pairs. The content is thus a list of lines. Only the first message
        // carries the link; the others have null there.
        list.push_back({{"msg_title", "Title " + std::to_string(i)},
                        {"msg_content", {"Line one", "Line two"}},
                        {"msg_url", i == 0 ? nlohmann::json(url) : nlohmann::json()}});
    }
    // The show flag and the interval are sent as texts, the type and the rule as numbers, so the
    // check has to read both kinds. The interval of 3 is what the test of rule three counts with.
    return nlohmann::json{{"flag_show_msg", "1"},
                          {"flag_msg_type", type},
                          {"flag_msg_show_type", showType},
                          {"button_yes_title", "Update"},
                          {"button_no_title", "Later"},
                          {"msg_intermission", "3"},
                          {"msg", list}}
        .dump();
}

// A check ends either by itself, when there is nothing to show, or when its panel is closed.
// check() waits for whichever state comes first and leaves a shown panel open, while shows() also
// closes it. A test that keeps the panel from check() therefore closes it itself where the end
// matters.
class V_loadCheckTest : public quilltest::MakerServiceFixture {
protected:
    void SetUp() override {
        MakerServiceFixture::SetUp();
        launchAgainstService();
        root = std::make_shared<platform::UIViewController>();
        root->view()->setFrame(Rect(0, 0, 320, 568));
        // The panel attaches itself to the view of a root controller, so one has to be in a window
        // before a check starts.
        window = showInWindow(root);
        recorder = std::make_shared<EndRecorder>();
    }
    void TearDown() override {
        // The window goes before the base fixture is taken down, so no view is still on show when
        // that happens.
        window.reset();
        MakerServiceFixture::TearDown();
    }
    // Starts a check and waits until it has ended or shows its panel.
    std::shared_ptr<V_loadCheck> check(double timeout = 60) {
        // The default time-out of 60 is longer than the 20 allowed for the wait below, so a slow
        // reply fails the wait instead of passing as a check that ended by itself.
        auto panel = V_loadCheck::checkWithDelegateParamTimeout(recorder, "launch", timeout);
        EXPECT_NE(panel, nullptr);
        // Both outcomes have to be in the condition: a reply that shows nothing never unhides the
        // content, and a shown panel does not end until it is closed.
        EXPECT_TRUE(waitFor([&] { return panel->isEnded() || !panel->pV_content()->isHidden(); }, 20));
        return panel;
    }
    // Whether a check with this reply shows its panel; a shown one is closed.
    bool shows(const std::string& body) {
        answer(kCheckPath, body);
        // Compared as a difference, because a test may run several checks with the same recorder.
        const size_t before = recorder->ends.size();
        auto panel = check();
        const bool shown = !panel->isEnded();
        if (shown) panel->pBtn_closeClick();
        // Holds on both paths: a check without a panel has ended by itself, and a shown one ends
        // through the close just above.
        EXPECT_EQ(recorder->ends.size(), before + 1) << "every check ends once";
        return shown;
    }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    static std::string version() { return platform::Bundle::mainBundle().shortVersionString(); }

    std::shared_ptr<platform::UIViewController> root;
    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<EndRecorder> recorder;
};

TEST_F(V_loadCheckTest, TheRequestCarriesBundleVersionAndLanguageInOrderWithoutSpaces) {
    // An empty object carries no show flag, so the check ends without a panel. That is enough
    // here, where only the request counts.
    answer(kCheckPath, "{}");
    check();
    const auto requests = service.requestsTo(kCheckPath);
    ASSERT_EQ(requests.size(), 1u);
    const auto& bundle = platform::Bundle::mainBundle();
    const auto languages = bundle.preferredLanguages();
    // With an empty identifier the comparison below would still match and prove nothing about it.
    ASSERT_FALSE(bundle.bundleIdentifier().empty());
    // Compared as text and not as parsed JSON, since parsing would hide the order of the keys and
    // any spaces. Without a preferred language the locale is an empty text.
    EXPECT_EQ(requests[0].body, "{\"bundle\":\"" + bundle.bundleIdentifier() + "\",\"version\":\"" + version() +
                                    "\",\"locale\":\"" + (languages.empty() ? "" : languages[0]) + "\"}");
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("content-type"), "text/json");
    EXPECT_EQ(recorder->ends, std::vector<std::string>{"launch"});
}

TEST_F(V_loadCheckTest, OnlyAFlagThatReadsAsOneShowsMessages) {
    const std::string shown = reply(1, 1);
    // A discarded value stands for "leave the flag out", because null would be a value of its own
    // in the reply. The body is parsed anew each time, so one case does not change the next.
    auto withFlag = [&](const nlohmann::json& flag) {
        auto body = nlohmann::json::parse(shown);
        if (flag.is_discarded()) {
            body.erase("flag_show_msg");
        } else {
            body["flag_show_msg"] = flag;
        }
        return body.dump();
    };
    struct Case {
        const char* name;
        std::string body;
        bool shows;
    };
    // The text 1.0 shows nothing although it equals one as a number, while the number 1 does. The
    // lists that are empty or hold no object end the check as well, since no message is left to
    // show. Type 6 lies just beyond the types 1 to 5 that have a panel.
    const Case cases[] = {
        {"the text 1", withFlag("1"), true},
        {"the number 1", withFlag(1), true},
        {"the text 0", withFlag("0"), false},
        {"the text 1.0", withFlag("1.0"), false},
        {"no flag", withFlag(nlohmann::json(nlohmann::json::value_t::discarded)), false},
        {"msg not a list", R"({"flag_show_msg":"1","flag_msg_type":1,"msg":{"msg_title":"x"}})", false},
        {"msg empty", R"({"flag_show_msg":"1","flag_msg_type":1,"msg":[]})", false},
        {"msg of no objects", R"({"flag_show_msg":"1","flag_msg_type":1,"msg":[1,"x",null]})", false},
        {"an unknown panel type", reply(6, 1), false},
        {"a list", "[1]", false},
        {"not JSON", "<html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shows(c.body), c.shows);
    }
}

TEST_F(V_loadCheckTest, RuleThreeShowsEveryThirdCheckOfAVersionAndAtOnceAfterAChange) {
    // The stored version is made the current one and the count is removed, so the first check is
    // neither a change of version nor a leftover from earlier counting.
    defaults().setString(V_loadCheck::kShowVersionKey, version());
    defaults().removeObjectForKey(V_loadCheck::kIntermissionCountKey);
    std::vector<bool> seen;
    // With the interval of 3 the count goes to 1 and 2 without a panel; the third check shows it
    // and starts over. The fourth is the first of the next round, which is why the count reads 1
    // afterwards.
    for (int i = 0; i < 4; ++i) seen.push_back(shows(reply(1, 1, 3)));
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(defaults().integerForKey(V_loadCheck::kIntermissionCountKey), 1);

    // A stored version that differs from the current one overrides the interval. The check shows
    // at once, stores the current version and sets the count to 0.
    defaults().setString(V_loadCheck::kShowVersionKey, "0.1");
    EXPECT_TRUE(shows(reply(1, 1, 3))) << "a new version shows at once";
    EXPECT_EQ(defaults().stringForKey(V_loadCheck::kShowVersionKey), version());
    EXPECT_EQ(defaults().integerForKey(V_loadCheck::kIntermissionCountKey), 0);
    // The version now matches again, so this is only the first of three checks and shows nothing.
    EXPECT_FALSE(shows(reply(1, 1, 3)));
}

TEST_F(V_loadCheckTest, RuleOneShowsOncePerVersionAndOtherRulesAlways) {
    // The first check sees another version and shows. It also stores the current one, which is
    // what keeps the second check silent; rule 2 then shows twice in spite of that.
    defaults().setString(V_loadCheck::kShowVersionKey, "0.1");
    EXPECT_TRUE(shows(reply(1, 1, 1)));
    EXPECT_FALSE(shows(reply(1, 1, 1)));
    EXPECT_TRUE(shows(reply(1, 1, 2)));
    EXPECT_TRUE(shows(reply(1, 1, 2)));
}

TEST_F(V_loadCheckTest, EachTypeHasItsButtonsLayoutAndActions) {
    struct Case {
        int type;
        int messages;
        // What the panel reports as show_type(), not the repetition rule of the reply, which is 0
        // in this test.
        int32_t showType;
        const char* background;
        Rect ok;
        std::optional<Rect> cancel;
        Rect messageRect;
        bool web;
    };
    // One text message takes the small background with a message area 98 high and buttons at 196.
    // Three messages take the large one, with 190 and 242. The web type uses the large layout even
    // for one message. A single button stands at x 77; with two, cancel is at 20 and ok at 133,
    // which leaves 133 - (20 + 97) = 16 points between them.
    const Case cases[] = {
        {1, 1, 1, "loadcheck_bg_1", Rect(77, 196, 97, 45), std::nullopt, Rect(20, 90, 210, 98), false},
        {1, 3, 3, "loadcheck_bg_2", Rect(77, 242, 97, 45), std::nullopt, Rect(20, 40, 210, 190), false},
        {2, 1, 1, "loadcheck_bg_1", Rect(77, 196, 97, 45), std::nullopt, Rect(20, 90, 210, 98), false},
        {3, 1, 2, "loadcheck_bg_1", Rect(133, 196, 97, 45), Rect(20, 196, 97, 45), Rect(20, 90, 210, 98), false},
        {3, 3, 4, "loadcheck_bg_2", Rect(133, 242, 97, 45), Rect(20, 242, 97, 45), Rect(20, 40, 210, 190), false},
        {4, 1, 1, "loadcheck_bg_1", Rect(77, 196, 97, 45), std::nullopt, Rect(20, 90, 210, 98), false},
        {4, 3, 3, "loadcheck_bg_2", Rect(77, 242, 97, 45), std::nullopt, Rect(20, 40, 210, 190), false},
        {5, 1, 3, "loadcheck_bg_2", Rect(77, 242, 97, 45), std::nullopt, Rect(20, 40, 210, 190), true},
        {5, 3, 3, "loadcheck_bg_2", Rect(77, 242, 97, 45), std::nullopt, Rect(20, 40, 210, 190), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.messages) + " messages");
        answer(kCheckPath, reply(c.type, c.messages));
        auto panel = check();
        // The later checks read the panel's parts, which are only worth asking for once it is
        // shown.
        ASSERT_FALSE(panel->isEnded());
        EXPECT_EQ(panel->superview(), root->view());
        EXPECT_TRUE(panel->pV_indicator()->isHidden());
        EXPECT_EQ(panel->show_type(), c.showType);
        EXPECT_EQ(panel->pV_content_bg()->image()->name(), c.background);
        ASSERT_NE(panel->pBtn_ok(), nullptr);
        EXPECT_EQ(panel->pBtn_ok()->frame(), c.ok);
        EXPECT_EQ(panel->pBtn_ok()->currentTitle(), "Update");
        EXPECT_EQ(panel->pBtn_cancel() != nullptr, c.cancel.has_value());
        if (c.cancel) {
            EXPECT_EQ(panel->pBtn_cancel()->frame(), *c.cancel);
            EXPECT_EQ(panel->pBtn_cancel()->currentTitle(), "Later");
        }
        if (c.web) {
            ASSERT_NE(panel->pVweb(), nullptr);
            EXPECT_EQ(panel->pVweb()->frame(), c.messageRect);
        } else {
            ASSERT_NE(panel->pVscroll(), nullptr);
            EXPECT_EQ(panel->pVscroll()->frame(), c.messageRect);
            // Three messages give 2 x 3 = 6 labels.
            EXPECT_EQ(panel->pVscroll()->subviews().size(), size_t(2 * c.messages)) << "a title and a text each";
        }
        panel->pBtn_closeClick();
    }
}

TEST_F(V_loadCheckTest, TheButtonsCloseUpdateOrEndTheApplication) {
    struct Case {
        const char* name;
        int type;
        bool pressCancel;
        bool opensLink;
        bool endsApplication;
        // Only the last case sets a link of its own; the others use this one.
        std::string link = "https://example.net/update";
    };
    const Case cases[] = {
        {"type 1: close", 1, false, false, false}, {"type 2: end", 2, false, false, true},
        {"type 3: update", 3, false, true, false}, {"type 3: close", 3, true, false, false},
        {"type 4: update", 4, false, true, false}, {"type 5: close", 5, false, false, false},
        {"type 4: a link nothing opens only closes", 4, false, false, false, "nosuch://update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->ends.clear();
        // The application's lists grow over the rounds, so each round compares with a copy taken
        // before the press plus what this button should add. For a button that opens nothing the
        // list has to stay exactly the same.
        const auto openedBefore = application().openedURLs();
        const auto endsBefore = application().endRequests();
        answer(kCheckPath, reply(c.type, 1, 0, c.link));
        auto panel = check();
        ASSERT_FALSE(panel->isEnded());
        auto button = c.pressCancel ? panel->pBtn_cancel() : panel->pBtn_ok();
        ASSERT_NE(button, nullptr);
        // The run loop is not turned after this, so the link, the end and the removal are expected
        // to happen within the press itself.
        button->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
        auto opened = openedBefore;
        if (c.opensLink) opened.push_back("https://example.net/update");
        EXPECT_EQ(application().openedURLs(), opened);
        auto ends = endsBefore;
        if (c.endsApplication) ends.push_back(0);
        EXPECT_EQ(application().endRequests(), ends);
        // Type 2 asks the application to end with code 0 and leaves the check open. The test's
        // application goes on running, so the panel is closed by hand before the next round.
        if (c.endsApplication) {
            EXPECT_TRUE(recorder->ends.empty()) << "the application ends instead";
            panel->pBtn_closeClick();
        } else {
            EXPECT_EQ(recorder->ends, std::vector<std::string>{"launch"});
            EXPECT_EQ(panel->superview(), nullptr);
        }
    }
}

TEST_F(V_loadCheckTest, TheWebMessageLoadsOnlyAWebAddress) {
    service.route("/notice.html", [](const FakeHttpService::Request&) {
        return FakeHttpService::htmlResponse("<p>Notice</p>");
    });
    // Only the first address is loaded. The other two still show the panel with its web view, but
    // the view is given no request at all.
    const std::pair<std::string, bool> cases[] = {{url("/notice.html"), true},
                                                  {"file:///etc/passwd", false},
                                                  {"ftp://example.net/a", false}};
    for (const auto& [address, loads] : cases) {
        SCOPED_TRACE(address);
        answer(kCheckPath, reply(5, 1, 0, address));
        auto panel = check();
        ASSERT_NE(panel->pVweb(), nullptr);
        EXPECT_EQ(panel->pVweb()->request().has_value(), loads);
        if (loads) {
            EXPECT_EQ(panel->pVweb()->request()->url, address);
        }
        panel->pBtn_closeClick();
    }
}

TEST_F(V_loadCheckTest, TextMessagesAreMeasuredInto195PointLabels) {
    // Here the flag is a number and the type a text, the reverse of what reply() sends, and both
    // have to be read all the same. The second message has a null title and no content; it is kept
    // with empty texts instead of being dropped.
    answer(kCheckPath, R"({"flag_show_msg":1,"flag_msg_type":"1","msg":[)"
                  R"({"msg_title":"Hello","msg_content":["a","b"]},{"msg_title":null}]})");
    auto panel = check();
    ASSERT_FALSE(panel->isEnded());
    ASSERT_EQ(panel->msg().size(), 2u);
    // The lines of the list are joined with a line break between them.
    EXPECT_EQ(panel->msg()[0]->msg_content, "a\nb");
    EXPECT_EQ(panel->msg()[1]->msg_content, "") << "no content is an empty text";
    std::vector<Rect> frames;
    std::vector<std::string> texts;
    for (const auto& view : panel->pVscroll()->subviews()) {
        auto label = std::dynamic_pointer_cast<platform::UILabel>(view);
        ASSERT_NE(label, nullptr);
        frames.push_back(label->frame());
        texts.push_back(label->text());
    }
    // Lines are 1.2 x the font size high: 21.6 for the 18-point title, 18
    // for each line of the 15-point text.
    EXPECT_EQ(texts, (std::vector<std::string>{"Hello", "a\nb", "", ""}));
    // The frames are read by index below, so a wrong number of labels has to stop the test here.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_DOUBLE_EQ(frames[0].y(), 10);
    EXPECT_DOUBLE_EQ(frames[0].height(), 21.6);
    // Worked through from the top: the title runs from 10 to 31.6 and the text follows 5 lower at
    // 36.6. Its two lines take 2 x 18 = 36, down to 72.6, and the next title starts 20 below that
    // at 92.6.
    EXPECT_DOUBLE_EQ(frames[1].y(), 36.6);
    EXPECT_DOUBLE_EQ(frames[1].height(), 36);
    EXPECT_DOUBLE_EQ(frames[2].y(), 92.6);
    EXPECT_DOUBLE_EQ(frames[0].width(), 195);
    EXPECT_DOUBLE_EQ(panel->pVscroll()->contentSize().width, 195);
    panel->pBtn_closeClick();
}

TEST_F(V_loadCheckTest, AReplyThatNeverComesEndsTheCheckOnceAtTheTimeOut) {
    answer(kCheckPath, reply(1, 1));
    FakeHttpService::Cue stall;
    stall.stall = true;
    service.cueNext(kCheckPath, stall);
    // Read before the check starts, so that the time spent waiting for the stall can be taken off
    // again below.
    const double started = RunLoop::main().now();
    auto panel = V_loadCheck::checkWithDelegateParamTimeout(recorder, "launch", 10);
    // The limit of 9 stays under the time-out of 10, so the wait cannot run past the moment being
    // tested.
    ASSERT_TRUE(waitFor([&] { return service.stalledCount() == 1; }, 9));
    EXPECT_EQ(panel->superview(), root->view());
    EXPECT_FALSE(panel->pV_indicator()->isHidden());
    EXPECT_TRUE(panel->pV_content()->isHidden());
    // Moves to 9.9 seconds after the start however long the stall took: if 0.5 have gone by, it
    // advances 9.4. The further 0.2 then crosses the time-out at 10.
    RunLoop::main().advanceBy(started + 9.9 - RunLoop::main().now());
    EXPECT_TRUE(recorder->ends.empty());
    RunLoop::main().advanceBy(0.2);
    EXPECT_EQ(recorder->ends, std::vector<std::string>{"launch"});
    EXPECT_EQ(panel->superview(), nullptr);
    service.releaseStalls();
    // The late reply has to be through before the count is checked, otherwise a second end could
    // come after the test has looked.
    waitFor([] { return platform::HttpCall::liveCount() == 0; }, 9);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->ends.size(), 1u) << "the late reply ends nothing again";
    EXPECT_EQ(panel->superview(), nullptr);
}

TEST_F(V_loadCheckTest, ANewCheckDiscardsTheEarlierPanel) {
    answer(kCheckPath, reply(1, 1));
    auto first = check();
    ASSERT_FALSE(first->isEnded());
    // Started while the first panel is still open. The new check takes the earlier panel out of
    // the view, so only the second is attached and current.
    auto second = check();
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), root->view());
    EXPECT_EQ(V_loadCheck::currentPanel(), second);
}

}  // namespace
