// Our binary property-list writer writes the bytes the library writes, for
// every kind of value and at the sizes where its encodings change, and finds
// the values it shares in time that grows with their count.
#include "platform/services/BinaryPlistWriter.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using platform::BinaryPlistWriter;
using platform::PlistUid;
using platform::PlistValue;
using platform::PropertyList;

void expectAsTheLibraryWrites(const PlistValue& value, const std::string& what) {
    const auto ours = PropertyList::toBinary(value);
    const auto library = PropertyList::toBinaryByLibrary(value);
    ASSERT_TRUE(library) << what;
    ASSERT_TRUE(ours) << what;
    EXPECT_TRUE(*ours == *library) << what << ": " << ours->size() << " bytes, the library " << library->size();
}

// A random value of every kind, with repeats (shared objects), texts of both
// encodings and lengths across the counted-length boundary, numbers at the
// sizes where their encodings change.
PlistValue randomValue(std::mt19937& random, int depth) {
    const int kind = static_cast<int>(random() % (depth > 3 ? 8 : 10));
    const uint64_t sizes[] = {0, 1, 14, 15, 255, 256, 65535, 65536, (1u << 24) - 1, 1u << 24, 0xFFFFFFFFull,
                              1ull << 32, std::numeric_limits<uint64_t>::max()};
    const char* texts[] = {"", "a", "fourteen chars", "fifteen chars!!", "h\xc3\xa9", "\xf0\x9f\x98\x80 smile",
                           "$null", "NS.objects", "kTaskFileName"};
    switch (kind) {
    case 0: return PlistValue(random() % 2 == 0);
    case 1: return PlistValue(static_cast<int64_t>(sizes[random() % std::size(sizes)] - random() % 2));
    case 2: return PlistValue(random() % 2 ? 0.5 * static_cast<double>(random() % 9) : 0.1 * static_cast<double>(random()));
    case 3: return PlistValue(platform::Date(1.0e9 + static_cast<double>(random() % 100000) / 7.0));
    case 4: return PlistValue(PlistUid{std::min<uint64_t>(sizes[random() % 10] + random() % 3, 0xFFFFFFFF)});
    case 5: return PlistValue(std::string(texts[random() % std::size(texts)]));
    case 6: return PlistValue(std::string(static_cast<size_t>(random() % 40), static_cast<char>('a' + random() % 3)));
    case 7: return PlistValue(PlistValue::Data(static_cast<size_t>(random() % 20), static_cast<uint8_t>(random())));
    case 8: {
        PlistValue::Array array;
        for (int i = static_cast<int>(random() % 20); i > 0; --i) array.push_back(randomValue(random, depth + 1));
        return PlistValue(std::move(array));
    }
    default: {
        PlistValue::Dictionary dict;
        for (int i = static_cast<int>(random() % 20); i > 0; --i)
            dict[texts[random() % std::size(texts)] + std::to_string(random() % 4)] = randomValue(random, depth + 1);
        return PlistValue(std::move(dict));
    }
    }
}

TEST(BinaryPlistWriterTest, WritesTheBytesTheLibraryWrites) {
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) expectAsTheLibraryWrites(randomValue(random, 0), "random value " + std::to_string(i));
    // Past 255 and 65,535 objects and bytes the references and offsets take
    // two and three bytes.
    for (size_t count : {300u, 70000u}) {
        PlistValue::Array array;
        for (size_t i = 0; i < count; ++i) array.emplace_back("item " + std::to_string(i));
        expectAsTheLibraryWrites(PlistValue(std::move(array)), std::to_string(count) + " texts");
    }
    // A keyed archive as the task files are written.
    PlistValue::Array objects;
    for (int i = 0; i < 50; ++i)
        objects.push_back(PlistValue(PlistValue::Dictionary{{"$class", PlistValue(PlistUid{1})},
                                                            {"kTaskMode", PlistValue(int64_t{0x1400})},
                                                            {"ktaskGUUID", PlistValue(PlistUid{static_cast<uint64_t>(i + 2)})}}));
    expectAsTheLibraryWrites(PlistValue(PlistValue::Dictionary{{"$objects", PlistValue(std::move(objects))},
                                                               {"$archiver", PlistValue("NSKeyedArchiver")}}),
                             "an archive");
}

TEST(BinaryPlistWriterTest, RefusesWhatTheFormatCannotHold) {
    EXPECT_FALSE(PropertyList::toBinary(PlistValue(std::string("a\0b", 3))));
    EXPECT_FALSE(PropertyList::toBinary(PlistValue(std::string("\xff"))));
    EXPECT_FALSE(PropertyList::toBinary(PlistValue(PlistValue::Dictionary{{std::string("k\xff"), PlistValue(1)}})));
    EXPECT_FALSE(PropertyList::toBinary(PlistValue(platform::Date(1e12))));
    PlistValue deep(PlistValue::Array{});
    for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) deep = PlistValue(PlistValue::Array{deep});
    EXPECT_FALSE(PropertyList::toBinary(deep));
}

// The library looked for an equal object among those in one of a fixed
// number of slots: an array of n distinct texts cost about n * n / 8,192
// comparisons (for 100,000 tasks' archive, minutes). Ours compares a value
// with about one other.
TEST(BinaryPlistWriterTest, FindsSharedValuesInTimeThatGrowsWithTheirCount) {
    for (size_t count : {20000u, 80000u}) {
        PlistValue::Array array;
        for (size_t i = 0; i < count; ++i) {
            array.emplace_back("guid-" + std::to_string(i));
            array.emplace_back(PlistUid{i % 7});
        }
        ASSERT_TRUE(BinaryPlistWriter::write(PlistValue(std::move(array)), PropertyList::kMaxDepth));
        EXPECT_LE(BinaryPlistWriter::lastComparisons(), 4 * count) << count;
    }
}

}  // namespace
