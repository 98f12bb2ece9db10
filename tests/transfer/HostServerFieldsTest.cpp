// The server fields every FTP, FTPS, SFTP and SMB record shares: the same
// cases run over each record kind.
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSMBHost.h"

#include "HostTestSupport.h"
#include "core/CSecureValueStore.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace {

using hosttest::fileHoldsText;
using hosttest::hostConfHoldsText;
using hosttest::keychainHoldsText;
using hosttest::savedFilePath;

const std::string kUUID = "6E0B9F3C-2D41-4A8E-B7C5-90F1D2E3A4B5";
// The tests search raw file bytes for this text, so it must stay distinctive: if another sample
// field contained it, the checks that a file does not hold the password would fail.
const std::string kPassword = "s3cr3t-Pa55word";

// SMB records are named with their prefix.
template <class Record>
std::string savedGUID() {
    // The result serves both as the file name and as the kHostGUUID written inside the file, so
    // that the two agree in the hand-written record.
    return std::is_same_v<Record, CSMBHost> ? CSMBHost::kGUIDPrefix + kUUID : kUUID;
}

// The shared fields, and a field of the record's own kind, so a reloaded
// record that compares equal also kept what is its own.
template <class Record>
std::shared_ptr<Record> hostServerFieldsSampleHost() {
    // Each call builds a new record, which lets the equality cases change one sample without
    // touching the other.
    auto h = std::make_shared<Record>();
    h->setHostName("office");
    h->setHostAddress("files.example.test");
    h->setHostPort(2121);
    h->setUserName("anna");
    h->setUserPassword(kPassword);
    h->setDefaultLocalPath("/docs/in");
    h->setDefaultRemotePath("/pub");
    // The setters below exist only in some kinds, so the choice is made at compile time.
    // is_base_of also holds for CFTPHost itself and so covers what derives from it, while is_same
    // picks exactly one kind.
    if constexpr (std::is_base_of_v<CFTPHost, Record>) h->setHostOption(0x5);
    if constexpr (std::is_same_v<Record, CFTPSHost>) h->setCertSubject("CN=files.example.test");
    if constexpr (std::is_same_v<Record, CSFTPHost>) h->setKeyfileName("id_rsa");
    if constexpr (std::is_same_v<Record, CSMBHost>) h->setHostWorkGroup("OFFICE");
    return h;
}

// Typed tests need a fixture template with one type parameter. The alias supplies it and ignores
// Record, as the container set-up is the same for each kind.
template <class Record>
using HostServerFieldsTest = quilltest::TestContainer;

using RecordKinds = ::testing::Types<CFTPHost, CFTPSHost, CSFTPHost, CSMBHost>;
// Each TYPED_TEST below is built and run once per kind in this list, with TypeParam as the kind. A
// kind added here must also work with savedGUID and the sample record.
TYPED_TEST_SUITE(HostServerFieldsTest, RecordKinds);

TYPED_TEST(HostServerFieldsTest, NewRecordHasNoServerFields) {
    TypeParam h;
    // A field that was never set must read as no value, which is different from an empty text. The
    // port has no such state and reads 0.
    EXPECT_FALSE(h.hostAddress());
    EXPECT_EQ(h.hostPort(), 0u);
    EXPECT_FALSE(h.userName());
    EXPECT_FALSE(h.userPassword());
    EXPECT_FALSE(h.defaultLocalPath());
    EXPECT_FALSE(h.defaultRemotePath());
}

