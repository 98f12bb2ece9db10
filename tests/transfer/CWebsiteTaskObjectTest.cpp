#include "transfer/CWebsiteTaskObject.h"

#include "HostTestSupport.h"
#include "core/CSecureValueStore.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

namespace {

using platform::FileManager;

const std::string kWebsiteTaskObjectGUID = "0f0e0d0c-0b0a-4908-8706-050403020100";

class CWebsiteTaskObjectTest : public quilltest::TestContainer {
protected:
    static std::string taskFile() { return CTaskObject::taskCfgFolderPath() + "/" + kWebsiteTaskObjectGUID; }
    static std::shared_ptr<CWebsiteTaskObject> readBack() {
        return std::dynamic_pointer_cast<CWebsiteTaskObject>(CTaskObject::taskObjectWithFile(taskFile()));
    }
};

TEST_F(CWebsiteTaskObjectTest, SplittingTheUserInformationOfAURL) {
    struct Case {
        const char* url;
        const char* rest;
        std::optional<std::string> credentials;
    };
    const Case cases[] = {
        {"ftp://files.example/pub/a.bin", "ftp://files.example/pub/a.bin", std::nullopt},
        {"ftp://kim:s3cret@files.example/pub/a.bin", "ftp://files.example/pub/a.bin", "kim:s3cret"},
        {"ftp://kim@files.example:2121/a", "ftp://files.example:2121/a", "kim"},
        {"ftp://k%40m:p@ss@files.example", "ftp://files.example", "k%40m:p@ss"},
        {"https://site.example/mail/a@b.txt", "https://site.example/mail/a@b.txt", std::nullopt},
        {"https://site.example?to=a@b", "https://site.example?to=a@b", std::nullopt},
        {"not a url @ all", "not a url @ all", std::nullopt},
    };
    for (const auto& c : cases) {
        auto split = CWebsiteTaskObject::splitCredentials(c.url);
        EXPECT_EQ(split.url, c.rest) << c.url;
        EXPECT_EQ(split.credentials, c.credentials) << c.url;
        if (split.credentials) {
            EXPECT_EQ(CWebsiteTaskObject::urlWithCredentials(split.url, *split.credentials), c.url);
        }
    }
}

// A task file written with the password inside the URL still reads; the
// next save moves it into the keychain, from where the task reads it back;
// removing the task removes the keychain item too.
TEST_F(CWebsiteTaskObjectTest, CredentialsOfTheURLLiveInTheKeychain) {
    const std::string url = "ftp://kim:url-secret-1@files.example/pub/a.bin";
    ASSERT_TRUE(FileManager::createDirectory(CTaskObject::taskCfgFolderPath(), true));
    ASSERT_TRUE(platform::KeyedArchiver::archiveRootObjectToFile(
        hosttest::RawRecord(CWebsiteTaskObject::kArchiveClassName,
                            [&](platform::KeyedArchiver& coder) {
                                coder.encodeString("ktaskGUUID", kWebsiteTaskObjectGUID);
                                coder.encodeInt64("kTaskMode", CTaskObject::kModeDownload | CTaskObject::kModeWebsite);
                                coder.encodeString("kStringDownloadURL", url);
                                coder.encodeBool("kBoolIsFtpURL", true);
                            }),
        taskFile()));
    auto old = readBack();
    ASSERT_TRUE(old);
    EXPECT_EQ(old->downloadURL(), url);
    EXPECT_TRUE(old->isFTPURL());

    ASSERT_TRUE(old->coverSaveToFile());
    EXPECT_FALSE(hosttest::fileHoldsText(taskFile(), "url-secret-1"));
    EXPECT_TRUE(hosttest::fileHoldsText(taskFile(), "ftp://files.example/pub/a.bin"));
    EXPECT_TRUE(hosttest::keychainHoldsText("url-secret-1"));
    auto back = readBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->downloadURL(), url);

    // A URL without credentials leaves nothing behind in the keychain.
    back->setDownloadURL(std::string("ftp://files.example/pub/a.bin"));
    ASSERT_TRUE(back->coverSaveToFile());
    EXPECT_FALSE(hosttest::keychainHoldsText("url-secret-1"));
    back->setDownloadURL(url);
    ASSERT_TRUE(back->coverSaveToFile());
    EXPECT_TRUE(hosttest::keychainHoldsText("url-secret-1"));

    EXPECT_TRUE(back->discardSavedFile());
    EXPECT_FALSE(hosttest::keychainHoldsText("url-secret-1"));
}

TEST_F(CWebsiteTaskObjectTest, AbsentKeysReadAsNothing) {
    ASSERT_TRUE(FileManager::createDirectory(CTaskObject::taskCfgFolderPath(), true));
    ASSERT_TRUE(platform::KeyedArchiver::archiveRootObjectToFile(
        hosttest::RawRecord(CWebsiteTaskObject::kArchiveClassName,
                            [&](platform::KeyedArchiver& coder) { coder.encodeString("ktaskGUUID", kWebsiteTaskObjectGUID); }),
        taskFile()));
    auto task = readBack();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->downloadURL(), std::nullopt);
    EXPECT_FALSE(task->isFTPURL());
    EXPECT_FALSE(task->isSupportResumeTask());
}

}  // namespace
