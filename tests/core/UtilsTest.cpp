/*
 * Checks Utils against a live defaults store: file sorting, the photo size setting, switches kept
 * as text, and saved values. A test writes a setting through defaults() and then calls Utils,
 * which must pick up the new value on its next call. Checks of an absent key come before the
 * test's first write to that key. The file() and names() helpers turn records into plain name
 * lists, so an expected order reads as one line.
 */
#include "core/Utils.h"

#include "core/CFileObject.h"
#include "platform/services/Collation.h"
#include "platform/services/UserDefaults.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using Files = std::vector<std::shared_ptr<CFileObject>>;

// An absent date leaves the modify time untouched, while an absent size is passed on as absent, so
// the sorts can be tried with gaps.
std::shared_ptr<CFileObject> file(const std::string& name, std::optional<double> date = std::nullopt,
                                  std::optional<int64_t> size = std::nullopt) {
    auto r = std::make_shared<CFileObject>();
    r->setStringFileName(name);
    if (date) r->setModifyTime(platform::Date(*date));
    r->setFileSize(size);
    return r;
}

std::vector<std::string> names(const Files& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f->stringFileName().value_or(""));
    return out;
}

class UtilsTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        quilltest::TestContainer::SetUp();
        // Name order depends on the locale, so it is pinned here, after the base set-up, rather
        // than taken from the machine.
        platform::Collation::setUserLocale("en_US");
    }
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
};

TEST_F(UtilsTest, SortsBySetting) {
    const Files files = {file("b", 200, 10), file("c", std::nullopt, 30), file("a", 300, std::nullopt), file("d", 100, 20)};
    using N = std::vector<std::string>;
    EXPECT_EQ(names(Utils::sortFileArray(files)), (N{"a", "b", "d", "c"}));  // absent: by date, newest first
    defaults().setInteger(Utils::kSortMethodKey, 1);
    // Method 1 puts the largest first: 30, 20, 10, then "a", which has no size.
    EXPECT_EQ(names(Utils::sortFileArray(files)), (N{"c", "d", "b", "a"}));
    // 2 sorts by name, and so do values outside the known methods, such as 5 and -1.
    for (int64_t method : {2, 5, -1}) {
        defaults().setInteger(Utils::kSortMethodKey, method);
        EXPECT_EQ(names(Utils::sortFileArray(files)), (N{"a", "b", "c", "d"})) << method;
    }
    EXPECT_EQ(names(files), (N{"b", "c", "a", "d"}));  // the given array is unchanged
}

TEST_F(UtilsTest, NamesSortIgnoringCaseWithAccentsInPlace) {
    const Files files = {file("ABE"), file("zebra"), file("abd"), file("Ábc"), file("Éclair"), file("eclair"), file("f")};
    // Accents and case don't outweigh a later letter: "Ábc" precedes "abd" at c against d. The
    // accent only breaks a tie, moving "eclair" ahead of "Éclair" although it was given second.
    EXPECT_EQ(names(Utils::sortFileArrayByMethod(files, Utils::kSortByName)),
              (std::vector<std::string>{"Ábc", "abd", "ABE", "eclair", "Éclair", "f", "zebra"}));
    // Names equal but for case keep their order; absent records are left out.
    const Files equal = {file("b"), file("A"), nullptr, file("a"), file("B")};
    EXPECT_EQ(names(Utils::sortFileArrayByMethod(equal, Utils::kSortByName)),
              (std::vector<std::string>{"A", "a", "b", "B"}));
}

TEST_F(UtilsTest, PhotoSizeSetting) {
    EXPECT_EQ(Utils::getDefaultPhotoSize(), (platform::Size{2048, 2048}));
    struct Case { int64_t setting; platform::Size size; };
    // 7 is no known setting and gives the same size as 1, which is also the answer when nothing is
    // stored.
    const Case cases[] = {{0, Utils::kFullPhotoSize}, {1, {2048, 2048}}, {2, {1024, 1024}}, {7, {2048, 2048}}};
    for (const auto& c : cases) {
        defaults().setInteger(Utils::kPhotoSizeKey, c.setting);
        EXPECT_EQ(Utils::getDefaultPhotoSize(), c.size) << c.setting;
    }
}

TEST_F(UtilsTest, AbsentSwitchIsWrittenAsNOAndSaved) {
    EXPECT_FALSE(Utils::switchValueForKey(Utils::kShowHiddenFileKey));
    EXPECT_EQ(defaults().stringForKey(Utils::kShowHiddenFileKey), "NO");
    platform::UserDefaults reread;  // a second store reads the file: it was saved
    EXPECT_EQ(reread.stringForKey(Utils::kShowHiddenFileKey), "NO");

    Utils::setSwitchValueForKey(true, Utils::kImplicitConnKey);
    EXPECT_EQ(defaults().stringForKey(Utils::kImplicitConnKey), "YES");
    EXPECT_TRUE(Utils::switchValueForKey(Utils::kImplicitConnKey));
    Utils::setSwitchValueForKey(false, Utils::kImplicitConnKey);
    EXPECT_FALSE(Utils::switchValueForKey(Utils::kImplicitConnKey));
}

TEST_F(UtilsTest, SaveAndRemoveValues) {
    Utils::saveValueForKey(platform::PlistValue("x"), "k");
    ASSERT_TRUE(Utils::getValue("k"));
    EXPECT_EQ(Utils::getValue("k")->stringValue(), "x");
    // Saving an absent value removes the key.
    Utils::saveValueForKey(std::nullopt, "k");
    EXPECT_FALSE(Utils::getValue("k"));
}

}  // namespace
