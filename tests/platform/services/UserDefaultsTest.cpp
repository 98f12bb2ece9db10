/*
 * Checks a settings store that keeps its values in a property list inside the current container.
 * Values go in through the setters of one UserDefaults and come back through its typed readers, or
 * through a second object built later, which plays the part of the application after a restart.
 * The tests also cover removal, a switch of container under a living object, a file that cannot be
 * read, and reads on several threads during writes.
 */
#include "TestContainer.h"

#include "platform/services/Container.h"
#include "platform/services/UserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <thread>

using platform::Date;
using platform::PlistValue;
using platform::UserDefaults;

namespace {

class UserDefaultsTest : public quilltest::TestContainer {};

}  // namespace

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
    {
        // The inner scope ends this object before the next one is built, so the values below are
        // read by an object that did not set them.
        UserDefaults defaults;
        EXPECT_TRUE(defaults.setString("isSingleTransfer", "YES"));
        EXPECT_TRUE(defaults.setBool("CopyFileFlag", true));
        EXPECT_TRUE(defaults.setInteger("count", -12));
        EXPECT_TRUE(defaults.setDouble("ratio", 0.5));
        EXPECT_TRUE(defaults.setObject("blob", PlistValue(PlistValue::Data{9, 8})));
        EXPECT_TRUE(defaults.setObject("when", PlistValue(Date(1700000000.0))));
        EXPECT_TRUE(defaults.setObject("list", PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(1)})));
    }
    EXPECT_TRUE(std::filesystem::exists(platform::Container::preferencesPath() + "/com.quillmere.app.plist"));
    UserDefaults restarted;
    EXPECT_EQ(restarted.stringForKey("isSingleTransfer"), "YES");
    EXPECT_TRUE(restarted.boolForKey("CopyFileFlag"));
    EXPECT_EQ(restarted.integerForKey("count"), -12);
    EXPECT_DOUBLE_EQ(restarted.doubleForKey("ratio"), 0.5);
    EXPECT_EQ(restarted.dataForKey("blob"), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(restarted.dateForKey("when"), Date(1700000000.0));
    EXPECT_EQ(restarted.arrayForKey("list")->size(), 2u);
}

TEST_F(UserDefaultsTest, NilRemovesTheKeyOnDiskToo) {
    UserDefaults defaults;
    defaults.setString("COPYFileName", "/a/b.txt");
    // Setting no value takes the key away and answers true, just as the explicit removal below
    // does.
    EXPECT_TRUE(defaults.setObject("COPYFileName", std::nullopt));
    EXPECT_FALSE(defaults.objectForKey("COPYFileName"));
    defaults.setString("other", "x");
    EXPECT_TRUE(defaults.removeObjectForKey("other"));
    UserDefaults restarted;
    EXPECT_FALSE(restarted.objectForKey("COPYFileName"));
    EXPECT_FALSE(restarted.objectForKey("other"));
}

TEST_F(UserDefaultsTest, TypedReadersConvertAsThePlatformDoes) {
    UserDefaults d;
    // Text reads as a number by its digits and as a flag by its meaning: "YES" is true but 0, "12"
    // is true and 12. A real loses its fraction, so 2.9 gives 2, and data gives false and 0.
    struct Case {
        const char* key;
        PlistValue value;
        bool asBool;
        int64_t asInteger;
    } cases[] = {
        {"yesText", PlistValue("YES"), true, 0},
        {"noText", PlistValue("NO"), false, 0},
        {"numberText", PlistValue("12"), true, 12},
        {"zero", PlistValue(0), false, 0},
        {"real", PlistValue(2.9), true, 2},
        {"true", PlistValue(true), true, 1},
        {"data", PlistValue(PlistValue::Data{1}), false, 0},
    };
    for (const auto& c : cases) {
        d.setObject(c.key, c.value);
        EXPECT_EQ(d.boolForKey(c.key), c.asBool) << c.key;
        EXPECT_EQ(d.integerForKey(c.key), c.asInteger) << c.key;
    }
    // An absent key reads as false and 0, the same answers as a stored zero; objectForKey is what
    // tells the two apart.
    EXPECT_FALSE(d.boolForKey("absent"));
    EXPECT_EQ(d.integerForKey("absent"), 0);
    // The loop above stored data under this key; the text reader answers nothing instead of making
    // text from the bytes.
    EXPECT_FALSE(d.stringForKey("data"));
}

TEST_F(UserDefaultsTest, FollowsTheCurrentContainer) {
    UserDefaults defaults;
    defaults.setString("key", "first");
    std::string first = platform::Container::root();
    std::string second = quilltest::makeTempFolder("quill-container-b");
    ASSERT_TRUE(platform::Container::setRoot(second));
    // The same object must look in the new container now, not answer from what it held for the
    // first one.
    EXPECT_FALSE(defaults.objectForKey("key"));
    defaults.setString("key", "second");
    ASSERT_TRUE(platform::Container::setRoot(first));
    EXPECT_EQ(defaults.stringForKey("key"), "first");
    // Removed after the switch back, so the folder that goes is no longer the current container.
    quilltest::removeTree(second);
}

// A settings file that does not read starts the settings empty, and is kept
// aside whole, so the first write does not destroy what the user had.
TEST_F(UserDefaultsTest, UnreadableFileStartsEmptyIsKeptAsideAndValuesTheFileCannotHoldAreRefused) {
    std::string path = platform::Container::preferencesPath() + "/com.quillmere.app.plist";
    // Two kinds of damage: a binary header with no proper body behind it, and readable XML whose
    // top object is an array where settings need a dictionary.
    for (const std::string damaged : {"bplist00 damaged", "<?xml version=\"1.0\"?><plist><array/></plist>"}) {
        {
            // The temporary stream closes at the end of this statement, so the bytes are in the
            // file before UserDefaults is built. In the second round it replaces the good file the
            // first round left.
            std::ofstream(path, std::ios::trunc) << damaged;
        }
        UserDefaults defaults;
        EXPECT_FALSE(defaults.objectForKey("anything"));
        // The length 3 keeps the zero byte inside the text; without it the string would end after
        // "a" and be an ordinary value.
        EXPECT_FALSE(defaults.setObject("bad", PlistValue(std::string("a\0b", 3))));
        EXPECT_FALSE(defaults.objectForKey("bad"));
        EXPECT_TRUE(defaults.setString("good", "ok"));
        EXPECT_EQ(UserDefaults().stringForKey("good"), "ok");
        // The second round expects its own text here, so a newer damaged file must take the place
        // of the one kept earlier.
        std::ifstream aside(path + ".damaged");
        std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, damaged);
    }
}

TEST_F(UserDefaultsTest, ReadersRunWhileAWriterWrites) {
    UserDefaults defaults;
    defaults.setInteger("counter", 0);
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            int64_t last = 0;
            while (!done.load()) {
                int64_t now = defaults.integerForKey("counter");
                // Each reader compares with its own previous value, so going from 40 back to 39
                // counts as bad, while a repeat or a jump ahead does not.
                if (now < last) ++badReads;  // values only grow
                std::this_thread::yield();
                last = now;
            }
        });
    }
    for (int i = 1; i <= 100; ++i) defaults.setInteger("counter", i);
    // Set after the last write, so readers overlap the whole run; they are joined before the
    // locals they refer to go away.
    done = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(badReads.load(), 0);
    EXPECT_EQ(UserDefaults().integerForKey("counter"), 100);
}
