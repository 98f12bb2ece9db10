#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CFileObject;
class CHostObject;
class CTaskObject;
namespace platform {
class OwnedFolder;
}

// One compact file for the tasks of a long request whose own task files are
// still to be written. Archiving and writing a task file costs about a tenth
// of a millisecond, so a folder of 100,000 files would hold the main thread
// (and the way out) for seconds: the request is written at once as one
// record, the settings its tasks share once and then each chosen file (its
// task's GUID, name, folder, size, flags, start time), and a worker writes
// the task files from the tasks in list order. The record is dropped once
// every one of its tasks has its own file.
//
// Beside it, "<record>.covered" holds how many of its listed tasks (units:
// one task, or one chain) have their own file by now. Until a unit is
// covered it does not start, so a unit that ended (its file removed) is
// always a covered one. At start-up, each unit from that count on whose file
// is missing is made again from the record, as the request made it, and the
// worker goes on from there; a covered unit without its file ended and is
// not made again.
//
// Both files lie in the task folder under hidden names (".request-<GUID>"),
// which the reading of task files passes over.
class TaskRequestRecord {
public:
    static constexpr const char* kNamePrefix = ".request-";
    static constexpr const char* kCoveredSuffix = ".covered";
    // A record holds at most this many bytes of chosen files; a longer
    // request is written as several records.
    static constexpr size_t kMaxPartBytes = 16u << 20;
    // A start makes the tasks of at most this many files from one record,
    // and from all its records together: records planted beside the task
    // files could otherwise make a million tasks (and take their memory)
    // before the first screen. The application writes no record past
    // either bound (the rest of a longer request has its files written at
    // once). A record beyond them is set aside, renamed beside under its
    // name and kSetAsideSuffix, never deleted, with a line on standard error.
    static constexpr size_t kMostFilesPerRecord = 65536;
    static constexpr size_t kMostFilesAtStart = 131072;
    // A record's file is its parts, the settings (a server's archive) and a
    // little more.
    static constexpr size_t kMostRecordBytes = kMaxPartBytes + (4u << 20);
    static constexpr const char* kSetAsideSuffix = ".set-aside";

    // What every task of a request shares.
    struct Settings {
        uint64_t mode = 0;
        std::shared_ptr<CHostObject> host;
        std::optional<std::string> localPath;
        std::optional<std::string> remotePath;
        // Files sent over one connection: each unit is a chain.
        bool chained = false;
        // The chains of one request, which run one after another
        // (CFTPTask::chainRequest); absent for a request of one chain.
        std::optional<std::string> chainRequest = std::nullopt;
    };
    // One chosen file as the request took it.
    struct Part {
        std::string guid;
        std::optional<std::string> name;
        std::optional<std::string> folder;
        std::optional<int64_t> size;
        uint64_t flags = 0;
        double start = 0;
    };
    using Unit = std::vector<Part>;
    using TaskList = std::vector<std::shared_ptr<CTaskObject>>;

    // The task of one chosen file, as a request makes it; empty when the
    // file's service makes none in that direction.
    static std::shared_ptr<CTaskObject> makeTask(const Settings& settings, const std::shared_ptr<CFileObject>& record);
    // Whether a request's file can be written to a record and made again from
    // it: a plain file record whose service needs nothing else of it.
    static bool canRecord(const Settings& settings, const CFileObject& record);
    // The part of a task made for a record.
    static Part partOf(const CTaskObject& task, const CFileObject& record);

    // A record of the units, whose listed tasks (one per unit, in order)
    // are `tasks`; nothing is written yet.
    TaskRequestRecord(Settings settings, std::vector<Unit> units, TaskList tasks);
    ~TaskRequestRecord();
    TaskRequestRecord(const TaskRequestRecord&) = delete;
    TaskRequestRecord& operator=(const TaskRequestRecord&) = delete;

    const std::string& name() const { return name_; }
    // Writes the record (whole at once, unflushed); false when it could not
    // be written, and the tasks' files must then be written another way.
    bool write(platform::OwnedFolder& folder);

