/*
 * Replays runs of occasions against the policy that decides when a full-screen ad is asked for,
 * and notes the stored count at each yes. The count and both thresholds live in the secure store,
 * so each table row seeds them there and reads them back afterwards. The rows cover the defaults,
 * an interval of 0 or -1, and arithmetic at the ends of the 64-bit range.
 */
#include "promotion/CAskForFulliAD.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CSecureValueStore.h"
#include "platform/ui/AdNetwork.h"
#include "platform/ui/UITestSupport.h"

namespace {

class CAskForFulliADTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
    }
    // No value deletes the key, so a row can start from an absent entry and nothing is left over
    // from the row before.
    static void store(const char* key, const std::optional<std::string>& value) {
        if (value) CSecureValueStore::storeSecureValueForKey(*value, key);
        else CSecureValueStore::deleteSecureKey(key);
    }
    static std::optional<std::string> stored(const char* key) { return CSecureValueStore::getSecureValueForKey(key); }
};

TEST_F(CAskForFulliADTest, AskedForAtTheFirstCountAndEveryIntervalAfter) {
    struct Case {
        const char* name;
        std::optional<std::string> count, first, next;
        int occasions;
        std::vector<std::string> askedAt;  // the stored count at each asked occasion
        std::optional<std::string> firstAfter, nextAfter;
    };
    // With nothing stored the count runs from 1 to 28: asked at 15, then at 19, 23 and 27, while
    // 31 lies beyond the run. A stored 8 becomes 9 and then 10, so only the second occasion asks.
    const Case cases[] = {
        {"fresh store: 15, 19, 23, 27; the defaults are written", std::nullopt, std::nullopt, std::nullopt, 28,
         {"15", "19", "23", "27"}, "15", "4"},
        {"first 3, next 0: only at 3", std::nullopt, "3", "0", 12, {"3"}, "3", "0"},
        {"first 1, next -1: every occasion", std::nullopt, "1", "-1", 4, {"1", "2", "3", "4"}, "1", "-1"},
        {"first 10 stored: 9 nothing, 10 asked", "8", "10", "100", 2, {"10"}, "10", "100"},
        {"the count wraps to 0 after its last value", "9223372036854775806", "0", "0", 1, {"0"}, "0", "0"},
        // C - F is 2^63 + C, whose remainder by 7 is C + 1 (mod 7).
        {"first at the lowest 64-bit value: no overflow", "5", "-9223372036854775808", "7", 3, {"6"},
         "-9223372036854775808", "7"},
        {"first at the lowest 64-bit value and an interval of -1", "5", "-9223372036854775808", "-1", 2, {"6", "7"},
         "-9223372036854775808", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(CAskForFulliAD::kCountKey, c.count);
        store(CAskForFulliAD::kFirstKey, c.first);
        store(CAskForFulliAD::kNextKey, c.next);
        CAskForFulliAD policy;
        std::vector<std::string> askedAt;
        for (int i = 0; i < c.occasions; ++i) {
            // The count is stored before the answer is returned, so it is the number of this
            // occasion. A missing count shows as "?" and fails the comparison.
            if (policy.askForFulliAD(nullptr)) askedAt.push_back(stored(CAskForFulliAD::kCountKey).value_or("?"));
        }
        EXPECT_EQ(askedAt, c.askedAt);
        EXPECT_EQ(stored(CAskForFulliAD::kFirstKey), c.firstAfter);
        EXPECT_EQ(stored(CAskForFulliAD::kNextKey), c.nextAfter);
    }
}

}  // namespace
