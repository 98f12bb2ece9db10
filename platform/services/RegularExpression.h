#pragma once
#include <chrono>
#include <string>

namespace platform {

// ICU regular expressions as the editors use them: no options, and a match
// anywhere in the text counts (a pattern anchors itself when it must).
//
// Every search runs under a time limit, measured on the monotonic clock, so a
// pattern that backtracks badly on some text cannot freeze the main thread: a
// search that reaches the limit is stopped and counts as no match.
class RegularExpression {
public:
    enum class Result { Match, NoMatch, TimedOut, BadPattern };

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{200};

    // Whether the pattern finds a match in the UTF-8 text (text that is not
    // UTF-8 is searched with its bad bytes replaced).
    static Result find(const std::string& pattern, const std::string& text,
                       std::chrono::milliseconds timeLimit = kDefaultTimeLimit);
    // True only for Result::Match.
    static bool matches(const std::string& pattern, const std::string& text,
                        std::chrono::milliseconds timeLimit = kDefaultTimeLimit) {
        return find(pattern, text, timeLimit) == Result::Match;
    }
};

}  // namespace platform
