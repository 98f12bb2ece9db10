/*
 * Checks form encoding in both directions and the URL helpers, one of which decodes a query into
 * the same kind of map.
 */
#include "core/NSDictionaryExtension.h"
#include "core/NSURLExtension.h"

#include <gtest/gtest.h>

namespace {

using Map = std::map<std::string, std::string>;

TEST(FormEncoding, Decoding) {
    struct Case { std::string text; Map result; };
    // Empty pieces are skipped, a key without "=" gets an empty value, and the last duplicate
    // wins. Only the first "=" splits. A pair is dropped when its escape is malformed (%zz) or
    // decodes to invalid UTF-8 (%F0).
    const Case cases[] = {
        {"a=1&&b&a=2", {{"a", "2"}, {"b", ""}}},
        {"", {}},
        {"k=v=w", {{"k", "v=w"}}},
        {"name=two+words%21&bad=%zz&%F0=x&ok=%C3%BC", {{"name", "two words!"}, {"ok", "\xC3\xBC"}}},
        {"=empty&x=", {{"", "empty"}, {"x", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDictionaryExtension::dictionaryWithFormEncodedString(c.text), c.result) << c.text;
    // No text gives no map, unlike empty text, which gives an empty one.
    EXPECT_EQ(NSDictionaryExtension::dictionaryWithFormEncodedString(std::nullopt), std::nullopt);
}

TEST(FormEncoding, EncodingRoundTrips) {
    const Map values = {{"a b", "1&2"}, {"path", "/x/y?z=#"}, {"u", "ü"}};
    const std::string text = NSDictionaryExtension::stringWithFormEncodedComponents(values);
    // The pairs come in the map's key order, which makes the text predictable.
    EXPECT_EQ(text, "a+b=1%262&path=%2Fx%2Fy%3Fz%3D%23&u=%C3%BC");
    EXPECT_EQ(NSDictionaryExtension::dictionaryWithFormEncodedString(text), values);
    EXPECT_EQ(NSDictionaryExtension::stringWithFormEncodedComponents({}), "");
}

TEST(FormEncoding, URLQueryAndEquality) {
    EXPECT_EQ(NSURLExtension::queryDictionary("https://h/p?code=a%2Fb&state=1#frag"),
              (Map{{"code", "a/b"}, {"state", "1"}}));
    EXPECT_EQ(NSURLExtension::queryDictionary("https://h/p"), std::nullopt);
    EXPECT_TRUE(NSURLExtension::isEqualToURL("https://h/p", "https://h/p"));
    EXPECT_FALSE(NSURLExtension::isEqualToURL("https://h/p", "https://h/q"));
    // File URLs compare by decoded path, with localhost equal to an empty host.
    EXPECT_TRUE(NSURLExtension::isEqualToURL("file:///a%20b/c", "file://localhost/a b/c"));
    EXPECT_FALSE(NSURLExtension::isEqualToURL("file://other/a", "file:///a"));
}

}  // namespace
