/*
 * Drives the Dropbox sign-in from the authorize address handed to the browser, through the
 * redirect, to the exchange of the code for a token at a fake service. Each test calls
 * loginFromController, reads the state out of the opened address and feeds a redirect built from
 * it back through handleOpenURL. Success is seen through the login notification, which raises
 * signedIn, and through a non-null restClient. The order matters: a redirect counts only while a
 * sign-in is pending, and a mismatched one uses that sign-in up.
 */
#include "DropboxTestSupport.h"

#include "platform/services/NotificationCenter.h"
#include "platform/ui/UIApplication.h"

#include <openssl/evp.h>

using quilltest::DropboxFixture;

namespace {

// Matches the name just after '?' or '&', so "state" is not found inside "xstate=1". The value
// comes back as written, without percent-decoding, and an absent name gives an empty string.
std::string queryValue(const std::string& url, const std::string& name) {
    const std::string key = name + "=";
    size_t at = url.find('?');
    while (at != std::string::npos) {
        if (url.compare(at + 1, key.size(), key) == 0) {
            const size_t start = at + 1 + key.size();
            // Without a further '&', find gives npos and the count becomes huge; substr cuts it at
            // the end of the string, so the last parameter works too.
            return url.substr(start, url.find('&', start) - start);
        }
        at = url.find('&', at + 1);
    }
    return {};
}

// Computes the PKCE challenge on its own, as unpadded base64url of the SHA-256 digest, so the test
// does not lean on the code it checks. Old bits may shift out of the top of the 32-bit buffer,
// since at most the low 12 are still unread.
std::string s256(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned int i = 0; i < length; ++i) {
        bits = (bits << 8) | digest[i];
        count += 8;
        while (count >= 6) {
            out += alphabet[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    // The 32 digest bytes are 256 bits: 42 full groups of 6 use 252, and the last 4 are shifted
    // left by 2 to make the 43rd character.
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
    return out;
}

class DropboxSignIn : public DropboxFixture {
protected:
    void SetUp() override {
        DropboxFixture::SetUp();
        CDropboxClient::shared().unlinkAll();
        // The application keeps its list of opened addresses across tests, so the mark lets
        // opened() skip those of earlier ones.
        openedBefore = platform::UIApplication::sharedApplication().openedURLs().size();
        platform::NotificationCenter::defaultCenter().addObserver(
            observer, CDropboxWrapper::kNotificationLoginDropbox, [this](const auto&) { ++signedIn; });
    }
    void TearDown() override {
        // The handler captures this, so it has to go before the test object does.
        platform::NotificationCenter::defaultCenter().removeObserver(observer.get());
        DropboxFixture::TearDown();
    }
    std::string redirect(const std::string& state, const std::string& code = "code-1") const {
        return CDropboxClient::shared().settings().redirectURI + "?code=" + code + "&state=" + state;
    }

    // Its address identifies the registration; the number it holds is not used.
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    // The addresses handed to a browser since the test began.
    std::vector<std::string> opened() const {
        const auto& all = platform::UIApplication::sharedApplication().openedURLs();
        // The clamp gives an empty range if the list is ever shorter than the mark.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(openedBefore, all.size())), all.end()};
    }
    size_t openedBefore = 0;
    int signedIn = 0;
};

TEST_F(DropboxSignIn, TheRedirectOfTheSignInStartedHereSignsIn) {
    ASSERT_EQ(wrapper->restClient(), nullptr);
    wrapper->loginFromController(nullptr);
    ASSERT_EQ(opened().size(), 1u);
    const std::string url = opened()[0];
    // Searching backwards from position 0 makes rfind a test for a prefix.
    EXPECT_EQ(url.rfind(fake.baseURL() + "/oauth2/authorize?", 0), 0u) << url;
    EXPECT_EQ(queryValue(url, "code_challenge_method"), "S256");
    EXPECT_EQ(queryValue(url, "client_id"), "test-app");
    const std::string state = queryValue(url, "state");
    ASSERT_FALSE(state.empty());

    ASSERT_TRUE(wrapper->handleOpenURL(redirect(state)));
    // handleOpenURL returns before the token exchange is over, so the outcome has to be awaited.
    ASSERT_TRUE(runUntil([&] { return signedIn == 1; }));
    EXPECT_NE(wrapper->restClient(), nullptr);
    auto exchange = fake.http().requestsTo("/oauth2/token");
    ASSERT_EQ(exchange.size(), 1u);
    // The form body has the shape of a query without its '?', which is added so that queryValue
    // can read it.
    const std::string verifier = queryValue("?" + exchange[0].body, "code_verifier");
    EXPECT_EQ(s256(verifier), queryValue(url, "code_challenge")) << "the verifier matches the challenge sent";
    EXPECT_EQ(CDropboxClient::shared().auth().accessToken(), fake.accessToken());

    wrapper->logOut();
    EXPECT_EQ(wrapper->restClient(), nullptr);
}

TEST_F(DropboxSignIn, ARedirectThatWasNotAskedForSignsNobodyIn) {
    // The result tells whether the address was a Dropbox redirect, not whether it signed anyone
    // in: a foreign scheme gives false, while the refused redirects below give true.
    EXPECT_FALSE(wrapper->handleOpenURL("otherapp://callback?code=code-1&state=x"));

    // No sign-in pending, then a state that does not match it, then the
    // right state a second time: each is refused without asking the service.
    EXPECT_TRUE(wrapper->handleOpenURL(redirect("forged")));
    wrapper->loginFromController(nullptr);
    const std::string state = queryValue(opened().at(0), "state");
    EXPECT_TRUE(wrapper->handleOpenURL(redirect(state + "x")));
    EXPECT_TRUE(wrapper->handleOpenURL(redirect(state)));
    // Letting calls and queued work finish gives a wrong sign-in the chance to show before its
    // absence is checked.
    runUntil([] { return platform::HttpCall::liveCount() == 0; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(signedIn, 0);
    EXPECT_EQ(wrapper->restClient(), nullptr);
    EXPECT_TRUE(fake.http().requestsTo("/oauth2/token").empty());

    // A code the service refuses signs nobody in either.
    wrapper->loginFromController(nullptr);
    // Index 1 is the second sign-in of this test; its state is the right one, so the refusal can
    // come from the code alone.
    EXPECT_TRUE(wrapper->handleOpenURL(redirect(queryValue(opened().at(1), "state"), "stolen")));
    runUntil([] { return platform::HttpCall::liveCount() == 0; });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(signedIn, 0);
    EXPECT_EQ(wrapper->restClient(), nullptr);
}

}  // namespace
