/*
 * Runs one ICU search under a deadline and sorts the outcome into four results. The pattern is
 * compiled on each call, and the deadline reaches ICU through a callback that can stop the search.
 */
#include "platform/services/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace platform {
namespace {

// The callback's context: it reads end and sets reached, which find() looks at after the search.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    bool reached = false;
};

// ICU calls this every few thousand steps of a long search; answering false
// stops the search with U_REGEX_STOPPED_BY_CALLER.
UBool U_CALLCONV keepSearching(const void* context, int32_t /*steps*/) {
    auto* deadline = static_cast<Deadline*>(const_cast<void*>(context));
    if (std::chrono::steady_clock::now() < deadline->end) return true;
    deadline->reached = true;
    return false;
}

}  // namespace

RegularExpression::Result RegularExpression::find(const std::string& pattern, const std::string& text,
                                                  std::chrono::milliseconds timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return Result::BadPattern;

    // The matcher refers to this string and to the compiled pattern without copying them, so both
    // must outlive it.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return Result::BadPattern;

    // The limit starts here, so compiling the pattern is not counted in it.
    Deadline deadline{std::chrono::steady_clock::now() + timeLimit};
    matcher->setMatchCallback(keepSearching, &deadline, status);
    if (U_FAILURE(status)) return Result::BadPattern;

    const bool found = matcher->find(status);
    if (deadline.reached || status == U_REGEX_STOPPED_BY_CALLER || status == U_REGEX_TIME_OUT) {
        return Result::TimedOut;
    }
    // Other failures during the search, such as ICU's backtracking stack overflowing, count as no
    // match.
    if (U_FAILURE(status)) return Result::NoMatch;
    return found ? Result::Match : Result::NoMatch;
}

}  // namespace platform
