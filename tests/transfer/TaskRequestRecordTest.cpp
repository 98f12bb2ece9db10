// The record of a long request: what it keeps of each chosen file reads back
// as written and makes the same tasks again; a damaged or hostile record is
// refused whole, never half read.
#include "TaskCenterFixture.h"

#include "platform/services/FileManager.h"
#include "platform/services/PropertyList.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskRequestRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace quilltest {
namespace {

using Task = CTaskObject;
using Record = TaskRequestRecord;
using platform::PlistValue;

class TaskRequestRecordTest : public TaskCenterFixture {
protected:
    static Record::Part part(const std::string& name, int64_t size) {
        Record::Part part;
        part.guid = platform::TextUtils::newGUID();
        part.name = name;
        part.folder = "/tmp/any/Documents";
        part.size = size;
        part.flags = CFileObject::kFlagFile;
        part.start = 1700000000.5;
        return part;
    }
    static Record::Settings settings(bool chained) {
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        host->setHostName(std::string("Box"));
        host->setHostAddress(std::string("127.0.0.1"));
        return {Task::kModeFTP | Task::kModeUpload, host, std::nullopt, std::string("/incoming"), chained};
    }
    // The record's property list, as written.
    static PlistValue::Dictionary written(const Record::Settings& s, const std::vector<Record::Unit>& units) {
        auto bytes = Record::encode(s, units);
        EXPECT_TRUE(bytes);
        auto value = bytes ? platform::PropertyList::fromData(*bytes) : std::nullopt;
        return value && value->dictionaryPtr() ? *value->dictionaryPtr() : PlistValue::Dictionary{};
    }
    static std::vector<uint8_t> bytesOf(const PlistValue::Dictionary& dict) {
        return platform::PropertyList::toBinary(PlistValue(dict)).value_or(std::vector<uint8_t>{});
    }
};

// A chain of three and a unit of one read back whole, and the chain is made
// again part by part, each with its GUID, name, size and start, sent to the
// request's folder over its server.
TEST_F(TaskRequestRecordTest, ARecordReadsBackAsWrittenAndMakesTheSameTasks) {
    const auto s = settings(true);
    const std::vector<Record::Unit> units{{part("F/a", 1), part("F/sub/b", 2), part("F/c", 3)}, {part("F/d", 4)}};
    auto bytes = Record::encode(s, units);
    ASSERT_TRUE(bytes);
    auto decoded = Record::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->settings.mode, s.mode);
    EXPECT_TRUE(decoded->settings.chained);
    EXPECT_EQ(decoded->settings.remotePath, s.remotePath);
    ASSERT_TRUE(decoded->settings.host);
    EXPECT_EQ(decoded->settings.host->hostName(), std::optional<std::string>("Box"));
    ASSERT_EQ(decoded->units.size(), 2u);
    auto head = std::dynamic_pointer_cast<CFTPTask>(Record::makeUnit(decoded->settings, decoded->units[0]));
    ASSERT_TRUE(head);
    size_t i = 0;
    for (auto task = head; task; task = task->nextTask(), ++i) {
        ASSERT_LT(i, units[0].size());
        EXPECT_EQ(task->taskGUUID(), units[0][i].guid);
        EXPECT_EQ(task->localFileName(), units[0][i].name);
        EXPECT_EQ(task->localFilePath(), units[0][i].folder);
        EXPECT_EQ(task->remoteFilePath(), s.remotePath);
        EXPECT_EQ(task->totalSize(), static_cast<uint64_t>(*units[0][i].size));
        EXPECT_EQ(task->startTime()->timeIntervalSince1970(), units[0][i].start);
        EXPECT_TRUE(task->checkTaskMode(Task::kModeChainPart | Task::kModeUpload));
        EXPECT_TRUE(task->hostObject());
    }
    EXPECT_EQ(i, 3u);
}

