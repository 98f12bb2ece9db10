#include "platform/services/Collation.h"

#include "platform/services/WorkerThread.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Process-wide, as ICU's own default locale is: the collators are costly to
// make and the same for every owner, and a sort compares with them once per
// pair of names, too often to look them up in the owner each time.
struct Collators {
    std::mutex mutex;
    std::string locale;  // empty: the process's locale
    // Collators by "locale/strength"; used under the mutex only.
    std::map<std::string, std::unique_ptr<icu::Collator>> made;
};
Collators gCollation;

// The POSIX variant ("en_US_POSIX", what a process under LANG=C gets) orders
// every capital before every small letter at the first level, so no search
// or sort could ignore case in it: its language's own order is used instead.
std::string currentLocaleLocked() {
    std::string name = gCollation.locale.empty() ? icu::Locale::getDefault().getName() : gCollation.locale;
    const std::string posix = "_POSIX";
    if (name.size() >= posix.size() && name.compare(name.size() - posix.size(), posix.size(), posix) == 0) {
        name.erase(name.size() - posix.size());
    }
    return name;
}

icu::Collator* collatorLocked(const std::string& locale, icu::Collator::ECollationStrength strength) {
    std::string key = locale + "/" + std::to_string(static_cast<int>(strength));
    auto it = gCollation.made.find(key);
    if (it != gCollation.made.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status) || !coll) {
        status = U_ZERO_ERROR;
        coll.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !coll) return nullptr;
    }
    coll->setStrength(strength);
    return gCollation.made.emplace(key, std::move(coll)).first->second.get();
}

int sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

int compareWith(const std::string& locale, icu::Collator::ECollationStrength strength, std::string_view a,
                std::string_view b) {
    icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    std::lock_guard<std::mutex> lock(gCollation.mutex);
    icu::Collator* coll = collatorLocked(locale.empty() ? currentLocaleLocked() : locale, strength);
    if (!coll) return ua.compare(ub) < 0 ? -1 : (ua.compare(ub) > 0 ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = coll->compare(ua, ub, status);
    if (U_FAILURE(status)) return ua.compare(ub) < 0 ? -1 : (ua.compare(ub) > 0 ? 1 : 0);
    return sign(r);
}

}  // namespace

int Collation::compareInsensitive(std::string_view a, std::string_view b) {
    return compareWith("", icu::Collator::PRIMARY, a, b);
}

bool Collation::containsInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || haystack.empty()) return false;
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(haystack.data(), static_cast<int32_t>(haystack.size())));
    icu::UnicodeString pattern =
        icu::UnicodeString::fromUTF8(icu::StringPiece(needle.data(), static_cast<int32_t>(needle.size())));
    std::lock_guard<std::mutex> lock(gCollation.mutex);
    icu::Collator* coll = collatorLocked(currentLocaleLocked(), icu::Collator::PRIMARY);
    auto* rules = dynamic_cast<icu::RuleBasedCollator*>(coll);
    if (!rules) return text.indexOf(pattern) >= 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringSearch search(pattern, text, rules, nullptr, status);
    if (U_FAILURE(status)) return text.indexOf(pattern) >= 0;
    int32_t pos = search.first(status);
    return U_SUCCESS(status) && pos != USEARCH_DONE;
}

int Collation::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compareWith("", icu::Collator::SECONDARY, a, b);
}

int Collation::localizedCompare(std::string_view a, std::string_view b) {
    return compareWith("", icu::Collator::TERTIARY, a, b);
}

std::vector<std::string> Collation::localizedCaseInsensitiveSortKeys(const std::vector<std::string_view>& texts) {
    std::vector<std::string> keys;
    keys.reserve(texts.size());
    // The keys of a long list take seconds, on a worker: they are made with
    // a copy of the collator, so the lock is not held all that time.
    std::unique_ptr<icu::Collator> coll;
    {
        std::lock_guard<std::mutex> lock(gCollation.mutex);
        if (icu::Collator* shared = collatorLocked(currentLocaleLocked(), icu::Collator::SECONDARY)) {
            coll.reset(shared->clone());
        }
    }
    uint8_t buffer[512];
    size_t made = 0;
    for (const auto text : texts) {
        // A cancelled worker (the application ends) stops here.
        if ((++made & 4095) == 0 && WorkerThread::currentIsCancelled()) WorkerThread::exitCurrent();
        const icu::UnicodeString unicode =
            icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
        std::string key;
        if (coll) {
            const int32_t length = coll->getSortKey(unicode, buffer, static_cast<int32_t>(sizeof buffer));
            if (length > 0 && length <= static_cast<int32_t>(sizeof buffer)) {
                key.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
            } else if (length > 0) {
                key.resize(static_cast<size_t>(length));
                coll->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), length);
            }
            // The key ends in a zero byte, which only makes it one longer.
            if (!key.empty() && key.back() == '\0') key.pop_back();
        } else {
            // Without a collator the texts' UTF-16 units order them, as the
            // comparison falls back to; stored high byte first.
            for (int32_t i = 0; i < unicode.length(); ++i) {
                const char16_t unit = unicode.charAt(i);
                key.push_back(static_cast<char>(unit >> 8));
                key.push_back(static_cast<char>(unit & 0xFF));
            }
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

void Collation::setUserLocale(const std::string& localeID) {
    std::lock_guard<std::mutex> lock(gCollation.mutex);
    gCollation.locale = localeID;
}

std::string Collation::userLocale() {
    std::lock_guard<std::mutex> lock(gCollation.mutex);
    return currentLocaleLocked();
}

}  // namespace platform
