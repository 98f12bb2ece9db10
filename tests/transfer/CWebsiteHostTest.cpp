#include "transfer/CWebsiteHost.h"

#include "HostTestSupport.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using hosttest::savedFilePath;
using CWebsiteHostTest = quilltest::TestContainer;

const std::string kWebsiteHostGUID = "7D3A5B1C-9E8F-4A2B-8C6D-0E1F2A3B4C5D";

TEST_F(CWebsiteHostTest, SavingKeepsOnePrefixAndReadsBackWhole) {
    auto bookmark = std::make_shared<CWebsiteHost>();
    bookmark->setHostType(CHostObject::kHostTypeWebsite);
    bookmark->setHostName("Docs");
    bookmark->setHostURL("https://docs.example/");
    bookmark->setIsLoadingIcon(true);
    ASSERT_TRUE(bookmark->coverSaveToFile());
    const std::string guid = *bookmark->hostGUUID();
    EXPECT_EQ(guid.rfind("website-", 0), 0u);
    ASSERT_TRUE(bookmark->coverSaveToFile());
    EXPECT_EQ(bookmark->hostGUUID(), guid);
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath()), std::vector<std::string>{guid});

    auto back = std::dynamic_pointer_cast<CWebsiteHost>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*bookmark));
    EXPECT_EQ(back->hostURL(), "https://docs.example/");
    EXPECT_FALSE(back->isLoadingIcon());

    CWebsiteHost given;
    given.setHostGUUID(kWebsiteHostGUID);
    ASSERT_TRUE(given.coverSaveToFile());
    EXPECT_EQ(given.hostGUUID(), "website-" + kWebsiteHostGUID);
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(savedFilePath("website-" + kWebsiteHostGUID)));
}

TEST_F(CWebsiteHostTest, EqualityAddsTheAddressToTheBaseTest) {
    struct Case {
        const char* what;
        std::optional<std::string> url1, url2;
        std::optional<std::string> name2;
        bool equal;
    };
    const Case cases[] = {
        {"both without address", std::nullopt, std::nullopt, std::nullopt, true},
        {"same address", "https://a.example/", "https://a.example/", std::nullopt, true},
        {"one without address", "https://a.example/", std::nullopt, std::nullopt, false},
        {"other address", "https://a.example/", "https://b.example/", std::nullopt, false},
        {"same address, other name", "https://a.example/", "https://a.example/", "Other", false},
    };
    for (const auto& c : cases) {
        CWebsiteHost one, two;
        one.setHostURL(c.url1);
        two.setHostURL(c.url2);
        two.setHostName(c.name2);
        EXPECT_EQ(one.isEqualTo(two), c.equal) << c.what;
    }
}

}  // namespace