// Each damage of a record refuses it whole: counts beyond the data, a part
// short or left over, a text that is no UTF-8, a folder the list lacks, a
// GUID that is none, a unit of several parts in a request not chained, a
// format not known.
TEST_F(TaskRequestRecordTest, ADamagedRecordIsRefusedWhole) {
    const std::vector<Record::Unit> units{{part("a", 1)}, {part("b", 2)}};
    const auto good = written(settings(false), units);
    ASSERT_TRUE(Record::decode(bytesOf(good)));
    const auto partsOf = [&good] { return *good.at("parts").dataPtr(); };
    // Offsets in the packed parts: the unit count, then per unit its part
    // count, then the part: GUID (36), folder index, name length, name ...
    constexpr size_t kFirstPart = 8;
    const auto putU32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    struct Case {
        const char* what;
        std::function<void(PlistValue::Dictionary&)> damage;
    };
    const Case cases[] = {
        {"unit count beyond the data",
         [&](auto& d) { auto p = partsOf(); putU32(p, 0, 1000000); d["parts"] = PlistValue(p); }},
        {"part count beyond the data",
         [&](auto& d) { auto p = partsOf(); putU32(p, 4, 70000); d["parts"] = PlistValue(p); }},
        {"no part in a unit", [&](auto& d) { auto p = partsOf(); putU32(p, 4, 0); d["parts"] = PlistValue(p); }},
        {"cut short", [&](auto& d) { auto p = partsOf(); p.resize(p.size() - 3); d["parts"] = PlistValue(p); }},
        {"bytes left over", [&](auto& d) { auto p = partsOf(); p.push_back(0); d["parts"] = PlistValue(p); }},
        {"a GUID that is none", [&](auto& d) { auto p = partsOf(); p[kFirstPart] = 'z'; d["parts"] = PlistValue(p); }},
        {"a folder the list lacks",
         [&](auto& d) { auto p = partsOf(); putU32(p, kFirstPart + 36, 5); d["parts"] = PlistValue(p); }},
        {"a name longer than the data",
         [&](auto& d) { auto p = partsOf(); putU32(p, kFirstPart + 40, 0xFFFFFFF0u); d["parts"] = PlistValue(p); }},
        {"a name that is no UTF-8",
         [&](auto& d) { auto p = partsOf(); p[kFirstPart + 44] = 0xC3; d["parts"] = PlistValue(p); }},
        {"two parts in a unit not chained",
         [&](auto& d) {
             auto bytes = Record::encode(settings(true), {{part("a", 1), part("b", 2)}});
             auto chained = platform::PropertyList::fromData(*bytes);
             d["parts"] = *chained->dictionaryPtr()->at("parts").dataPtr();
         }},
        {"a format not known", [](auto& d) { d["version"] = PlistValue(int64_t{2}); }},
        {"no parts", [](auto& d) { d.erase("parts"); }},
        {"a host that is no server record", [](auto& d) { d["host"] = PlistValue(PlistValue::Data{1, 2, 3}); }},
        {"a folder that is no text", [](auto& d) { d["folders"] = PlistValue(PlistValue::Array{PlistValue(int64_t{1})}); }},
    };
    for (const auto& c : cases) {
        auto damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(Record::decode(bytesOf(damaged))) << c.what;
    }
}

// At start-up a record that does not read is passed over and the task files
// load; a count whose record is gone is removed; a record whose every unit
// has its file (all covered) is removed with its count.
TEST_F(TaskRequestRecordTest, StartUpPassesOverADamagedRecordAndRemovesWhatIsLeftOfEndedOnes) {
    auto folder = Task::taskCfgFolder();
    ASSERT_TRUE(folder->ready());
    auto task = std::make_shared<CFTPTask>();
    task->setTaskMode(Task::kModeFTP | Task::kModeUpload);
    task->setLocalFileName(std::string("kept"));
    task->setLocalFilePath(documents());
    ASSERT_TRUE(task->coverSaveToFile());
    const std::string damaged = std::string(Record::kNamePrefix) + platform::TextUtils::newGUID();
    const std::string orphan = std::string(Record::kNamePrefix) + platform::TextUtils::newGUID() + Record::kCoveredSuffix;
    const std::string ended = std::string(Record::kNamePrefix) + platform::TextUtils::newGUID();
    ASSERT_TRUE(folder->writeAtomically(damaged, {'b', 'p', 'l', 'i', 's', 't'}));
    ASSERT_TRUE(folder->writeAtomically(orphan, *platform::PropertyList::toBinary(PlistValue(int64_t{1}))));
    ASSERT_TRUE(folder->writeAtomically(ended, *Record::encode(settings(false), {{part("x", 1)}})));
    ASSERT_TRUE(folder->writeAtomically(ended + Record::kCoveredSuffix,
                                        *platform::PropertyList::toBinary(PlistValue(int64_t{1}))));
    auto queue = TaskFileReader::readQueue(*folder, [](const auto&) { return true; });
    ASSERT_EQ(queue.tasks.size(), 1u);
    EXPECT_EQ(queue.tasks[0]->localFileName(), std::optional<std::string>("kept"));
    EXPECT_TRUE(queue.requests.empty());
    const auto names = folder->contents().value_or(std::vector<std::string>{});
    const auto has = [&names](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has(damaged));
    EXPECT_FALSE(has(orphan));
    EXPECT_FALSE(has(ended));
    EXPECT_FALSE(has(ended + Record::kCoveredSuffix));
}

}  // namespace
}  // namespace quilltest
