/*
 * Runs the client side of an authorization code sign-in with PKCE. begin makes a fresh verifier
 * and state, keeps them, and returns the fields for the sign-in request; finishWithRedirect later
 * matches the redirect against them and trades the code for tokens through the session. The pair
 * is shared under a mutex and serves one attempt: another begin replaces it, and a redirect of
 * ours or reset clears it.
 */
#include "connectors/Http/CAuthorizationCodeFlow.h"

#include "connectors/Http/CCloudAuthSession.h"
#include "platform/services/HttpCall.h"
#include "platform/services/RunLoop.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>

namespace {

// Base64 with the URL alphabet and no padding. A last group of one byte gives two characters and
// one of two bytes gives three, so 32 bytes become 43 characters.
std::string base64Url(const unsigned char* bytes, size_t length) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < length; i += 3) {
        uint32_t chunk = uint32_t(bytes[i]) << 16;
        if (i + 1 < length) chunk |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length) chunk |= bytes[i + 2];
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        if (i + 1 < length) out += alphabet[(chunk >> 6) & 63];
        if (i + 2 < length) out += alphabet[chunk & 63];
    }
    return out;
}

std::optional<std::string> randomText(size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data()), static_cast<int>(bytes)) != 1) return std::nullopt;
    return base64Url(reinterpret_cast<const unsigned char*>(buffer.data()), bytes);
}

}  // namespace

std::optional<CAuthorizationCodeFlow::Fields> CAuthorizationCodeFlow::begin() {
    auto verifier = randomText(32);
    auto state = randomText(16);
    if (!verifier || !state) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The hash covers the verifier's text, not the random bytes behind it, because that text is
    // what the token request sends.
    if (EVP_Digest(verifier->data(), verifier->size(), digest, &digestLength, EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(mutex_);
        verifier_ = verifier;
        state_ = state;
    }
    return Fields{{"code_challenge", base64Url(digest, digestLength)},
                  {"code_challenge_method", "S256"},
                  {"state", *state}};
}

CAuthorizationCodeFlow::Redirect CAuthorizationCodeFlow::takeRedirect(const std::string& url,
                                                                      const std::string& redirectURI) {
    Redirect result;
    auto fields = CCloudAuthSession::redirectParameters(url, redirectURI);
    // A URL that is not our redirect leaves here, before the stored pair is touched, so a pending
    // sign-in survives it.
    if (!fields) return result;
    result.ours = true;
    const std::string code = (*fields)["code"];
    const std::string state = (*fields)["state"];
    std::lock_guard lock(mutex_);
    // Only the redirect with the state the sign-in was sent with.
    if (state_ && !state.empty() && state == *state_ && !code.empty()) {
        result.code = code;
        result.verifier = verifier_;
    }
    // Cleared whether or not the state matched, so a repeated redirect finds nothing to compare
    // with and yields no code.
    verifier_.reset();
    state_.reset();
    return result;
}

void CAuthorizationCodeFlow::reset() {
    std::lock_guard lock(mutex_);
    verifier_.reset();
    state_.reset();
}

// Returns whether the URL was our redirect, not whether sign-in worked; that goes to done, which
// must be callable.
bool CAuthorizationCodeFlow::finishWithRedirect(const std::string& url, const std::string& redirectURI,
                                                CCloudAuthSession& session, const std::string& callName,
                                                std::function<void(bool signedIn)> done) {
    auto redirected = takeRedirect(url, redirectURI);
    if (!redirected.ours) return false;
    if (!redirected.code || !redirected.verifier) {
        // Posted rather than called directly, so done does not run before this method has
        // returned.
        platform::RunLoop::main().post([done = std::move(done)] { done(false); });
        return true;
    }
    platform::HttpCall::start(
        callName,
        [&session, code = *redirected.code, verifier = *redirected.verifier, redirectURI](platform::HttpCall& call) {
            return session.requestTokens(call, {{"grant_type", "authorization_code"},
                                                {"code", code},
                                                {"code_verifier", verifier},
                                                {"redirect_uri", redirectURI}});
        },
        {}, [done = std::move(done)](const platform::HttpResponse& response) { done(response.ok()); });
    return true;
}
