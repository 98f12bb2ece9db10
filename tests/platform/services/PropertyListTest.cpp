#include "TestContainer.h"
#include "TestEnvironment.h"

#include "platform/services/Container.h"
#include "platform/services/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>

using platform::Date;
using platform::PlistUid;
using platform::PlistValue;
using platform::PropertyList;

namespace platform {
// Failures print the value as XML.
void PrintTo(const PlistValue& value, std::ostream* os) { *os << PropertyList::toXML(value).value_or("(no XML form)"); }
}  // namespace platform

namespace {

class PropertyListTest : public quilltest::TestContainer {};

PlistValue everyKind() {
    PlistValue::Dictionary inner{{"flag", PlistValue(true)}, {"off", PlistValue(false)}};
    return PlistValue(PlistValue::Dictionary{
        {"text", PlistValue("héllo wörld")},
        {"empty", PlistValue("")},
        {"int", PlistValue(int64_t{42})},
        {"negative", PlistValue(int64_t{-5})},
        {"min", PlistValue(INT64_MIN)},
        {"highBit", PlistValue(uint64_t{0x8000000000000001ull})},
        {"real", PlistValue(3.25)},
        {"date", PlistValue(Date(1709671260.0))},  // XML dates hold whole seconds
        {"data", PlistValue(PlistValue::Data{0, 1, 2, 255})},
        {"array", PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(int64_t{7}), PlistValue(inner)})},
        {"dict", PlistValue(inner)},
    });
}

// A binary property list whose objects are given already encoded with 4-byte
// references; used to build hostile inputs that no writer would produce.
std::vector<uint8_t> rawBinary(const std::vector<std::vector<uint8_t>>& objects) {
    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint32_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), o.begin(), o.end());
    }
    auto be = [&](uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    uint64_t table = out.size();
    for (uint32_t o : offsets) be(o, 4);
    out.insert(out.end(), 6, 0);
    out.push_back(4);
    out.push_back(4);
    be(objects.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

std::vector<uint8_t> oneElementArray(uint32_t ref) {
    return {0xA1, static_cast<uint8_t>(ref >> 24), static_cast<uint8_t>(ref >> 16), static_cast<uint8_t>(ref >> 8),
            static_cast<uint8_t>(ref)};
}

}  // namespace

TEST_F(PropertyListTest, EveryKindRoundTripsInBothFormats) {
    PlistValue value = everyKind();
    auto binary = PropertyList::toBinary(value);
    ASSERT_TRUE(binary);
    auto back = PropertyList::fromData(*binary);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    EXPECT_EQ(back->valueForKey("highBit")->integerValue(), static_cast<int64_t>(0x8000000000000001ull));
    // The binary form keeps fractions of a second.
    auto fraction = PropertyList::fromData(*PropertyList::toBinary(PlistValue(Date(1709671260.25))));
    ASSERT_TRUE(fraction);
    EXPECT_EQ(fraction->dateValue(), Date(1709671260.25));

    auto xml = PropertyList::toXML(value);
    ASSERT_TRUE(xml);
    auto fromXml = PropertyList::fromData(xml->data(), xml->size());
    ASSERT_TRUE(fromXml);
    EXPECT_EQ(*fromXml, value);
}

TEST_F(PropertyListTest, UidsSurviveTheBinaryForm) {
    PlistValue value(PlistValue::Dictionary{{"root", PlistValue(PlistUid{3})}});
    auto back = PropertyList::fromData(*PropertyList::toBinary(value));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->valueForKey("root")->uidValue(), PlistUid{3});
}

// The library would store another text than asked (cut at a NUL, or at the
// first byte that is not UTF-8): such texts and keys are refused in both forms.
TEST_F(PropertyListTest, TextsThatCannotBeStoredAsTheyAreAreRefused) {
    const std::string texts[] = {std::string("a\0b", 3), "r\xe9sum\xe9.txt", "\xed\xa0\x80", "\xc0\xaf"};
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const PlistValue asValue(text);
        const PlistValue asKey(PlistValue::Dictionary{{text, PlistValue(1)}});
        const PlistValue nested(PlistValue::Array{PlistValue("fine"), asKey});
        for (const auto* value : {&asValue, &asKey, &nested}) {
            EXPECT_FALSE(PropertyList::toBinary(*value));
            EXPECT_FALSE(PropertyList::toXML(*value));
        }
    }
    // Texts beyond the basic plane travel as surrogate pairs and come back whole.
    const PlistValue wide(PlistValue::Dictionary{{"k\xf0\x9f\x98\x80", PlistValue("r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x98\x80")}});
    EXPECT_EQ(PropertyList::fromData(*PropertyList::toBinary(wide)), wide);
}

