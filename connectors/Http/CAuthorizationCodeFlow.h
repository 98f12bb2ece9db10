#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The application's side of one service's sign-in by authorisation code with
// PKCE: a fresh verifier and state for each sign-in, kept until its redirect
// comes back, and the reading of that redirect. Thread-safe.
class CCloudAuthSession;

class CAuthorizationCodeFlow {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Starts a sign-in (forgetting any pending one): the query fields
    // "code_challenge", "code_challenge_method" and "state" to add to the
    // authorisation address; nothing when no random bytes could be had.
    std::optional<Fields> begin();

    struct Redirect {
        // The URL is the redirect address (alone or with a query).
        bool ours = false;
        // The code and the verifier to trade it with; both present only for
        // the redirect of the pending sign-in, with its state.
        std::optional<std::string> code;
        std::optional<std::string> verifier;
    };
    // Reads an incoming URL. A redirect of ours ends the pending sign-in,
    // whatever it holds: one redirect per sign-in.
    Redirect takeRedirect(const std::string& url, const std::string& redirectURI);
    // Forgets the pending sign-in.
    void reset();

    // Takes an incoming URL for `session`'s service: false when it is not the
    // redirect of this flow. Otherwise the code is traded for tokens in a
    // request named `callName` and `done` is told on the main thread whether
    // the user is signed in (false at once for a redirect without code or of
    // another sign-in).
    bool finishWithRedirect(const std::string& url, const std::string& redirectURI, CCloudAuthSession& session,
                            const std::string& callName, std::function<void(bool signedIn)> done);

private:
    std::mutex mutex_;
    std::optional<std::string> verifier_;
    std::optional<std::string> state_;
};