TYPED_TEST(HostServerFieldsTest, SaveReloadDeleteKeepsPasswordOnlyInKeychain) {
    auto host = hostServerFieldsSampleHost<TypeParam>();
    ASSERT_TRUE(host->coverSaveToFile());
    std::string guid = *host->hostGUUID();

    EXPECT_FALSE(fileHoldsText(savedFilePath(guid), kPassword));
    // This is the control for the check above: fileHoldsText also returns false when the file
    // cannot be read, so finding the address shows that the file was read and that its texts are
    // searchable.
    EXPECT_TRUE(fileHoldsText(savedFilePath(guid), "files.example.test"));
    // Finding the password here also gives meaning to the later checks that it is gone from the
    // keychain file.
    EXPECT_TRUE(keychainHoldsText(kPassword));

    // The loader returns the base type, so the cast also checks that the record came back as its
    // own kind.
    auto back = std::dynamic_pointer_cast<TypeParam>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualTo(*host));
    EXPECT_EQ(back->userPassword(), kPassword);
    EXPECT_EQ(back->hostPort(), 2121u);
    EXPECT_EQ(back->defaultLocalPath(), "/docs/in");

    // Clearing the password removes its keychain entry.
    back->setUserPassword("");
    ASSERT_TRUE(back->coverSaveToFile());
    EXPECT_FALSE(keychainHoldsText(kPassword));
    // The password is stored again so that the deletion below has a keychain entry to remove;
    // without this the last two checks would hold before deleteSavedFile() ran.
    back->setUserPassword(kPassword);
    ASSERT_TRUE(back->coverSaveToFile());

    EXPECT_TRUE(back->deleteSavedFile());
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(savedFilePath(guid)));
    EXPECT_FALSE(keychainHoldsText(kPassword));
    // The text search would miss an entry left behind with another value, so the key itself is
    // looked up as well.
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey(CHostObject::secureKeyForField(guid, "kUserPassword")));
}

// The record archived inside another archive (a task file) carries no
// password and finds it again by its GUID.
TYPED_TEST(HostServerFieldsTest, EmbeddedCopyHasNoPasswordAndReadsItBack) {
    auto host = hostServerFieldsSampleHost<TypeParam>();
    // Only the secure fields are stored and no record file is saved, so the keychain is the one
    // place from which the copy can get its password.
    ASSERT_TRUE(host->storeSecureFields());
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*host);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()).find(kPassword), std::string::npos);
    // The list of accepted classes names just the base record class, and the cast then checks that
    // the actual kind was restored.
    auto copy = std::dynamic_pointer_cast<TypeParam>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHostObject::kArchiveClassName}));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->userPassword(), kPassword);
    EXPECT_TRUE(copy->isEqualTo(*host));
    EXPECT_FALSE(hostConfHoldsText(kPassword));
}

TYPED_TEST(HostServerFieldsTest, OldFileWithPasswordIsReadAndMigrated) {
    const std::string guid = savedGUID<TypeParam>();
    // The file is written key by key instead of through a record, because saving a record would
    // keep the password out of it.
    ASSERT_TRUE(hosttest::writeRawRecordFile(guid, TypeParam::kArchiveClassName, [&](platform::KeyedArchiver& c) {
        c.encodeString("kHostName", std::string("old"));
        c.encodeInt64("kHostType", TypeParam().hostType());
        c.encodeString("kHostGUUID", guid);
        c.encodeString("kHostAddress", std::string("10.1.2.3"));
        c.encodeInt64("kHostPort", 21);
        c.encodeString("kUserName", std::string("bob"));
        c.encodeString("kUserPassword", kPassword);
    }));
    // Shows that the old file really starts with a readable password, so that its absence after
    // the save proves the move.
    ASSERT_TRUE(fileHoldsText(savedFilePath(guid), kPassword));

    auto old = std::dynamic_pointer_cast<TypeParam>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->userPassword(), kPassword);
    EXPECT_EQ(old->hostAddress(), "10.1.2.3");
    EXPECT_EQ(old->hostPort(), 21u);
    EXPECT_EQ(old->userName(), "bob");
    EXPECT_FALSE(old->defaultRemotePath());
    // The file has no option key, and a missing number must read as 0.
    if constexpr (std::is_base_of_v<CFTPHost, TypeParam>) {
        EXPECT_EQ(old->hostOption(), 0u);
    }

    // Saving is the step that moves the password from the file to the keychain. The GUID must not
    // change, so that the same file is replaced.
    ASSERT_TRUE(old->coverSaveToFile());
    EXPECT_EQ(old->hostGUUID(), guid);
    EXPECT_FALSE(fileHoldsText(savedFilePath(guid), kPassword));
    EXPECT_TRUE(keychainHoldsText(kPassword));
    // The file no longer holds the password, so this second load must get it from the keychain.
    auto again = std::dynamic_pointer_cast<TypeParam>(CHostObject::hostObjectWithSavedFile(guid));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userPassword(), kPassword);
}

