/*
 * Checks that object graphs survive being archived and read back, and that damaged, hostile or
 * unlisted input yields nothing. Small record classes write their fields by key in encodeWithCoder
 * and read them back in initWithCoder; the fixture registers those classes by name, and each read
 * passes a list of the class names it allows. Some tests write real objects, while others build
 * the archive's property list by hand to reach shapes the writer would not make. The last test has
 * Python read an archive, so the format is also judged by an independent reader.
 */
#include "TestContainer.h"
#include "TestEnvironment.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "platform/services/Archivable.h"
#include "platform/services/Container.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::Archivable;
using platform::ArchiveClassRegistry;
using platform::Date;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;
using platform::PlistUid;
using platform::PlistValue;
using platform::PropertyList;

namespace {

// A server-like record nested inside tasks.
struct QTHost : Archivable {
    std::optional<std::string> name;
    int64_t port = 0;
    // Has to be the same text SetUp registers, since the archive carries this name and the reader
    // finds the class by it.
    std::string archiveClassName() const override { return "QTHost"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString("kName", name);
        c.encodeInt64("kPort", port);
    }
    // A missing key or a value of another kind decodes to nothing, so name stays empty and port
    // becomes 0.
    void initWithCoder(const KeyedUnarchiver& c) override {
        name = c.decodeString("kName");
        port = c.decodeInt64("kPort").value_or(0);
    }
};

// A task-like record holding every kind of value, a nested object, an array
// of objects and a chain of followers.
struct QTTask : Archivable {
    std::optional<std::string> text;
    int64_t flags = 0;
    int32_t small = 0;
    bool on = false;
    double progress = 0;
    std::optional<Date> when;
    std::optional<std::vector<uint8_t>> blob;
    std::optional<PlistValue> number;  // kept as a number object
    std::optional<PlistValue> extra;   // arrays and dictionaries of plain values
    std::shared_ptr<QTHost> host;
    // Held by the base type, so a test must cast an element to QTHost to see its fields.
    std::vector<std::shared_ptr<Archivable>> hosts;
    std::shared_ptr<QTTask> next;

    std::string archiveClassName() const override { return "QTTask"; }
    // The keys here must stay the same as those in initWithCoder; one that differs would read back
    // as its default with no error.
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeString("kText", text);
        c.encodeInt64("kFlags", flags);
        c.encodeInt32("kSmall", small);
        c.encodeBool("kOn", on);
        c.encodeDouble("kProgress", progress);
        c.encodeDate("kWhen", when);
        c.encodeData("kBlob", blob);
        c.encodeValue("kNumber", number);
        c.encodeValue("kExtra", extra);
        c.encodeObject("kHost", host);
        c.encodeObjectArray("kHosts", hosts);
        // The key is left out at the end of a chain, while a null kHost is still handed to the
        // encoder. Between them, the two fields cover both an absent key and a nil value.
        if (next) c.encodeObject("kNext", next);
    }
    void initWithCoder(const KeyedUnarchiver& c) override {
        text = c.decodeString("kText");
        // The default is unlike any flags value the tests store, so a stored 0 can be told from a
        // key that could not be read.
        flags = c.decodeInt64("kFlags").value_or(0x80000000);
        small = c.decodeInt32("kSmall").value_or(0);
        on = c.decodeBool("kOn").value_or(false);
        progress = c.decodeDouble("kProgress").value_or(0);
        when = c.decodeDate("kWhen");
        blob = c.decodeData("kBlob");
        number = c.decodeValue("kNumber");
        extra = c.decodeValue("kExtra");
        host = c.decodeObject<QTHost>("kHost");
        // When the key gives no array, hosts keeps the empty vector it was constructed with.
        if (auto list = c.decodeObjectArray("kHosts")) hosts = *list;
        next = c.decodeObject<QTTask>("kNext");
    }
};

// Differs from QTTask only in its name and inherits both coding methods, so a round trip shows
// whether the class itself was kept.
struct QTSecureTask : QTTask {
    std::string archiveClassName() const override { return "QTSecureTask"; }
};

// The node of the hand-made hostile archives.
struct QTNode : Archivable {
    std::shared_ptr<QTNode> next;
    std::optional<std::string> name;
    std::string archiveClassName() const override { return "QTNode"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeObject("next", next);
        c.encodeString("name", name);
    }
    void initWithCoder(const KeyedUnarchiver& c) override {
        next = c.decodeObject<QTNode>("next");
        name = c.decodeString("name");
    }
};

// QTSecureTask is left out on purpose: it is still admitted through QTTask, the parent it is
// registered with.
const std::set<std::string> kTaskClasses{"QTTask", "QTHost"};

class KeyedArchiverTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        // An override hides the base SetUp, so it has to be called by hand.
        TestContainer::SetUp();
        ArchiveClassRegistry::registerType<QTHost>("QTHost");
        ArchiveClassRegistry::registerType<QTTask>("QTTask");
        ArchiveClassRegistry::registerType<QTSecureTask>("QTSecureTask", {"QTTask"});
        ArchiveClassRegistry::registerType<QTNode>("QTNode");
    }

    static std::shared_ptr<QTHost> makeHost(const std::string& name, int64_t port) {
        auto h = std::make_shared<QTHost>();
        h->name = name;
        h->port = port;
        return h;
    }

    // Hands back a QTSecureTask through a QTTask pointer; callers archive it by reference, and the
    // virtual class name decides what is written.
    static std::shared_ptr<QTTask> fullTask() {
        auto t = std::make_shared<QTSecureTask>();
        t->text = "résumé.pdf";
        // Sets the top bit and bit 1, which as a signed number is -(2^63) + 2. A path that
        // narrowed the value to 32 bits or went through a double would change it, and the Python
        // test looks for this exact number.
        t->flags = static_cast<int64_t>(0x8000000000000002ull);
        t->small = -7;
        t->on = true;
        // 0.625 and the .25 in the date below have exact binary forms, so they can come back
        // without rounding.
        t->progress = 0.625;
        t->when = Date(1709671260.25);
        t->blob = std::vector<uint8_t>{0, 0xFF, 0x10};
        // 2^40 does not fit in 32 bits, so this needs a full 64-bit integer.
        t->number = PlistValue(int64_t{1} << 40);
        t->extra = PlistValue(PlistValue::Dictionary{
            {"list", PlistValue(PlistValue::Array{PlistValue("x"), PlistValue(2.5), PlistValue(true)})},
            {"date", PlistValue(Date(0))},
            {"data", PlistValue(PlistValue::Data{1, 2})},
        });
        t->host = makeHost("box", 21);
        t->hosts = {makeHost("a", 1), makeHost("b", 2)};
        return t;
    }

    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = platform::Container::tmpPath() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

}  // namespace

TEST_F(KeyedArchiverTest, EveryValueKindRoundTripsAndRootKeepsItsClass) {
    auto task = fullTask();
    std::string path = platform::Container::cachesPath() + "/task";
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(*task, path));

    auto object = KeyedUnarchiver::unarchiveObjectWithFile(path, kTaskClasses);
    ASSERT_TRUE(object);
    // The cast fails if the reader built a plain QTTask, even though every field would still
    // match.
    auto back = std::dynamic_pointer_cast<QTSecureTask>(object);
    ASSERT_TRUE(back) << "read back as " << object->archiveClassName();
    EXPECT_EQ(back->text, task->text);
    EXPECT_EQ(back->flags, task->flags);
    EXPECT_EQ(back->small, -7);
    EXPECT_TRUE(back->on);
    EXPECT_DOUBLE_EQ(back->progress, 0.625);
    ASSERT_TRUE(back->when);
    EXPECT_DOUBLE_EQ(back->when->timeIntervalSince1970(), 1709671260.25);
    EXPECT_EQ(back->blob, task->blob);
    EXPECT_EQ(back->number, task->number);
    EXPECT_EQ(back->extra, task->extra);
    ASSERT_TRUE(back->host);
    EXPECT_EQ(back->host->name, "box");
    EXPECT_EQ(back->host->port, 21);
    ASSERT_EQ(back->hosts.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<QTHost>(back->hosts[1])->name, "b");
}

TEST_F(KeyedArchiverTest, NilAndAbsentKeysReadAsNothing) {
    QTTask empty;  // every optional nil, no host, no array elements
    auto bytes = KeyedArchiver::archivedDataWithRootObject(empty);
    ASSERT_TRUE(bytes);
    auto back = std::dynamic_pointer_cast<QTTask>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, kTaskClasses));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->text);
    EXPECT_FALSE(back->when);
    EXPECT_FALSE(back->blob);
    EXPECT_FALSE(back->number);
    EXPECT_FALSE(back->host);
    EXPECT_TRUE(back->hosts.empty());
    EXPECT_FALSE(back->next);
    EXPECT_EQ(back->flags, 0);  // written as 0, so not the absent-key default
}

