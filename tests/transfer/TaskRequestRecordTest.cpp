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

#include <cstdio>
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

// Planted records are bounded: one of more files than a record may hold, one
// larger than a record may be, and one that would take the start past the
// files all records may make are each set aside beside under their name and
// ".set-aside" (their count with them), with a line that says which and why;
// a record at each bound is taken. The application's own records stay
// within them (CTaskCenter::recordUnits splits at both).
TEST_F(TaskRequestRecordTest, StartUpSetsAsideRecordsBeyondTheBoundsAndTakesThoseAtThem) {
    auto folder = Task::taskCfgFolder();
    ASSERT_TRUE(folder->ready());
    const auto s = settings(false);
    auto unitsOf = [](size_t count) {
        std::vector<Record::Unit> units(count);
        for (size_t i = 0; i < count; ++i) units[i].push_back(part("f" + std::to_string(i), 1));
        return units;
    };
    // Named so that they are read in this order.
    auto nameOf = [](int n) {
        char guid[40];
        std::snprintf(guid, sizeof guid, "00000000-0000-4000-8000-%012d", n);
        return std::string(Record::kNamePrefix) + guid;
    };
    auto plant = [&](const std::string& name, const std::vector<Record::Unit>& units, size_t covered) {
        ASSERT_TRUE(folder->writeAtomically(name, *Record::encode(s, units)));
        ASSERT_TRUE(folder->writeAtomically(name + Record::kCoveredSuffix,
                                            *platform::PropertyList::toBinary(PlistValue(int64_t(covered)))));
    };
    // At the bound of one record: all but its last unit covered, so that the
    // start makes one task of it.
    const std::string atRecordBound = nameOf(1);
    plant(atRecordBound, unitsOf(Record::kMostFilesPerRecord), Record::kMostFilesPerRecord - 1);
    const std::string tooManyFiles = nameOf(2);
    plant(tooManyFiles, unitsOf(Record::kMostFilesPerRecord + 1), Record::kMostFilesPerRecord);
    const std::string tooLarge = nameOf(3);
    ASSERT_TRUE(folder->writeAtomically(tooLarge, std::vector<uint8_t>(Record::kMostRecordBytes + 1, 'x')));
    // The start here may make four files' tasks from records: two more
    // reach that bound, the next passes it.
    const std::string atStartBound = nameOf(4);
    plant(atStartBound, unitsOf(2), 0);
    const std::string pastStartBound = nameOf(5);
    plant(pastStartBound, unitsOf(1), 0);

    testing::internal::CaptureStderr();
    auto queue = TaskFileReader::readQueue(*folder, [](const auto&) { return true; }, {}, {}, 3);
    const std::string said = testing::internal::GetCapturedStderr();

    std::vector<std::string> taken;
    for (const auto& record : queue.requests) taken.push_back(record->name());
    EXPECT_EQ(taken, (std::vector<std::string>{atRecordBound, atStartBound}));
    EXPECT_EQ(queue.tasks.size(), 3u);
    const auto names = folder->contents().value_or(std::vector<std::string>{});
    const auto has = [&names](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    struct SetAside {
        std::string name;
        const char* why;
        bool counted;
    };
    const SetAside cases[] = {
        {tooManyFiles, "more than the 65536 files a record may hold", true},
        {tooLarge, "bytes, more than the", false},
        {pastStartBound, "more than 3 files from request records (3 from those before it, 1 from it)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(has(c.name));
        EXPECT_TRUE(has(c.name + Record::kSetAsideSuffix));
        EXPECT_EQ(has(c.name + Record::kSetAsideSuffix + Record::kCoveredSuffix), c.counted);
        const size_t line = said.find("request record " + c.name + " set aside as " + c.name + Record::kSetAsideSuffix);
        ASSERT_NE(line, std::string::npos) << said;
        EXPECT_NE(said.substr(line, said.find('\n', line) - line).find(c.why), std::string::npos) << said;
    }

    // Read again, the records set aside stay where they are, untouched.
    testing::internal::CaptureStderr();
    auto again = TaskFileReader::readQueue(*folder, [](const auto&) { return true; }, {}, {}, 3);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.requests.size(), 2u);
    const auto after = folder->contents().value_or(std::vector<std::string>{});
    for (const auto& c : cases)
        EXPECT_NE(std::find(after.begin(), after.end(), c.name + Record::kSetAsideSuffix), after.end()) << c.name;
}

}  // namespace
}  // namespace quilltest
