#include "transfer/CSMBHost.h"

#include "HostTestSupport.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using hosttest::fileHoldsText;
using hosttest::keychainHoldsText;
using hosttest::savedFilePath;

const std::string kSMBHostGUID = "7D3A5B1C-9E8F-4A2B-8C6D-0E1F2A3B4C5D";
const std::string kSMBHostPassword = "smb-Pa55word";

using CSMBHostTest = quilltest::TestContainer;

std::shared_ptr<CSMBHost> smbSampleHost() {
    auto h = std::make_shared<CSMBHost>();
    h->setHostName("nas");
    h->setHostAddress("192.0.2.10");
    h->setHostPort(445);
    h->setUserName("frank");
    h->setUserPassword(kSMBHostPassword);
    h->setDefaultRemotePath("/share");
    return h;
}

TEST_F(CSMBHostTest, SaveGivesOnePrefixAndKeepsPasswordInKeychain) {
    auto host = smbSampleHost();
    EXPECT_EQ(host->hostType(), CHostObject::kHostTypeSMB);
    ASSERT_TRUE(host->coverSaveToFile());
    std::string guid = *host->hostGUUID();
    ASSERT_EQ(guid.rfind("smb-", 0), 0u);
    EXPECT_TRUE(CHostObject::isValidHostGUUID(guid));
    ASSERT_TRUE(host->coverSaveToFile());
    EXPECT_EQ(host->hostGUUID(), guid);
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath()), std::vector<std::string>{guid});
    EXPECT_FALSE(fileHoldsText(savedFilePath(guid), kSMBHostPassword));
    EXPECT_TRUE(keychainHoldsText(kSMBHostPassword));

    auto back = std::dynamic_pointer_cast<CSMBHost>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*host));
    EXPECT_EQ(back->userPassword(), kSMBHostPassword);

    EXPECT_TRUE(back->deleteSavedFile());
    EXPECT_FALSE(keychainHoldsText(kSMBHostPassword));
}

TEST_F(CSMBHostTest, GuidWithoutPrefixGetsIt) {
    CSMBHost h;
    h.setHostGUUID(kSMBHostGUID);
    ASSERT_TRUE(h.coverSaveToFile());
    EXPECT_EQ(h.hostGUUID(), "smb-" + kSMBHostGUID);
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(savedFilePath("smb-" + kSMBHostGUID)));
}

// The shared server fields are compared in HostServerFieldsTest.
TEST_F(CSMBHostTest, WorkgroupTakesPartInEquality) {
    struct Case {
        const char* name;
        std::function<void(CSMBHost&, CSMBHost&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"no workgroups", [](CSMBHost&, CSMBHost&) {}, true},
        {"same workgroup", [](CSMBHost& a, CSMBHost& b) { a.setHostWorkGroup("W"); b.setHostWorkGroup("W"); }, true},
        {"workgroups differ", [](CSMBHost& a, CSMBHost& b) { a.setHostWorkGroup("W"); b.setHostWorkGroup("X"); }, false},
        {"one workgroup", [](CSMBHost&, CSMBHost& b) { b.setHostWorkGroup("W"); }, false},
    };
    hosttest::expectEqualityCases(smbSampleHost, cases);
}

}  // namespace
