/*
 * Exercises saved server records: their flags, equality, GUID rules, archive files and IPv4
 * look-up. Most file tests run the same path, from a host object through an archive named by its
 * GUID to `hostObjectWithSavedFile`, which answers with nothing when the name, the GUID inside or
 * the class does not fit. `RawHost` puts archives on that path that a host would not write itself.
 * The look-up tests swap the resolver in the shared `CoreHooks` and watch the answers through
 * `RecordingDelegate`.
 */
#include "core/CHostObject.h"

#include "core/CoreHooks.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::FileManager;
using platform::TextUtils;

const std::string kGUID = "0F8C2A41-6B7D-4E35-9A10-3C5D7E9F1B24";

class CHostObjectTest : public quilltest::TestContainer {
protected:
    void TearDown() override {
        // The look-up test installs a lambda that refers to a vector local to its body. The hook
        // outlives the test, so it must be dropped here or a later look-up would write into a dead
        // vector.
        CoreHooks::change([&](CoreHooks& hooks) { hooks.resolveIPv4 = nullptr; });
        quilltest::TestContainer::TearDown();
    }
    static std::string savedPath(const std::string& name) {
        return TextUtils::pathByAppendingComponent(CHostObject::hostConfPath(), name);
    }
};

// Writes a base-class archive with only the keys a test chooses.
class RawHost : public platform::Archivable {
public:
    explicit RawHost(std::function<void(platform::KeyedArchiver&)> write) : write_(std::move(write)) {}
    // Borrowing the host's class name makes the unarchiver build a `CHostObject` from these keys,
    // which is why `initWithCoder` below can stay empty.
    std::string archiveClassName() const override { return CHostObject::kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override { write_(coder); }
    void initWithCoder(const platform::KeyedUnarchiver&) override {}

private:
    std::function<void(platform::KeyedArchiver&)> write_;
};

// Keeps every address and counts failures, so a test can tell one report from several. The tests
// read it right after `loadIPAddress` returns, so the reports must arrive before that return.
struct RecordingDelegate : CHostResolvHostDelegate {
    std::vector<std::string> addresses;
    int failures = 0;
    void didRecvHostIPAddress(const std::string& address) override { addresses.push_back(address); }
    void didResolvHostFailed() override { ++failures; }
};

TEST_F(CHostObjectTest, FlagOperations) {
    CHostObject host;
    host.addHostFlag(CHostObject::kHostFlagChosenLast);
    host.addHostFlag(CHostObject::kHostFlagMarkedForDeletion);
    EXPECT_TRUE(host.checkHostFlag(CHostObject::kHostFlagChosenLast | 1));
    host.removeHostFlag(CHostObject::kHostFlagChosenLast);
    EXPECT_FALSE(host.checkHostFlag(CHostObject::kHostFlagChosenLast));
    // Comparing the whole value, not one bit, shows that removing a flag leaves the other one set
    // and nothing else behind.
    EXPECT_EQ(host.hostFlag(), CHostObject::kHostFlagMarkedForDeletion);
}

TEST_F(CHostObjectTest, Equality) {
    struct Case {
        const char* name;
        std::function<void(CHostObject&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", [](CHostObject&) {}, true},
        {"flag differs", [](CHostObject& h) { h.addHostFlag(CHostObject::kHostFlagChosenLast); }, false},
        {"type differs", [](CHostObject& h) { h.setHostType(CHostObject::kHostTypeSFTP); }, false},
        {"GUID differs", [](CHostObject& h) { h.setHostGUUID("other"); }, false},
        {"GUID absent on one side", [](CHostObject& h) { h.setHostGUUID(std::nullopt); }, false},
        {"name differs", [](CHostObject& h) { h.setHostName("b"); }, false},
        {"empty name is not an absent one", [](CHostObject& h) { h.setHostName(""); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHostObject a, b;
        // Both sides start with the same three fields and flag, so each case is decided by its
        // single change to `b`.
        for (CHostObject* h : {&a, &b}) {
            h->setHostType(CHostObject::kHostTypeFTP);
            h->setHostGUUID(kGUID);
            h->setHostName("a");
        }
        c.change(b);
        EXPECT_EQ(a.isEqualTo(b), c.equal);
        // Asked in both directions because a value absent on one side only could be handled
        // differently depending on which object does the comparing.
        EXPECT_EQ(b.isEqualTo(a), c.equal);
    }
    // Two hosts with nothing set are equal: a GUID or name missing on both sides is no difference.
    CHostObject bare1, bare2;
    EXPECT_TRUE(bare1.isEqualTo(bare2));
}

TEST_F(CHostObjectTest, SaveGivesGuidAndFileNamedByIt) {
    auto host = std::make_shared<CHostObject>();
    host->setHostName("home");
    host->setHostType(CHostObject::kHostTypeFTP);
    host->setHostFlag(CHostObject::kHostFlagChosenLast);
    // No GUID was set, so saving has to make one and keep it in the object; the file name below is
    // built from it.
    ASSERT_TRUE(host->coverSaveToFile());
    ASSERT_TRUE(host->hostGUUID());
    EXPECT_TRUE(CHostObject::isValidHostGUUID(*host->hostGUUID()));
    EXPECT_TRUE(FileManager::fileExistsAtPath(savedPath(*host->hostGUUID())));

    auto back = CHostObject::hostObjectWithSavedFile(*host->hostGUUID());
    ASSERT_TRUE(back);
    // `isEqualTo` covers type, flag, GUID and name, so this one check proves that all four survive
    // the archive.
    EXPECT_TRUE(back->isEqualTo(*host));

    EXPECT_TRUE(host->deleteSavedFile());
    EXPECT_FALSE(FileManager::fileExistsAtPath(savedPath(*host->hostGUUID())));
    // The GUID stays in the object after the deletion, so the second call looks for a file that is
    // gone and reports failure.
    EXPECT_FALSE(host->deleteSavedFile());

    // A host that never got a GUID has no file to remove, and that counts as success, unlike the
    // missing file above.
    CHostObject never;
    EXPECT_TRUE(never.deleteSavedFile());
}

TEST_F(CHostObjectTest, AbsentKeysReadAsEmpty) {
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(RawHost([](platform::KeyedArchiver& c) {
        c.encodeString("kHostGUUID", kGUID);
    }));
    ASSERT_TRUE(bytes);
    auto host = std::dynamic_pointer_cast<CHostObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, {CHostObject::kArchiveClassName}));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->hostGUUID(), kGUID);
    // A missing name reads as absent, not as empty text; equality treats those two as different.
    // Missing numbers read as zero.
    EXPECT_FALSE(host->hostName());
    EXPECT_EQ(host->hostType(), 0);
    EXPECT_EQ(host->hostFlag(), 0u);
}

TEST_F(CHostObjectTest, GuidShape) {
    struct Case {
        std::string guid;
        bool valid;
    };
    // One "smb-" or "website-" prefix may precede the 36 characters, and hex digits may be in
    // either case. Length alone is not enough: "../" plus the GUID from its fourth character is 3
    // + 33 = 36 characters long and must still fail, as must a "G" in the last place or an "x"
    // where the first hyphen belongs.
    const Case cases[] = {
        {kGUID, true},
        {"0f8c2a41-6b7d-4e35-9a10-3c5d7e9f1b24", true},
        {"smb-" + kGUID, true},
        {"website-" + kGUID, true},
        {"smb-smb-" + kGUID, false},
        {"ftp-" + kGUID, false},
        {"", false},
        {"..", false},
        {"../" + kGUID.substr(3), false},
        {kGUID + "/x", false},
        {kGUID.substr(0, 35) + "G", false},
        {"0F8C2A41x6B7D-4E35-9A10-3C5D7E9F1B24", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CHostObject::isValidHostGUUID(c.guid), c.valid) << c.guid;
}

// A record whose GUID came from a crafted file must not write or delete
// anything outside the saved-server folder.
TEST_F(CHostObjectTest, CraftedGuidIsRefused) {
    std::string victim = TextUtils::pathByAppendingComponent(documents(), "victim");
    ASSERT_TRUE(FileManager::writeAtomically(victim, std::string_view("keep")));
    // "smb-../../victim" carries an accepted prefix, so the part after the prefix must be checked
    // too.
    for (const std::string guid : {"../victim", "../x", "/tmp/x", "smb-../../victim", ""}) {
        SCOPED_TRACE(guid);
        CHostObject host;
        host.setHostGUUID(guid);
        // An empty GUID is refused here, whereas an absent one is replaced by a new GUID on saving
        // and makes deletion succeed.
        EXPECT_FALSE(host.coverSaveToFile());
        EXPECT_FALSE(host.deleteSavedFile());
    }
    EXPECT_EQ(FileManager::readTextFile(victim), "keep");
    EXPECT_FALSE(FileManager::fileExistsAtPath(TextUtils::pathByAppendingComponent(documents(), "x")));
    // The folder may be missing or empty; either shows that no refused save left a file in it.
    auto left = FileManager::contentsOfDirectory(CHostObject::hostConfPath());
    EXPECT_TRUE(!left || left->empty());
}

TEST_F(CHostObjectTest, SavedFileIsReadOnlyWhenGuidMatchesItsName) {
    // The helper below archives straight into this folder without going through `coverSaveToFile`,
    // so the folder has to exist first.
    ASSERT_TRUE(FileManager::createDirectory(CHostObject::hostConfPath()));
    // Takes the file name and the GUID inside separately, so that the two can contradict each
    // other.
    auto write = [&](const std::string& name, const std::string& guid) {
        return platform::KeyedArchiver::archiveRootObjectToFile(
            RawHost([guid](platform::KeyedArchiver& c) { c.encodeString("kHostGUUID", guid); }), savedPath(name));
    };
    // Well formed but different from the file name, so its refusal comes from the mismatch and not
    // from its shape.
    const std::string other = "11111111-2222-3333-4444-555555555555";
    ASSERT_TRUE(write(kGUID, "../x"));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(kGUID));
    ASSERT_TRUE(write(kGUID, other));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(kGUID));
    // Same path and same writer as the two refused archives; only the GUID inside now fits, so it
    // alone decided the outcome.
    ASSERT_TRUE(write(kGUID, kGUID));
    EXPECT_TRUE(CHostObject::hostObjectWithSavedFile(kGUID));
    // Names that are no GUID are never opened, even when they exist.
    ASSERT_TRUE(write("notes", "notes"));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile("notes"));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile("../" + kGUID));
}