// The UIDs are indexes into $objects: 0 is "$null", 1 the task, 2 its class, 3 a text, 4 a host
// and 5 the host's class. The root and its class are valid, so the object itself must be made; the
// bad keys should cost their own fields and not the whole read.
TEST_F(KeyedArchiverTest, WrongKindsAndMissingKeysAnswerNothing) {
    // A QTTask object whose keys hold values of other kinds than its reader asks for.
    auto archive = PlistValue(PlistValue::Dictionary{
        {"$archiver", PlistValue("NSKeyedArchiver")},
        {"$version", PlistValue(100000)},
        {"$top", PlistValue(PlistValue::Dictionary{{"root", PlistValue(PlistUid{1})}})},
        {"$objects", PlistValue(PlistValue::Array{
                         PlistValue("$null"),
                         PlistValue(PlistValue::Dictionary{
                             {"$class", PlistValue(PlistUid{2})},
                             {"kText", PlistValue(int64_t{5})},           // number instead of text
                             {"kFlags", PlistValue(PlistUid{3})},         // text instead of integer
                             {"kSmall", PlistValue(int64_t{1} << 40)},   // out of 32-bit range
                             {"kOn", PlistValue(int64_t{1})},             // integer instead of boolean
                             {"kWhen", PlistValue(PlistUid{3})},          // text instead of date
                             {"kHost", PlistValue(PlistUid{3})},          // text instead of object
                             {"kHosts", PlistValue(PlistUid{3})},         // text instead of array
                             {"kNext", PlistValue(PlistUid{4})},          // host instead of task
                         }),
                         PlistValue(PlistValue::Dictionary{{"$classname", PlistValue("QTTask")},
                                                           {"$classes", PlistValue(PlistValue::Array{})}}),
                         PlistValue("text"),
                         PlistValue(PlistValue::Dictionary{{"$class", PlistValue(PlistUid{5})}}),
                         PlistValue(PlistValue::Dictionary{{"$classname", PlistValue("QTHost")}}),
                     })},
    });
    auto back = std::dynamic_pointer_cast<QTTask>(
        KeyedUnarchiver::unarchiveObjectWithData(*PropertyList::toBinary(archive), kTaskClasses));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->text);
    // This is the reader's default: kFlags leads to the text at index 3, so no integer was
    // decoded.
    EXPECT_EQ(back->flags, 0x80000000);
    // 2^40 must be refused and not cut down; here the low 32 bits happen to be 0 as well, so the
    // result alone does not tell the two apart.
    EXPECT_EQ(back->small, 0);
    EXPECT_FALSE(back->on);
    EXPECT_FALSE(back->when);
    EXPECT_FALSE(back->host);
    EXPECT_TRUE(back->hosts.empty());
    EXPECT_FALSE(back->next);
}

TEST_F(KeyedArchiverTest, ChainsAndSharedObjectsRoundTrip) {
    auto head = std::make_shared<QTTask>();
    auto tail = head;
    for (int i = 0; i < 200; ++i) {
        tail->next = std::make_shared<QTTask>();
        // The current node gets its number before tail moves on, so nodes 0 to 199 hold their own
        // index and the last keeps 0.
        tail->flags = i;
        tail = tail->next;
    }
    auto shared = makeHost("same", 22);
    head->hosts = {shared, shared};
    auto bytes = KeyedArchiver::archivedDataWithRootObject(*head);
    ASSERT_TRUE(bytes);
    auto back = std::dynamic_pointer_cast<QTTask>(KeyedUnarchiver::unarchiveObjectWithData(*bytes, kTaskClasses));
    ASSERT_TRUE(back);
    int length = 0;
    for (auto t = back; t; t = t->next) ++length;
    // The head plus the 200 nodes added after it.
    EXPECT_EQ(length, 201);
    ASSERT_EQ(back->hosts.size(), 2u);
    EXPECT_EQ(back->hosts[0], back->hosts[1]);  // written once, read once
}

TEST_F(KeyedArchiverTest, AnObjectContainingItselfIsNotArchived) {
    auto a = std::make_shared<QTNode>();
    auto b = std::make_shared<QTNode>();
    a->next = b;
    b->next = a;
    // Following next would go from a to b and back to a without end, so the archiver has to notice
    // the loop and give no data.
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(*a));
    b->next.reset();  // break the cycle so the objects can go
}

TEST_F(KeyedArchiverTest, RootArrayOfObjectsRoundTrips) {
    std::vector<std::shared_ptr<Archivable>> list{makeHost("one", 1), makeHost("two", 2)};
    std::string path = platform::Container::cachesPath() + "/History.plist";
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectArrayToFile(list, path));
    auto back = KeyedUnarchiver::unarchiveObjectArrayWithFile(path, {"QTHost"});
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<QTHost>((*back)[0])->name, "one");
    // An empty list is a list, and a single object is not one.
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectArrayToFile({}, path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectArrayWithFile(path, {"QTHost"})->size(), 0u);
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(*makeHost("x", 1), path));
    // The file holds a valid archive of an allowed class, so it is the shape of the root that
    // makes this read answer nothing.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectArrayWithFile(path, {"QTHost"}));
}

