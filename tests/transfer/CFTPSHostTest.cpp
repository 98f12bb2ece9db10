/*
 * Checks that an FTPS host record survives a save, a reload and a delete, that a record file
 * lacking the certificate fields still loads, and which fields count when two records are
 * compared. One builder supplies a filled-in record to the round trip and to the comparison table,
 * while the migration case writes its own raw archive. The password is followed through both
 * stores: after a save it must be absent from the record file and present in the keychain, and
 * after a delete it must be gone from the keychain.
 */
#include "transfer/CFTPSHost.h"

#include "HostTestSupport.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using hosttest::fileHoldsText;
using hosttest::keychainHoldsText;
using hosttest::savedFilePath;

const std::string kFTPSHostGUID = "A1B2C3D4-E5F6-4789-8ABC-DEF012345678";
const std::string kFTPSHostPassword = "tls-Pa55word";
// Stands for a DER certificate: binary, with zero bytes inside.
const std::vector<uint8_t> kCertificate = {0x30, 0x82, 0x01, 0x00, 0x00, 0xff, 0x30, 0x0d};

using CFTPSHostTest = quilltest::TestContainer;

// Builds a new record at each call, so a change made to one leaves the next untouched. The trust
// flag, subject, dates and certificate are all filled in, so clearing or changing one of them
// makes a real difference.
std::shared_ptr<CFTPSHost> ftpsSampleHost() {
    auto h = std::make_shared<CFTPSHost>();
    h->setHostName("secure");
    h->setHostAddress("ftps.example.test");
    h->setHostPort(990);
    h->setUserName("carol");
    h->setUserPassword(kFTPSHostPassword);
    h->setIsTrustHost(true);
    h->setCertSubject("CN=ftps.example.test");
    h->setCertStartDate("Jan  1 00:00:00 2024 GMT");
    h->setCertExpireDate("Jan  1 00:00:00 2034 GMT");
    h->setTrustedCertificate(kCertificate);
    return h;
}

TEST_F(CFTPSHostTest, SaveReloadDeleteKeepsCertificateFieldsAndPasswordInKeychain) {
    auto host = ftpsSampleHost();
    EXPECT_EQ(host->hostType(), CHostObject::kHostTypeFTPS);
    ASSERT_TRUE(host->coverSaveToFile());
    // The builder sets no GUID, yet one must exist once the save has succeeded, because the result
    // is dereferenced without a check.
    std::string guid = *host->hostGUUID();
    EXPECT_FALSE(fileHoldsText(savedFilePath(guid), kFTPSHostPassword));
    EXPECT_TRUE(keychainHoldsText(kFTPSHostPassword));

    // The cast gives null when loading fails and also when the loaded record is of another class,
    // so the assert below covers both.
    auto back = std::dynamic_pointer_cast<CFTPSHost>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*host));
    EXPECT_TRUE(back->isTrustHost());
    EXPECT_EQ(back->certSubject(), "CN=ftps.example.test");
    EXPECT_EQ(back->certStartDate(), "Jan  1 00:00:00 2024 GMT");
    EXPECT_EQ(back->certExpireDate(), "Jan  1 00:00:00 2034 GMT");
    // Needs its own check, because isEqualTo leaves the certificate bytes out, as the Equality
    // table shows.
    EXPECT_EQ(back->trustedCertificate(), kCertificate);
    EXPECT_EQ(back->userPassword(), kFTPSHostPassword);
    EXPECT_EQ(back->hostPort(), 990u);

    EXPECT_TRUE(back->deleteSavedFile());
    EXPECT_FALSE(keychainHoldsText(kFTPSHostPassword));
    // With the file already gone, a second delete has to report false.
    EXPECT_FALSE(back->deleteSavedFile());
}

// A file written before the certificate and secrets rules: no certificate
// fields, the password inside.
TEST_F(CFTPSHostTest, OldFileWithoutCertificateFieldsIsReadAndMigrated) {
    // The same GUID is passed as the record's key and encoded inside it, so the load below asks
    // for the record that was just written.
    ASSERT_TRUE(hosttest::writeRawRecordFile(kFTPSHostGUID, CFTPSHost::kArchiveClassName, [](platform::KeyedArchiver& c) {
        c.encodeString("kHostName", std::string("old"));
        c.encodeInt64("kHostType", CHostObject::kHostTypeFTPS);
        c.encodeString("kHostGUUID", kFTPSHostGUID);
        c.encodeString("kHostAddress", std::string("10.0.0.5"));
        c.encodeString("kUserPassword", kFTPSHostPassword);
    }));
    auto old = std::dynamic_pointer_cast<CFTPSHost>(CHostObject::hostObjectWithSavedFile(kFTPSHostGUID));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isTrustHost());
    EXPECT_FALSE(old->certSubject());
    EXPECT_FALSE(old->certStartDate());
    EXPECT_FALSE(old->certExpireDate());
    EXPECT_FALSE(old->trustedCertificate());
    EXPECT_EQ(old->userPassword(), kFTPSHostPassword);

    // The password must be out of the file after this save. The reload that follows then shows it
    // can still be found although the file no longer holds its text.
    ASSERT_TRUE(old->coverSaveToFile());
    EXPECT_FALSE(fileHoldsText(savedFilePath(kFTPSHostGUID), kFTPSHostPassword));
    auto again = std::dynamic_pointer_cast<CFTPSHost>(CHostObject::hostObjectWithSavedFile(kFTPSHostGUID));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userPassword(), kFTPSHostPassword);
}

TEST_F(CFTPSHostTest, Equality) {
    struct Case {
        const char* name;
        std::function<void(CFTPSHost&)> change;
        bool equal;
    };
    // Each row makes at most one change to the sample, so a wrong answer points at a single field.
    // The "start absent" row sets a filled optional against an empty one.
    const Case cases[] = {
        {"same fields", [](CFTPSHost&) {}, true},
        {"trust differs", [](CFTPSHost& h) { h.setIsTrustHost(false); }, false},
        {"subject differs", [](CFTPSHost& h) { h.setCertSubject("CN=other"); }, false},
        {"start absent", [](CFTPSHost& h) { h.setCertStartDate(std::nullopt); }, false},
        {"end differs", [](CFTPSHost& h) { h.setCertExpireDate("never"); }, false},
        {"FTP field differs", [](CFTPSHost& h) { h.setHostOption(1); }, false},
        // The accepted certificate is no part of the comparison.
        {"certificate bytes differ", [](CFTPSHost& h) { h.setTrustedCertificate(std::nullopt); }, true},
    };
    hosttest::expectEqualityCases(ftpsSampleHost, cases);
    // An FTP record with the same FTP fields is a different kind.
    CFTPHost plain;
    // Both records are default-built, so no field was set differently by the test. The question is
    // put both ways round because the answer must be symmetric.
    CFTPSHost secure;
    EXPECT_FALSE(secure.isEqualTo(plain));
    EXPECT_FALSE(plain.isEqualTo(secure));
}

}  // namespace