TEST_F(CHostObjectTest, SavedFileOfAClassOutsideTheListIsRefused) {
    ASSERT_TRUE(FileManager::createDirectory(CHostObject::hostConfPath()));
    CHostObject host;
    host.setHostGUUID(kGUID);
    ASSERT_TRUE(host.coverSaveToFile());
    // The file is a good host archive; it is refused only because the caller's class list does not
    // name the host class.
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(kGUID, {"CFileObject"}));
    FileManager::writeAtomically(savedPath(kGUID), std::string_view("not an archive"));
    EXPECT_FALSE(CHostObject::hostObjectWithSavedFile(kGUID));
}

TEST_F(CHostObjectTest, LoadIPAddressReportsFirstAddressOrFailure) {
    std::vector<std::string> asked;
    CoreHooks::change([&](CoreHooks& hooks) {
        // Three kinds of answer: a list with two addresses, a list with none, and no list at all.
        // Each name asked for is recorded, so the test can also prove that no look-up took place.
        hooks.resolveIPv4 = [&](const std::string& name) -> std::optional<std::vector<std::string>> {
            asked.push_back(name);
            if (name == "multi.test") return std::vector<std::string>{"10.0.0.7", "10.0.0.8"};
            if (name == "empty.test") return std::vector<std::string>{};
            return std::nullopt;
        };
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    CHostObject host;
    host.setDelegate(delegate);

    EXPECT_TRUE(host.loadIPAddress("multi.test"));
    EXPECT_EQ(delegate->addresses, std::vector<std::string>{"10.0.0.7"});
    EXPECT_FALSE(host.loadIPAddress("nowhere.test"));
    EXPECT_FALSE(host.loadIPAddress("empty.test"));
    // One failure for the missing answer and one for the empty list: a successful look-up without
    // addresses counts as failed.
    EXPECT_EQ(delegate->failures, 2);

    // Empty and absent names fail without a look-up.
    asked.clear();
    EXPECT_FALSE(host.loadIPAddress(""));
    EXPECT_FALSE(host.loadIPAddress(std::nullopt));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(delegate->failures, 4);

    // Without a delegate the answer alone tells.
    CHostObject lone;
    EXPECT_TRUE(lone.loadIPAddress("multi.test"));
}

TEST_F(CHostObjectTest, SystemLookupOfANumericAddress) {
    auto delegate = std::make_shared<RecordingDelegate>();
    CHostObject host;
    host.setDelegate(delegate);
    // No resolver hook is installed here, and a numeric address needs no name server, so the test
    // works without a network.
    EXPECT_TRUE(host.loadIPAddress("127.0.0.1"));
    EXPECT_EQ(delegate->addresses, std::vector<std::string>{"127.0.0.1"});
}

}  // namespace
