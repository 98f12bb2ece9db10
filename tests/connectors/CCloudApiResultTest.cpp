#include "connectors/Http/CCloudApiResult.h"
#include "platform/services/HttpClient.h"

#include <gtest/gtest.h>

#include <optional>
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
        if (entries) {
            EXPECT_EQ(entries, &value["entries"]);
        }
    }
}

// A field is read as a text only when the answer is an object and the field
// holds a text: a number, a truth value, null or a nested value is none.
TEST(CCloudApiResultTest, AStringFieldIsReadOnlyFromATextField) {
    struct Case {
        const char* answer;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {R"({"name":"a.txt"})", "a.txt"},
        {R"({"name":""})", ""},
        {R"({"name":12})", std::nullopt},
        {R"({"name":true})", std::nullopt},
        {R"({"name":null})", std::nullopt},
        {R"({"name":{"text":"a"}})", std::nullopt},
        {R"({"other":"a"})", std::nullopt},
        {R"(["name","a"])", std::nullopt},
        {R"("name")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(CCloudApiResult::stringField(CCloudApiResult::parse(c.answer), "name"), c.name);
    }
}

// A request body with a name that is not UTF-8 is still written (the bad
// bytes replaced) instead of the library throwing.
TEST(CCloudApiResultTest, ABodyWithBytesThatAreNotUtf8IsWrittenWithThemReplaced) {
    EXPECT_EQ(CCloudApiResult::bodyText({{"name", "a b"}}), R"({"name":"a b"})");
    EXPECT_EQ(CCloudApiResult::bodyText({{"name", std::string("x\xff.txt")}}), "{\"name\":\"x\xEF\xBF\xBD.txt\"}");
}

}  // namespace
