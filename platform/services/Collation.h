#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Locale-aware comparison of UTF-8 texts (ICU collation). Answers -1, 0 or 1.
// Safe to call from any thread.
class Collation {
public:
    // Ignores case and diacritics ("Résumé" equals "resume").
    static int compareInsensitive(std::string_view a, std::string_view b);
    // True when `needle` occurs in `haystack`, ignoring case and diacritics.
    // An empty needle is never found.
    static bool containsInsensitive(std::string_view haystack, std::string_view needle);

    // The user's locale order for sorting names: case-insensitive but accents
    // count ("Ábc" < "abd" < "ABE").
    static int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
    // One key per text such that comparing two keys byte by byte orders them
    // as localizedCaseInsensitiveCompare orders their texts. A long list is
    // sorted by these keys at a fraction of the cost of comparing its texts
    // pair by pair. On a worker that is cancelled it ends the worker
    // (WorkerThread::exitCurrent) part way.
    static std::vector<std::string> localizedCaseInsensitiveSortKeys(const std::vector<std::string_view>& texts);
    // The user's locale order with case and accents counting.
    static int localizedCompare(std::string_view a, std::string_view b);

    // The user's locale (ICU id such as "en_US"); defaults to the process's
    // locale. Tests and the settings may change it.
    static void setUserLocale(const std::string& localeID);
    static std::string userLocale();
};

}  // namespace platform