    // Any thread. Whether the task is a listed task of the record not yet
    // covered: its file is the worker's to write, and it does not start.
    bool holds(const CTaskObject& task) const;
    size_t unitCount() const { return firstUnit_ + tasks_.size(); }
    // The files of the units the record held when made or read (a chain's
    // unit has several).
    size_t fileCount() const { return files_; }
    size_t covered() const { return covered_.load(); }
    bool isCovered() const { return covered() >= unitCount(); }
    // The listed tasks of units [from, to).
    TaskList tasksOfUnits(size_t from, size_t to) const;

    // Worker: writes the task files of the units from covered() on, in
    // order, a batch at a time (the first of kUnitsPerBatch, each next twice
    // as long up to kMostUnitsPerBatch); after each batch the count is written and
    // `batchCovered` told which units [from, to) it covered. Stops between
    // two files once `stopping` says so. Once all are covered the record and
    // its count are removed.
    using BatchCovered = std::function<void(size_t from, size_t to)>;
    void writeTaskFiles(platform::OwnedFolder& folder, const std::function<bool()>& stopping,
                        const BatchCovered& batchCovered);
    static constexpr size_t kUnitsPerBatch = 256;
    static constexpr size_t kMostUnitsPerBatch = 8192;
    // Writes the covered count now (the way out).
    bool writeCovered(platform::OwnedFolder& folder);

    // The bytes of a record, and the settings and units they hold (empty
    // for bytes that are not a whole record, or whose files pass `mostFiles`:
    // `tooMany` then says so).
    static std::optional<std::vector<uint8_t>> encode(const Settings& settings, const std::vector<Unit>& units);
    struct Decoded {
        Settings settings;
        std::vector<Unit> units;
    };
    static std::optional<Decoded> decode(const std::vector<uint8_t>& bytes,
                                         size_t mostFiles = std::numeric_limits<size_t>::max(),
                                         bool* tooMany = nullptr);

    // ---- start-up ----
    // A record found in the task folder, with the tasks it still holds.
    struct Found {
        std::shared_ptr<TaskRequestRecord> record;
        // Units made again from the record (their files were missing).
        TaskList made;
    };
    // A record read and decoded, its tasks not made yet.
    struct Opened {
        std::string name;
        Decoded decoded;
        // The units with their own file by the record's count.
        size_t covered = 0;
        // The files of the units from `covered` on.
        size_t heldFiles() const;
    };
    // Reads the record `name` of the folder. Empty, with a line on standard
    // error, when it does not read; a record larger than the bounds is set
    // aside (setAside).
    static std::optional<Opened> open(platform::OwnedFolder& folder, const std::string& name);
    // The record's listed tasks: `listed` finds the task read from its own
    // file by GUID; `accept` checks each task made again. Empty when every
    // unit is covered (the record and its count are then removed).
    static std::optional<Found> take(
        platform::OwnedFolder& folder, Opened opened,
        const std::function<std::shared_ptr<CTaskObject>(const std::string& guid)>& listed,
        const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept);
    // open, then take.
    static std::optional<Found> read(
        platform::OwnedFolder& folder, const std::string& name,
        const std::function<std::shared_ptr<CTaskObject>(const std::string& guid)>& listed,
        const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept);
    // Renames the record and its count beside, never replacing anything,
    // and says on standard error what was set aside and why.
    static void setAside(platform::OwnedFolder& folder, const std::string& name, const std::string& why);
    // Whether a name of the task folder is a record's or its count's.
    static bool isRecordName(const std::string& name);
    static bool isCoveredName(const std::string& name);

    // A unit's task made again.
    static std::shared_ptr<CTaskObject> makeUnit(const Settings& settings, const Unit& unit);

private:
    TaskRequestRecord(std::string name, TaskList tasks, size_t firstUnit, size_t covered, size_t files);
    void index();
    bool writeCoveredLocked(platform::OwnedFolder& folder, size_t count);
    void removeFiles(platform::OwnedFolder& folder);

    const std::string name_;
    Settings settings_;
    std::vector<Unit> units_;
    // The listed tasks of units firstUnit_ on.
    const TaskList tasks_;
    const size_t firstUnit_;
    size_t files_ = 0;
    std::unordered_map<const CTaskObject*, size_t> unitOf_;
    std::atomic<size_t> covered_;
    // Serialises the writes of the count.
    std::mutex writeMutex_;
    size_t coveredWritten_ = 0;
    bool removed_ = false;
};
