/*
 * Passes replies to Utils::parseOptions and checks the texts it leaves in the user defaults and
 * what Utils::shouldShow then answers from them. "0" under SS hides in every version, while "1"
 * hides only in the version that SS-Ver names.
 */
#include <gtest/gtest.h>

#include "TestContainer.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/UserDefaults.h"

using platform::PlistValue;

namespace {

class RemoteOptionsTest : public quilltest::TestContainer {};

TEST_F(RemoteOptionsTest, StoredSwitchesDecideShouldShow) {
    const std::string running = platform::Bundle::mainBundle().shortVersionString();
    struct Case {
        const char* name;
        std::optional<PlistValue::Dictionary> options;
        std::optional<std::string> ss, ssVer;
        bool show;
    };
    // The number 0 is stored as the text "0". A boolean or an array has no text, so its key is
    // removed, just as when no options came at all.
    const Case cases[] = {
        {"no options", std::nullopt, std::nullopt, std::nullopt, true},
        {"off for every version", PlistValue::Dictionary{{"SS", "0"}, {"SS-Ver", "9.9"}}, "0", "9.9", false},
        {"off for this version", PlistValue::Dictionary{{"SS", "1"}, {"SS-Ver", running}}, "1", running, false},
        {"off for another version", PlistValue::Dictionary{{"SS", "1"}, {"SS-Ver", "0.0.1"}}, "1", "0.0.1", true},
        {"number zero", PlistValue::Dictionary{{"SS", int64_t(0)}}, "0", std::nullopt, false},
        {"kind without text", PlistValue::Dictionary{{"SS", true}, {"SS-Ver", PlistValue::Array{}}}, std::nullopt,
         std::nullopt, true},
    };
    auto& defaults = platform::UserDefaults::standard();
    for (const auto& c : cases) {
        // Earlier values that every reply replaces or removes.
        defaults.setString("SS", "0");
        defaults.setString("SS-Ver", running);
        Utils::parseOptions(c.options);
        EXPECT_EQ(defaults.stringForKey("SS"), c.ss) << c.name;
        EXPECT_EQ(defaults.stringForKey("SS-Ver"), c.ssVer) << c.name;
        EXPECT_EQ(Utils::shouldShow(), c.show) << c.name;
    }
}

}  // namespace
