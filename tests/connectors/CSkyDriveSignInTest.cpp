/*
 * Drives the OneDrive sign-in through the wrapper's static calls. A request either answers with
 * the shared client or hands out a page address, and a redirect passed to handleOpenURL then ends
 * it. The fixture collects opened addresses and answered clients, and the state read from the
 * opened address ties a redirect to its request. Tokens left in the shared client decide which way
 * a request goes, so the page tests clear them first.
 */
#include "OneDriveTestSupport.h"

#include "platform/services/FileManager.h"

using quilltest::OneDriveFixture;

namespace {

// Compares the key only right after '?' or '&', so "state" cannot match the tail of a longer name.
// A missing name gives an empty string. For the last parameter find returns npos, and substr cuts
// the oversized length to what is left.
std::string skyDriveSignInQueryValue(const std::string& url, const std::string& name) {
    const std::string key = name + "=";
    size_t at = url.find('?');
    while (at != std::string::npos) {
        if (url.compare(at + 1, key.size(), key) == 0) {
            const size_t start = at + 1 + key.size();
            return quilltest::FakeHttpService::percentDecode(url.substr(start, url.find('&', start) - start));
        }
        at = url.find('&', at + 1);
    }
    return {};
}

class SkyDriveSignIn : public OneDriveFixture {
protected:
    void SetUp() override {
        OneDriveFixture::SetUp();
        // Must follow the base SetUp, which leaves a client set; the last check of the page test
        // relies on there being none.
        CSkyDriveWrapper::setOdClient(nullptr);
    }
    // Asks for a signed-in client; the answer is kept on the main thread.
    void request() {
        // The address callback records directly, so a test can look at opened right after
        // request() without running the loop.
        CSkyDriveWrapper::requestSignedInClient(
            [this](const std::string& url) { opened.push_back(url); },
            [this](COneDriveClient* client) {
                // Answers arrive through the main loop, so a test has to run it before answers can
                // grow.
                platform::RunLoop::main().post([this, client] { answers.push_back(client); });
            });
    }
    std::string redirect(const std::string& state) const {
        return COneDriveClient::shared().settings().redirectURI + "?code=" +
               quilltest::FakeOneDriveService::kAuthorizationCode + "&state=" + state;
    }

    std::vector<std::string> opened;
    std::vector<COneDriveClient*> answers;
};

TEST_F(SkyDriveSignIn, AnAccountSignedInBeforeGetsItsClientWithoutThePage) {
    request();
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], &COneDriveClient::shared());
    EXPECT_TRUE(opened.empty());
}

TEST_F(SkyDriveSignIn, TheSignInPageLeadsBackToASignedInClient) {
    COneDriveClient::shared().auth().clearTokens();
    request();
    ASSERT_EQ(opened.size(), 1u);
    const std::string& url = opened[0];
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(url.rfind(COneDriveClient::shared().settings().authorizeURL + "?", 0), 0u) << url;
    EXPECT_EQ(skyDriveSignInQueryValue(url, "client_id"), "0123456789ABCDEF");
    EXPECT_EQ(skyDriveSignInQueryValue(url, "scope"), "onedrive.readwrite");
    EXPECT_EQ(skyDriveSignInQueryValue(url, "response_type"), "code");
    EXPECT_EQ(skyDriveSignInQueryValue(url, "redirect_uri"), COneDriveClient::shared().settings().redirectURI);
    EXPECT_EQ(skyDriveSignInQueryValue(url, "code_challenge_method"), "S256");
    const std::string state = skyDriveSignInQueryValue(url, "state");
    ASSERT_FALSE(state.empty());

    // A foreign scheme is turned down even with the right state, and the sign-in stays pending:
    // the next redirect still completes it.
    EXPECT_FALSE(CSkyDriveWrapper::handleOpenURL("otherapp://auth?code=x&state=" + state));
    ASSERT_TRUE(CSkyDriveWrapper::handleOpenURL(redirect(state)));
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], &COneDriveClient::shared());
    EXPECT_FALSE(fake.lastCodeVerifier().empty());
    EXPECT_TRUE(COneDriveClient::shared().hasTokens());
    EXPECT_EQ(COneDriveClient::shared().auth().accessToken(), fake.accessToken());
    // The flow, not the request, makes the client the application's.
    EXPECT_FALSE(wrapper->isLoggedIn());
}

TEST_F(SkyDriveSignIn, ARedirectThatIsNotThePendingSignInSignsNobodyIn) {
    COneDriveClient::shared().auth().clearTokens();
    request();
    ASSERT_EQ(opened.size(), 1u);
    // The return value says only that the address belongs to this sign-in road. The wrong state
    // shows in the null answer instead.
    ASSERT_TRUE(CSkyDriveWrapper::handleOpenURL(redirect("not-the-state")));
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], nullptr);
    EXPECT_FALSE(COneDriveClient::shared().hasTokens());
    // The state is compared before the code is exchanged, so no token request goes out.
    EXPECT_TRUE(fake.http().requestsTo("/token").empty());
    // The sign-in is over: its own state now finds nothing pending either.
    ASSERT_TRUE(CSkyDriveWrapper::handleOpenURL(redirect(skyDriveSignInQueryValue(opened[0], "state"))));
    // Gives a second answer the chance to arrive before the count is checked.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(COneDriveClient::shared().hasTokens());
}

}  // namespace
