/*
 * Covers how the Google Drive wrapper gains, stores and loses its authorisation. The fixture
 * starts signed in; the tests sign out, set an authorisation directly or trade a code for one at
 * the fake service, then compare isAuthorized with what the keychain holds. A listing at the end
 * proves that a token obtained by code really works for requests.
 */
#include "GoogleDriveTestSupport.h"

#include "platform/services/Keychain.h"

using quilltest::GoogleDriveFixture;

namespace {

class GoogleDriveSignIn : public GoogleDriveFixture {
protected:
    // Asks the platform keychain directly instead of the wrapper, so a token left behind after
    // sign-out would be noticed.
    static bool keychainHolds(const std::string& account) {
        platform::KeychainItem item;
        return platform::Keychain::copyMatching({std::string("GoogleDriveToken"), account}, &item) ==
               platform::errSecSuccess;
    }
    // Turns the callback into a plain result by running the loop until it has been called. The
    // optional tells "not yet answered" from "refused"; if no answer comes, the expectation fails
    // and false is returned.
    bool authorizeWith(const std::string& code, const std::string& verifier) {
        std::optional<bool> outcome;
        wrapper->authorizeWithCode(code, verifier, "quillmere-test:/oauthredirect", [&](bool ok) { outcome = ok; });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(false);
    }
};

// The authorisation lives in the keychain under "GoogleDriveToken": it signs
// in at once and for later starts, and signing out removes it.
TEST_F(GoogleDriveSignIn, TheAuthorisationIsKeptUnderItsKeychainNameUntilSignOut) {
    EXPECT_TRUE(wrapper->isAuthorized());
    EXPECT_TRUE(keychainHolds("access_token"));
    EXPECT_TRUE(keychainHolds("refresh_token"));
    EXPECT_TRUE(wrapper->logout());
    EXPECT_FALSE(wrapper->isAuthorized());
    EXPECT_FALSE(keychainHolds("access_token"));
    EXPECT_FALSE(keychainHolds("refresh_token"));

    // A failed or cancelled sign-in hands over nothing: still signed out.
    wrapper->setAuthorization(std::nullopt);
    EXPECT_FALSE(wrapper->isAuthorized());
    // An access token alone is enough to be signed in; the missing refresh token must not leave an
    // entry in the keychain.
    wrapper->setAuthorization(CGoogleDriveClient::Authorization{"only-access", std::nullopt});
    EXPECT_TRUE(wrapper->isAuthorized());
    EXPECT_FALSE(keychainHolds("refresh_token"));
}

TEST_F(GoogleDriveSignIn, AnAuthorisationCodeSignsInOnlyWhenTheServiceAcceptsIt) {
    wrapper->logout();
    fake.setAuthorizationCode("good-code");
    EXPECT_FALSE(authorizeWith("bad-code", "verifier"));
    // The right code with an empty verifier is refused, and so is an empty code. Neither attempt
    // spoils the good code, which is accepted further down.
    EXPECT_FALSE(authorizeWith("good-code", ""));
    EXPECT_FALSE(authorizeWith("", "verifier"));
    EXPECT_FALSE(wrapper->isAuthorized());
    EXPECT_TRUE(authorizeWith("good-code", "verifier"));
    EXPECT_TRUE(wrapper->isAuthorized());

    // The token it got is the one the service now accepts.
    ASSERT_TRUE(wrapper->startGetListWithControllerTaskItem(browser, browseTask("root")));
    ASSERT_TRUE(runUntil([&] { return !browser->listings.empty(); }));
    EXPECT_EQ(browser->listings[0].task->errorCode(), 0u);
    auto sent = fake.http().requestsTo("/token");
    ASSERT_FALSE(sent.empty());
    // The last token request is the successful exchange, and it must name the app it was made for.
    EXPECT_NE(sent.back().body.find("client_id=test-app"), std::string::npos);
}

}  // namespace
