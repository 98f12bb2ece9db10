#include "connectors/Http/CCloudApiResult.h"
#include "platform/services/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// The one parse of service answers takes what nests up to its bound and
// refuses anything deeper whole, however it arrives.
TEST(CCloudApiResultTest, AnswersNestedDeeperThanTheBoundAreRefused) {
    const int bound = CCloudApiResult::kMaxNesting;
    EXPECT_FALSE(CCloudApiResult::parse(nested(bound)).is_discarded());
    EXPECT_TRUE(CCloudApiResult::parse(nested(bound + 1)).is_discarded());
    EXPECT_TRUE(CCloudApiResult::parse(R"({"entries":[{"deep":)" + nested(70000) + "}]}").is_discarded());

    CCloudApiResult success;
    success.takeObject(R"({"a":)" + nested(bound) + "}");
    EXPECT_FALSE(success.ok);
    EXPECT_EQ(success.errorSummary, "the answer is not usable");

    // A failure's body that nests too deep gives no message of its own.
    platform::HttpResponse failure;
    failure.status = 500;
    failure.body = R"({"message":"from the service","deep":)" + nested(70000) + "}";
    CCloudApiResult failed;
    ASSERT_TRUE(failed.takeFailure(failure, [](const nlohmann::json& body) -> std::optional<std::string> {
        return body.value("message", "");
    }));
    EXPECT_EQ(failed.errorSummary, "HTTP 500");
}

TEST(CCloudApiResultTest, PlainFieldsCopiesOnlyNamedPlainValues) {
    auto entry = CCloudApiResult::parse(
        R"({"id":"7","name":"a.txt","size":"12","trashed":false,"extra":"x","owner":{"id":"9"},"parents":["p"],"n":null})");
    EXPECT_EQ(CCloudApiResult::plainFields(entry, {"id", "name", "size", "trashed", "owner", "parents", "n", "gone"}),
              nlohmann::json::parse(R"({"id":"7","name":"a.txt","size":"12","trashed":false})"));
    EXPECT_EQ(CCloudApiResult::plainFields(nlohmann::json::array(), {"id"}), nlohmann::json::object());
}

// A listing's entries are read only from an array: any other answer (an
// object, a text, nothing, an answer that is no object) gives no entries.
TEST(CCloudApiResultTest, AnArrayFieldIsFoundOnlyWhenItHoldsAnArray) {
    struct Case {
        const char* answer;
        bool found;
    };
    const Case cases[] = {
        {R"({"entries":[{"id":"1"},{"id":"2"}]})", true},
        {R"({"entries":[]})", true},
        {R"({"entries":{"0":{"id":"1"}}})", false},
        {R"({"entries":"[]"})", false},
        {R"({"entries":null})", false},
        {R"({"other":[]})", false},
        {R"([{"entries":[]}])", false},
        {R"("entries")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto value = CCloudApiResult::parse(c.answer);
        const auto* entries = CCloudApiResult::arrayField(value, "entries");
        EXPECT_EQ(entries != nullptr, c.found);
        if (entries) EXPECT_EQ(entries, &value["entries"]);
    }
}

}  // namespace