// A text with a NUL stops the parser library with an assertion, and a text that
// is not UTF-8 would come back changed: each file is refused, never fatal.
TEST_F(PropertyListTest, StoredTextsWithNulOrNotUTF8AreRefused) {
    for (const char* name : {"utf16-text-with-nul.plist", "utf16-key-with-nul.plist", "ascii-text-with-nul.plist",
                             "xml-text-with-nul-byte.plist", "ascii-text-not-utf8.plist", "xml-text-not-utf8.plist",
                             "utf16-text-lone-surrogate.plist", "xml-text-lone-surrogate-entity.plist",
                             "utf16-text-with-nul.archive"}) {
        std::string path = quilltest::dataPath(std::string("archives/") + name);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_FALSE(PropertyList::readFile(path)) << name;
    }
}

TEST_F(PropertyListTest, DamagedOrHostileInputIsRefused) {
    std::vector<uint8_t> deep;
    {
        std::vector<std::vector<uint8_t>> objects;
        for (uint32_t i = 0; i < 100000; ++i) objects.push_back(oneElementArray(i + 1));
        objects.push_back({0x10, 0x01});
        deep = rawBinary(objects);
    }
    auto good = *PropertyList::toBinary(everyKind());
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    std::vector<uint8_t> badOffset = good;
    badOffset[badOffset.size() - 1] = 0xFF;  // offset table outside the file
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}},
        {"header only", {'b', 'p', 'l', 'i', 's', 't', '0', '0'}},
        {"truncated", truncated},
        {"offset table outside the file", badOffset},
        {"array contains itself", rawBinary({oneElementArray(0)})},
        {"reference past the last object", rawBinary({oneElementArray(5)})},
        {"text longer than the file", rawBinary({oneElementArray(1), {0x5F, 0x10, 0xFF, 'a'}})},
        {"UTF-16 text longer than the file", rawBinary({oneElementArray(1), {0x6F, 0x10, 0x40, 0, 'a'}})},
        {"nesting 100000 deep", deep},
    };
    for (const auto& c : cases) EXPECT_FALSE(PropertyList::fromData(c.bytes)) << c.name;
}

TEST_F(PropertyListTest, HostileFixtureFilesAreRefused) {
    for (const char* name : {"array-contains-itself.plist", "huge-array-count.plist", "shared-reference-bomb.plist"}) {
        std::string path = quilltest::dataPath(std::string("archives/") + name);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_FALSE(PropertyList::readFile(path)) << name;
    }
}

TEST_F(PropertyListTest, DeepXmlIsRefusedAndShallowXmlRead) {
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    for (int i = 0; i < 5000; ++i) deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(PropertyList::fromData(deep.data(), deep.size()));

    std::string shallow =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><array/><key>b</key>"
        "<integer>-3</integer></dict></plist>";
    auto value = PropertyList::fromData(shallow.data(), shallow.size());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->valueForKey("b")->integerValue(), -3);
    EXPECT_EQ(value->valueForKey("a")->arrayValue(), PlistValue::Array{});
}

TEST_F(PropertyListTest, FileWriteReplacesAtomicallyAndLeavesNoTemporaries) {
    std::string folder = platform::Container::preferencesPath();
    std::string path = folder + "/values.plist";
    ASSERT_TRUE(PropertyList::writeFile(PlistValue(PlistValue::Dictionary{{"v", PlistValue(1)}}), path));
    ASSERT_TRUE(PropertyList::writeFile(everyKind(), path, PropertyList::Format::XML));
    EXPECT_EQ(PropertyList::readFile(path), everyKind());
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1);

    // A write into a missing folder fails and says so.
    EXPECT_FALSE(PropertyList::writeFile(everyKind(), folder + "/missing/values.plist"));
    // A value the format cannot hold leaves the old file as it was.
    EXPECT_FALSE(PropertyList::writeFile(PlistValue(std::string("x\0y", 3)), path));
    EXPECT_FALSE(PropertyList::writeFile(PlistValue("r\xe9sum\xe9.txt"), path));
    EXPECT_EQ(PropertyList::readFile(path), everyKind());
    entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(PropertyListTest, ReadingAFolderOrMissingFileAnswersNothing) {
    EXPECT_FALSE(PropertyList::readFile(platform::Container::preferencesPath()));
    EXPECT_FALSE(PropertyList::readFile(platform::Container::preferencesPath() + "/none.plist"));
}