TEST_F(KeyedArchiverTest, ClassesOutsideTheAllowListAreRefused) {
    auto task = fullTask();  // a QTSecureTask holding QTHost objects
    auto bytes = *KeyedArchiver::archivedDataWithRootObject(*task);
    struct Case {
        const char* name;
        std::set<std::string> allowed;
        bool reads;
    } cases[] = {
        {"root and nested listed", {"QTSecureTask", "QTHost"}, true},
        {"parent of the root listed", {"QTTask", "QTHost"}, true},
        {"nested class missing", {"QTSecureTask"}, false},
        {"root class missing", {"QTHost"}, false},
        {"empty list", {}, false},
    };
    // The same bytes are read each time and only the list changes. A refused nested class fails
    // the whole read; it does not come back as a task with an empty host.
    for (const auto& c : cases)
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(bytes, c.allowed) != nullptr, c.reads) << c.name;
}

TEST_F(KeyedArchiverTest, DamagedArchivesAreRefusedWithoutCrashing) {
    const std::set<std::string> nodes{"QTNode"};
    for (const char* name : {"cycle-through-next.archive", "uid-out-of-range.archive", "root-out-of-range.archive",
                             "class-name-not-text.archive", "unknown-class.archive", "truncated.archive",
                             "wrong-archiver.archive", "shared-reference-bomb.plist", "huge-array-count.plist"}) {
        std::string path = quilltest::dataPath(std::string("archives/") + name);
        // A missing file also reads as nothing, so without this check a misspelt name would pass.
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(path, nodes)) << name;
        // Both entry points are tried, as the root may be asked for as an object or as an array.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectArrayWithFile(path, nodes)) << name;
    }
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(platform::Container::cachesPath() + "/missing", nodes));
}

TEST_F(KeyedArchiverTest, ObjectChainsDeeperThanTheLimitAreRefused) {
    // A hand-made archive of nodes each pointing at the next, deeper than any
    // record chain we write; reading must stop instead of running off the stack.
    const uint64_t count = KeyedUnarchiver::kMaxObjectDepth + 50;
    // These fill indexes 0 and 1, so the first node lands at 2, which is where root points.
    PlistValue::Array objects{PlistValue("$null"),
                              PlistValue(PlistValue::Dictionary{{"$classname", PlistValue("QTNode")}})};
    for (uint64_t i = 0; i < count; ++i) {
        // Before the push, size() is the index this node will get, so the next one is size() + 1:
        // the first node sits at 2 and points at 3. The last node points at 0, "$null", so the
        // chain is finite and depth is the only reason to refuse it.
        uint64_t next = i + 1 < count ? objects.size() + 1 : 0;
        objects.push_back(PlistValue(PlistValue::Dictionary{{"$class", PlistValue(PlistUid{1})},
                                                            {"next", PlistValue(PlistUid{next})}}));
    }
    auto archive = PlistValue(PlistValue::Dictionary{
        {"$archiver", PlistValue("NSKeyedArchiver")},
        {"$top", PlistValue(PlistValue::Dictionary{{"root", PlistValue(PlistUid{2})}})},
        {"$objects", PlistValue(std::move(objects))},
    });
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(*PropertyList::toBinary(archive), {"QTNode"}));
}

TEST_F(KeyedArchiverTest, WrittenArchiveIsReadByPythonPlistlib) {
    auto task = fullTask();
    std::string path = platform::Container::tmpPath() + "/task.archive";
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(*task, path));
    const char* script =
        "import plistlib, sys\n"
        "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
        "assert d['$archiver'] == 'NSKeyedArchiver', d['$archiver']\n"
        "assert d['$version'] == 100000\n"
        "root = d['$top']['root']\n"
        "assert isinstance(root, plistlib.UID), type(root)\n"
        "objs = d['$objects']\n"
        "assert objs[0] == '$null'\n"
        "obj = objs[root.data]\n"
        "cls = objs[obj['$class'].data]\n"
        "assert cls['$classname'] == 'QTSecureTask', cls\n"
        "assert cls['$classes'] == ['QTSecureTask', 'QTTask', 'NSObject'], cls['$classes']\n"
        "assert obj['kFlags'] == -(2**63) + 2, obj['kFlags']\n"
        "assert objs[obj['kText'].data] == 'r\\u00e9sum\\u00e9.pdf'\n"
        "assert objs[obj['kHost'].data]['kPort'] == 21\n"
        "when = objs[obj['kWhen'].data]\n"
        "assert objs[when['$class'].data]['$classname'] == 'NSDate' and when['NS.time'] == 1709671260.25 - 978307200\n"
        "hosts = objs[obj['kHosts'].data]\n"
        "assert len(hosts['NS.objects']) == 2 and all(isinstance(u, plistlib.UID) for u in hosts['NS.objects'])\n";
    std::string scriptPath = platform::Container::tmpPath() + "/check.py";
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before Python opens it.
    std::ofstream(scriptPath) << script;
    std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "'";
    // Zero means that Python started and every assert held; a machine without /usr/bin/python3
    // fails here too.
    EXPECT_EQ(std::system(command.c_str()), 0);
}
