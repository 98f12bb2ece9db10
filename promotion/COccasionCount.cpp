/*
 * Holds the counting arithmetic and the due rule that the prompts share, with counts stored as
 * decimal text.
 */
#include "promotion/COccasionCount.h"

#include "core/CSecureValueStore.h"
#include "platform/services/TextUtils.h"

bool COccasionCount::isDue(int64_t count, int64_t first, int64_t next) {
    // In 128 bits, C - F and its remainder cannot overflow, whatever the texts held.
    const __int128 distance = static_cast<__int128>(count) - first;
    if (distance == 0) return true;
    // Zero must be ruled out before the division below. With first 15 and next 4, count 19 is due
    // (4 % 4 = 0) and 20 is not (5 % 4 = 1).
    if (distance < 0 || next == 0) return false;
    return distance % static_cast<__int128>(next) == 0;
}

int64_t COccasionCount::following(int64_t count) { return count >= kLastCount ? 0 : count + 1; }

int64_t COccasionCount::storedInteger(const std::optional<std::string>& text, int64_t absent) {
    return text ? platform::TextUtils::integerValue(*text) : absent;
}

void COccasionCount::addOne(const std::string& key) {
    // An absent count reads as 0, so the first call stores 1.
    const int64_t count = storedInteger(CSecureValueStore::getSecureValueForKey(key), 0);
    CSecureValueStore::storeSecureValueForKey(std::to_string(following(count)), key);
}