// Archive references (UIDs) keep 32 bits in the library: one of 2^32 and
// above was cut to its low bits both ways (2^32 + 1 read back as 1, another
// object of the archive). The writer now refuses such a reference, the
// reader reads each at its full width and refuses it, and every narrower
// one goes and comes back whole.
TEST_F(PropertyListTest, UidsAreReadAtFullWidthAndNoneIsCut) {
    for (uint64_t uid : {uint64_t{0}, uint64_t{0xFF}, uint64_t{0x100}, uint64_t{0xFFFFFF}, uint64_t{0x1000000},
                         uint64_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(uid);
        const PlistValue value(PlistValue::Dictionary{{"root", PlistValue(PlistUid{uid})}});
        auto bytes = PropertyList::toBinary(value);
        ASSERT_TRUE(bytes);
        auto back = PropertyList::fromData(*bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->valueForKey("root")->uidValue(), PlistUid{uid});
    }
    for (uint64_t uid : {uint64_t{0x100000000}, uint64_t{0x100000001}, uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        SCOPED_TRACE(uid);
        EXPECT_FALSE(PropertyList::toBinary(PlistValue(PlistValue::Dictionary{{"root", PlistValue(PlistUid{uid})}})));
        EXPECT_FALSE(PropertyList::toBinary(PlistValue(PlistUid{uid})));
    }
    // Written by hand in six and eight bytes: 2^32 + 1 is refused, never read
    // as 1; a small value in six bytes reads as itself.
    EXPECT_FALSE(PropertyList::fromData(rawBinary({{0x85, 0, 1, 0, 0, 0, 1}})));
    EXPECT_FALSE(PropertyList::fromData(rawBinary({{0x87, 0, 0, 0, 1, 0, 0, 0, 1}})));
    EXPECT_FALSE(PropertyList::fromData(rawBinary({oneElementArray(1), {0x85, 0, 1, 0, 0, 0, 1}})));
    auto small = PropertyList::fromData(rawBinary({{0x85, 0, 0, 0, 0, 0, 5}}));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->uidValue(), PlistUid{5});
}

// One bound of nesting for the writer and the reader: what the one writes
// the other reads back, and one level more neither writes nor reads.
TEST_F(PropertyListTest, TheWriterAndTheReaderKeepOneBoundOfNesting) {
    auto nested = [](int levels) {
        PlistValue value(int64_t{1});
        for (int i = 0; i < levels; ++i) value = PlistValue(PlistValue::Array{value});
        return value;
    };
    const PlistValue deepest = nested(PropertyList::kMaxDepth);
    auto bytes = PropertyList::toBinary(deepest);
    ASSERT_TRUE(bytes);
    auto back = PropertyList::fromData(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, deepest);
    auto xml = PropertyList::toXML(deepest);
    ASSERT_TRUE(xml);
    auto fromXml = PropertyList::fromData(xml->data(), xml->size());
    ASSERT_TRUE(fromXml);
    EXPECT_EQ(*fromXml, deepest);

    const PlistValue tooDeep = nested(PropertyList::kMaxDepth + 1);
    EXPECT_FALSE(PropertyList::toBinary(tooDeep));
    EXPECT_FALSE(PropertyList::toXML(tooDeep));
    // Written by hand: one array per level, each holding the next, and a
    // number at the bottom.
    std::vector<std::vector<uint8_t>> objects;
    for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) objects.push_back(oneElementArray(static_cast<uint32_t>(i + 1)));
    objects.push_back({0x10, 0x01});
    EXPECT_FALSE(PropertyList::fromData(rawBinary(objects)));
    objects.erase(objects.begin());
    EXPECT_TRUE(PropertyList::fromData(rawBinary(objects)));
}
