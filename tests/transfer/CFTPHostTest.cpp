/*
 * Tests the FTP host record: its empty state, its option bits, equality, and saving while another
 * thread reads. Most tests work on records in memory; the last also saves one under a fixed GUID
 * and loads it back through CHostObject, which must return the FTP kind.
 */
#include "transfer/CFTPHost.h"

#include "HostTestSupport.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const std::string kFTPHostGUID = "6E0B9F3C-2D41-4A8E-B7C5-90F1D2E3A4B5";
const std::string kFTPHostPassword = "s3cr3t-Pa55word";

using CFTPHostTest = quilltest::TestContainer;

// Each call makes a separate record with the same values, so two of them compare equal until a
// test changes one.
std::shared_ptr<CFTPHost> sampleHost() {
    auto h = std::make_shared<CFTPHost>();
    h->setHostName("office");
    h->setHostAddress("ftp://files.example.test");
    h->setHostPort(2121);
    h->setUserName("anna");
    h->setUserPassword(kFTPHostPassword);
    h->setDefaultLocalPath("/docs/in");
    h->setDefaultRemotePath("/pub");
    h->setHostOption(0x5);
    return h;
}

TEST_F(CFTPHostTest, NewRecordIsEmptyFtpKind) {
    CFTPHost h;
    EXPECT_EQ(h.hostType(), CHostObject::kHostTypeFTP);
    EXPECT_FALSE(h.hostAddress());
    EXPECT_FALSE(h.userPassword());
    EXPECT_EQ(h.hostPort(), 0u);
    EXPECT_EQ(h.hostOption(), 0u);
}

// The shared server fields are compared in HostServerFieldsTest.
TEST_F(CFTPHostTest, OptionsTakePartInEquality) {
    auto a = sampleHost();
    auto b = sampleHost();
    EXPECT_TRUE(a->isEqualTo(*b));
    // 0x100 is not among the bits of 0x5 set by sampleHost, so adding it does change the options.
    b->addCURLOpt(0x100);
    EXPECT_FALSE(a->isEqualTo(*b));
    EXPECT_FALSE(b->isEqualTo(*a));
}

TEST_F(CFTPHostTest, OptionBits) {
    CFTPHost h;
    h.addCURLOpt(0x3);
    EXPECT_TRUE(h.checkCURLOpt(0x2));
    h.removeCURLOpt(0x1);
    EXPECT_FALSE(h.checkCURLOpt(0x1));
    EXPECT_EQ(h.hostOption(), 0x2u);
}

// A worker thread changes and saves the record while another reads and
// archives it; every read must see one of the two whole states.
TEST_F(CFTPHostTest, ConcurrentChangeAndSaveNeverShowsAHalfWrittenRecord) {
    auto host = sampleHost();
    // Set before the writer starts, because the saved file is looked up by this GUID at the end.
    host->setHostGUUID(kFTPHostGUID);
    host->setHostAddress("a.test");
    host->setUserName("a-user");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i) {
            // Held until the end of the pass, so both setters and the save form one step for the
            // reader.
            auto lock = host->lockFields();
            // The last pass has i = 49, which is odd, so the record ends as "a.test" and "a-user",
            // the values expected from the file.
            bool odd = i % 2;
            host->setHostAddress(odd ? "a.test" : "b.test");
            host->setUserName(odd ? "a-user" : "b-user");
            host->coverSaveToFile();
        }
        done = true;
    });
    int mismatches = 0;
    while (!done) {
        // One lock covers both reads; with a lock for each, the writer could change the record
        // between them and the first letters would differ.
        auto lock = host->lockFields();
        auto address = host->hostAddress();
        auto user = host->userName();
        if (address->substr(0, 1) != user->substr(0, 1)) ++mismatches;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    auto back = std::dynamic_pointer_cast<CFTPHost>(CHostObject::hostObjectWithSavedFile(kFTPHostGUID));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->hostAddress(), "a.test");
    EXPECT_EQ(back->userName(), "a-user");
}

}  // namespace