// A crafted file with a GUID that leaves the folder: not accepted as a saved
// record, and a copy that does get read (inside another archive) can neither
// save nor delete outside .hostConf nor pick up keychain entries.
TYPED_TEST(HostServerFieldsTest, CraftedGuidChangesNothingOutsideHostConf) {
    // Stands for a file outside the records folder. Its text is compared at the end, so an
    // overwrite and a deletion would both show.
    std::string victim = platform::TextUtils::pathByAppendingComponent(this->documents(), "x");
    ASSERT_TRUE(platform::FileManager::writeAtomically(victim, std::string_view("keep")));
    // An entry is planted under the key the crafted GUID leads to. It must not be read into the
    // record, replaced by "new" or removed.
    ASSERT_TRUE(CSecureValueStore::storeSecureValueForKey("other", CHostObject::secureKeyForField("../x", "kUserPassword")));
    auto writeCrafted = [](platform::KeyedArchiver& c) {
        c.encodeString("kHostGUUID", std::string("../x"));
        c.encodeString("kHostAddress", std::string("evil.test"));
    };
    // The file name is well formed, so only the GUID inside the file points elsewhere.
    const std::string guid = savedGUID<TypeParam>();
    ASSERT_TRUE(hosttest::writeRawRecordFile(guid, TypeParam::kArchiveClassName, writeCrafted));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(guid));

    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(
        hosttest::RawRecord(TypeParam::kArchiveClassName, writeCrafted));
    ASSERT_TRUE(bytes);
    auto crafted = std::dynamic_pointer_cast<TypeParam>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHostObject::kArchiveClassName}));
    ASSERT_TRUE(crafted);
    EXPECT_FALSE(crafted->userPassword());
    // Gives the save a password to store, so that a write to the planted keychain entry would be
    // noticed.
    crafted->setUserPassword("new");
    EXPECT_FALSE(crafted->coverSaveToFile());
    EXPECT_FALSE(crafted->deleteSavedFile());

    EXPECT_EQ(platform::FileManager::readTextFile(victim), "keep");
    // The folder must hold exactly the planted file: refusing a record does not delete it, and the
    // failed save leaves nothing new.
    EXPECT_EQ(platform::FileManager::contentsOfDirectory(CHostObject::hostConfPath()), std::vector<std::string>{guid});
    EXPECT_EQ(CSecureValueStore::getSecureValueForKey(CHostObject::secureKeyForField("../x", "kUserPassword")), "other");
}

TYPED_TEST(HostServerFieldsTest, Equality) {
    struct Case {
        const char* name;
        std::function<void(TypeParam&)> change;
        bool equal;
    };
    // The first case shows that two untouched samples are equal, so each false below comes from
    // the one change made.
    const Case cases[] = {
        {"same fields", [](TypeParam&) {}, true},
        {"port differs", [](TypeParam& h) { h.setHostPort(21); }, false},
        {"address differs", [](TypeParam& h) { h.setHostAddress("other.test"); }, false},
        {"user differs", [](TypeParam& h) { h.setUserName("bob"); }, false},
        {"password differs", [](TypeParam& h) { h.setUserPassword("x"); }, false},
        {"password absent", [](TypeParam& h) { h.setUserPassword(std::nullopt); }, false},
        {"local folder differs", [](TypeParam& h) { h.setDefaultLocalPath("/other"); }, false},
        {"remote folder differs", [](TypeParam& h) { h.setDefaultRemotePath("/"); }, false},
        {"flag differs", [](TypeParam& h) { h.addHostFlag(CHostObject::kHostFlagChosenLast); }, false},
        {"name differs", [](TypeParam& h) { h.setHostName("home"); }, false},
        {"kind differs", [](TypeParam& h) { h.setHostType(CHostObject::kHostTypeNone); }, false},
    };
    hosttest::expectEqualityCases(hostServerFieldsSampleHost<TypeParam>, cases);
    // A bare base record of the same kind is not equal.
    CHostObject base;
    // With the same host type on both sides, the type number cannot be what makes the two unequal.
    base.setHostType(TypeParam().hostType());
    TypeParam bare;
    EXPECT_FALSE(bare.isEqualTo(base));
}

}  // namespace
