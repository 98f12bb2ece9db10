/*
 * Keeps a request for many transfers in one record file until each of its tasks has a file of its
 * own. A new record is stored by write; writeTaskFiles then saves the tasks in batches, moves the
 * covered count forward and finally removes the record. At start-up, open decodes the file and
 * take makes the tasks of the units past that count again, unless they are already listed. Units
 * are numbered from the start of the request throughout, while the task list starts at the first
 * unit held. The files and their written count change under one mutex.
 */
#include "transfer/TaskRequestRecord.h"

#include "core/CFileObject.h"
#include "core/CHostObject.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/PropertyList.h"
#include "platform/services/TextUtils.h"
#include "transfer/CFTPTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskFileRemover.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <typeinfo>

namespace {

using Task = CTaskObject;

// decode refuses any other number, so a change to the packed layout needs a new one.
constexpr int64_t kFormat = 1;
// Marks a missing text or folder, so that an empty text, of length 0, stays distinct from none.
constexpr uint32_t kAbsent = std::numeric_limits<uint32_t>::max();
constexpr size_t kGUIDLength = 36;

// The chosen files are packed into one data entry: per unit its number of
// parts, per part its GUID (36 bytes), its folder's index in the folder
// list, its name, size, flags and start time. A property list of one entry
// per part would make the list's writer, whose table of entries has a fixed
// number of slots, slow for a long request.
class Packer {
public:
    void u32(uint32_t v) { put(&v, sizeof v); }
    void u64(uint64_t v) { put(&v, sizeof v); }
    void f64(double v) { put(&v, sizeof v); }
    // The length goes before the bytes: "ab" takes 4 + 2 = 6 bytes, a missing text only the 4 of
    // the marker.
    void text(const std::optional<std::string>& v) {
        if (!v) return u32(kAbsent);
        u32(static_cast<uint32_t>(v->size()));
        put(v->data(), v->size());
    }
    void raw(const std::string& v) { put(v.data(), v.size()); }
    std::vector<uint8_t> bytes;

private:
    // Values are copied in the machine's own byte order without padding, so Unpacker must read the
    // same types in the same sequence.
    void put(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// Reads back what Packer wrote, answering false when too few bytes are left. It refers to the
// caller's bytes, which must outlive it.
class Unpacker {
public:
    explicit Unpacker(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    bool u32(uint32_t& v) { return get(&v, sizeof v); }
    bool u64(uint64_t& v) { return get(&v, sizeof v); }
    bool f64(double& v) { return get(&v, sizeof v); }
    bool text(std::optional<std::string>& v) {
        uint32_t size = 0;
        if (!u32(size)) return false;
        if (size == kAbsent) {
            v.reset();
            return true;
        }
        // Compared with what is left instead of adding to the position, which a huge length could
        // overflow. The position never passes the end, so the subtraction can't wrap.
        if (size > bytes_.size() - at_) return false;
        v.emplace(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        // A name that is not valid UTF-8 or holds a zero byte fails here, and with it the whole
        // record.
        return platform::TextUtils::isValidUTF8(*v) && v->find('\0') == std::string::npos;
    }
    bool raw(std::string& v, size_t size) {
        if (size > bytes_.size() - at_) return false;
        v.assign(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }
    size_t left() const { return bytes_.size() - at_; }

private:
    bool get(void* out, size_t size) {
        if (size > bytes_.size() - at_) return false;
        std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

std::optional<std::string> textOf(const platform::PlistValue::Dictionary& dict, const char* key) {
    auto found = dict.find(key);
    if (found == dict.end()) return std::nullopt;
    return found->second.stringValue();
}

std::string coveredNameOf(const std::string& name) { return name + TaskRequestRecord::kCoveredSuffix; }

}  // namespace

// ---- tasks of a request ----------------------------------------------------

std::shared_ptr<CTaskObject> TaskRequestRecord::makeTask(const Settings& settings,
                                                         const std::shared_ptr<CFileObject>& record) {
    const uint64_t mode = settings.mode;
    const bool download = (mode & Task::kModeDownload) != 0;
    // The local side: a download lands under the record's name in the pending
    // folder; an upload is sent from the record's own file.
    const auto localFolder = download ? settings.localPath : record->stringFilePath();
    auto module = CServiceModule::installed(mode & Task::kModeServiceMask);
    const uint64_t direction = download ? Task::kModeDownload : Task::kModeUpload;
    // A service without a module, or one that makes no task in this direction
    // (SMB, website): no task.
    if (!module || !(module->directionBits & direction) || !module->makeTask) return nullptr;
    auto task = module->makeTask(
        CServiceTaskRequest{record, mode, download, settings.host, settings.localPath, settings.remotePath});
    if (!task) return nullptr;
    // The mode first: an upload keeps its name as a path below its folder
    // ("F/sub/b.txt" for a file of a marked folder).
    task->setTaskMode(mode);
    task->setLocalFileName(record->stringFileName());
    task->setLocalFilePath(localFolder);
    if (download && module->fillDownloadSource && !module->fillDownloadSource(*task, record)) return nullptr;

    // A folder sent on its own (an empty one) has no bytes to move.
    const bool folder = record->checkFileFlag(CFileObject::kFlagFolder);
    // A missing, zero or negative size counts as 0, as a folder does.
    task->setTotalSize(!folder && record->fileSize() && *record->fileSize() > 0 ? static_cast<uint64_t>(*record->fileSize())
                                                                              : 0);
    task->setStartTime(platform::Date::now());
    if (!download && record->checkFileFlag(CFileObject::kFlagExportCopy)) task->setHasUploadTempFile(true);
    return task;
}

bool TaskRequestRecord::canRecord(const Settings& settings, const CFileObject& record) {
    // A service's own listing record (a cloud file) carries what only its
    // module reads; a plain record is all its task is made from.
    if (typeid(record) != typeid(CFileObject)) return false;
    if (!(settings.mode & Task::kModeDownload)) return true;
    auto module = CServiceModule::installed(settings.mode & Task::kModeServiceMask);
    // A module that fills the download's source needs the service's own listing record, while
    // makeUnit can only offer it a plain one.
    return module && !module->fillDownloadSource;
}

// Takes just the fields makeUnit needs to build the record and its task again. A field added here
// must also go through encode, decode and makeUnit.
TaskRequestRecord::Part TaskRequestRecord::partOf(const CTaskObject& task, const CFileObject& record) {
    Part part;
    part.guid = task.taskGUUID().value_or("");
    part.name = record.stringFileName();
    part.folder = record.stringFilePath();
    part.size = record.fileSize();
    part.flags = record.fileFlag();
    part.start = task.startTime() ? task.startTime()->timeIntervalSince1970() : 0.0;
    return part;
}

// Makes a unit's tasks again and answers the first; in a chain, the others are reached through it.
// One part that can't be made drops the whole unit, so that no chain runs with a gap. An empty
// unit gives null.
std::shared_ptr<CTaskObject> TaskRequestRecord::makeUnit(const Settings& settings, const Unit& unit) {
    std::shared_ptr<CTaskObject> head;
    std::shared_ptr<CTaskObject> last;
    for (const auto& part : unit) {
        auto record = std::make_shared<CFileObject>();
        record->setStringFileName(part.name);
        record->setStringFilePath(part.folder);
        record->setFileSize(part.size);
        record->setFileFlag(part.flags);
        auto task = makeTask(settings, record);
        if (!task) return nullptr;
        // The recorded GUID ties the task to its place in the queue and to its own file; the
        // recorded start replaces the current time makeTask has set.
        task->setTaskGUUID(part.guid);
        task->setStartTime(platform::Date(part.start));
        if (settings.chained) {
            task->addTaskMode(Task::kModeChainPart);
            // Each part is linked to the one before it: parts A, B, C give A to B, then B to C.
            // Only FTP tasks can be linked, so any other kind ends the attempt.
            if (last) {
                auto ftp = std::dynamic_pointer_cast<CFTPTask>(last);
                auto next = std::dynamic_pointer_cast<CFTPTask>(task);
                if (!ftp || !next) return nullptr;
                ftp->setNextTask(next);
            }
        }
        if (!head) head = task;
        last = task;
    }
    if (auto chain = std::dynamic_pointer_cast<CFTPTask>(head); chain && settings.chained)
        chain->setChainRequest(settings.chainRequest);
    return head;
}

// ---- the record ------------------------------------------------------------

TaskRequestRecord::TaskRequestRecord(Settings settings, std::vector<Unit> units, TaskList tasks)
    : name_(std::string(kNamePrefix) + platform::TextUtils::newGUID()),
      settings_(std::move(settings)),
      units_(std::move(units)),
      tasks_(std::move(tasks)),
      firstUnit_(0),
      covered_(0) {
    for (const auto& unit : units_) files_ += unit.size();
    index();
}

TaskRequestRecord::TaskRequestRecord(std::string name, TaskList tasks, size_t firstUnit, size_t covered, size_t files)
    : name_(std::move(name)), tasks_(std::move(tasks)), firstUnit_(firstUnit), files_(files), covered_(covered) {
    // This constructor is for a record read back: its file exists already and neither settings nor
    // units are kept, so write has nothing to encode here. Starting from the count read avoids
    // writing the same count again.
    coveredWritten_ = covered;
    index();
}

TaskRequestRecord::~TaskRequestRecord() = default;

// Maps each task's address to its unit's number in the whole request: with a first unit of 5, the
// entry at 2 is unit 7. The addresses stay valid as keys because tasks_ keeps the tasks alive.
void TaskRequestRecord::index() {
    unitOf_.reserve(tasks_.size());
    for (size_t i = 0; i < tasks_.size(); ++i) {
        if (tasks_[i]) unitOf_.emplace(tasks_[i].get(), firstUnit_ + i);
    }
}

bool TaskRequestRecord::holds(const CTaskObject& task) const {
    auto found = unitOf_.find(&task);
    // A unit below the covered count has its own file and is no longer held, though it stays in
    // the index.
    return found != unitOf_.end() && found->second >= covered_.load();
}

// The range is half open and in the request's numbering. With a first unit of 5 in a request of
// ten, asking for 3 to 8 looks at entries 0 to 2 of the list; units without a task are left out.
TaskRequestRecord::TaskList TaskRequestRecord::tasksOfUnits(size_t from, size_t to) const {
    TaskList tasks;
    from = std::max(from, firstUnit_);
    for (size_t i = from; i < std::min(to, unitCount()); ++i) {
        if (tasks_[i - firstUnit_]) tasks.push_back(tasks_[i - firstUnit_]);
    }
    return tasks;
}

// Gives nothing when the host can't be archived or a GUID doesn't have the fixed length, since the
// reader finds each GUID by that length alone.
std::optional<std::vector<uint8_t>> TaskRequestRecord::encode(const Settings& settings, const std::vector<Unit>& units) {
    platform::PlistValue::Dictionary dict;
    dict["version"] = platform::PlistValue(kFormat);
    dict["mode"] = platform::PlistValue(static_cast<int64_t>(settings.mode));
    dict["chained"] = platform::PlistValue(settings.chained);
    if (settings.chainRequest) dict["chainRequest"] = platform::PlistValue(*settings.chainRequest);
    if (settings.host) {
        auto host = platform::KeyedArchiver::archivedDataWithRootObject(*settings.host);
        if (!host) return std::nullopt;
        dict["host"] = platform::PlistValue(std::move(*host));
    }
    if (settings.localPath) dict["localPath"] = platform::PlistValue(*settings.localPath);
    if (settings.remotePath) dict["remotePath"] = platform::PlistValue(*settings.remotePath);
    // The folders once each; the parts name theirs by its place here.
    std::map<std::string, uint32_t> folders;
    platform::PlistValue::Array folderList;
    // The parts of a folder mostly follow one another.
    const std::string* lastFolder = nullptr;
    uint32_t lastIndex = 0;
    Packer packer;
    // An estimate that spares the buffer from growing: 4 bytes for the unit count, 4 per unit and
    // 72 per part plus its name. A part really takes 68 and its name, so one file "a.txt" writes
    // 81 bytes where 85 are reserved.
    size_t expected = 4;
    for (const auto& unit : units) {
        expected += 4;
        for (const auto& part : unit) expected += 72 + part.name.value_or("").size();
    }
    packer.bytes.reserve(expected);
    packer.u32(static_cast<uint32_t>(units.size()));
    for (const auto& unit : units) {
        packer.u32(static_cast<uint32_t>(unit.size()));
        for (const auto& part : unit) {
            if (part.guid.size() != kGUIDLength) return std::nullopt;
            packer.raw(part.guid);
            uint32_t folder = kAbsent;
            // Saves the map lookup for a run of parts from one folder. Folders A, A, B, A get the
            // indexes 0, 0, 1, 0 and the list holds A and B once each. The pointer stays good
            // because the units don't change during the loop.
            if (part.folder && lastFolder && *lastFolder == *part.folder) {
                folder = lastIndex;
            } else if (part.folder) {
                auto [at, added] = folders.emplace(*part.folder, static_cast<uint32_t>(folderList.size()));
                if (added) folderList.emplace_back(*part.folder);
                folder = at->second;
                lastFolder = &*part.folder;
                lastIndex = folder;
            }
            packer.u32(folder);
            packer.text(part.name);
            // The largest value stands for an unknown size, which keeps it apart from a size of 0.
            packer.u64(part.size ? static_cast<uint64_t>(*part.size) : std::numeric_limits<uint64_t>::max());
            packer.u64(part.flags);
            packer.f64(part.start);
        }
    }
    dict["folders"] = platform::PlistValue(std::move(folderList));
    dict["parts"] = platform::PlistValue(std::move(packer.bytes));
    return platform::PropertyList::toBinary(platform::PlistValue(std::move(dict)));
}

// Reads a record completely or not at all: damage anywhere gives nothing. The flag tooMany is
// raised only for a count over the limit, which lets open set such a record aside but leave an
// unreadable one in place.
std::optional<TaskRequestRecord::Decoded> TaskRequestRecord::decode(const std::vector<uint8_t>& bytes,
                                                                   size_t mostFiles, bool* tooMany) {
    if (tooMany) *tooMany = false;
    auto value = platform::PropertyList::fromData(bytes);
    const auto* dict = value ? value->dictionaryPtr() : nullptr;
    if (!dict) return std::nullopt;
    auto field = [dict](const char* key) -> const platform::PlistValue* {
        auto found = dict->find(key);
        return found == dict->end() ? nullptr : &found->second;
    };
    const auto* version = field("version");
    const auto* mode = field("mode");
    const auto* folders = field("folders");
    const auto* parts = field("parts");
    if (!version || version->integerValue() != kFormat || !mode || !mode->integerValue() || !folders ||
        !folders->arrayPtr() || !parts || !parts->dataPtr())
        return std::nullopt;
    Decoded decoded;
    decoded.settings.mode = static_cast<uint64_t>(*mode->integerValue());
    if (const auto* chained = field("chained")) decoded.settings.chained = chained->boolValue().value_or(false);
    decoded.settings.localPath = textOf(*dict, "localPath");
    decoded.settings.remotePath = textOf(*dict, "remotePath");
    decoded.settings.chainRequest = textOf(*dict, "chainRequest");
    if (const auto* host = field("host")) {
        if (!host->dataPtr()) return std::nullopt;
        decoded.settings.host = std::dynamic_pointer_cast<CHostObject>(
            platform::KeyedUnarchiver::unarchiveObjectWithData(*host->dataPtr(), CTaskObject::archiveAllowList()));
        // A host that is there but doesn't read refuses the record, as its tasks would otherwise
        // be made without their server.
        if (!decoded.settings.host) return std::nullopt;
    }
    std::vector<std::string> folderNames;
    for (const auto& folder : *folders->arrayPtr()) {
        const auto* text = folder.stringPtr();
        if (!text) return std::nullopt;
        folderNames.push_back(*text);
    }
    // Each part takes at least this many bytes: no count read can make the
    // reader reserve more than the data could hold.
    constexpr size_t kSmallestPart = kGUIDLength + 4 + 4 + 8 + 8 + 8;
    Unpacker in(*parts->dataPtr());
    uint32_t unitCount = 0;
    // Each unit needs at least the 4 bytes of its part count, so 40 bytes left can't announce more
    // than 10 units.
    if (!in.u32(unitCount) || unitCount > in.left() / 4) return std::nullopt;
    // Every unit holds at least one file, so too many units already means too many files; this is
    // known before any memory is reserved for them.
    if (unitCount > mostFiles) {
        if (tooMany) *tooMany = true;
        return std::nullopt;
    }
    decoded.units.reserve(unitCount);
    size_t files = 0;
    for (uint32_t u = 0; u < unitCount; ++u) {
        uint32_t partCount = 0;
        // An empty unit is refused because take looks at each unit's first part. The smallest part
        // is 68 bytes, so with 200 bytes left at most 2 parts are accepted.
        if (!in.u32(partCount) || partCount == 0 || partCount > in.left() / kSmallestPart) return std::nullopt;
        files += partCount;
        if (files > mostFiles) {
            if (tooMany) *tooMany = true;
            return std::nullopt;
        }
        // makeUnit links parts only in a chained request; without the link, all but the first
        // would be lost.
        if (!decoded.settings.chained && partCount != 1) return std::nullopt;
        Unit unit(partCount);
        for (auto& part : unit) {
            uint32_t folder = 0;
            uint64_t size = 0;
            // The reads run from left to right and must keep the order encode packs in: GUID,
            // folder, name, size, flags, start.
            if (!in.raw(part.guid, kGUIDLength) || !CTaskObject::isValidTaskGUUID(part.guid) || !in.u32(folder) ||
                !in.text(part.name) || !in.u64(size) || !in.u64(part.flags) || !in.f64(part.start))
                return std::nullopt;
            if (folder != kAbsent) {
                if (folder >= folderNames.size()) return std::nullopt;
                part.folder = folderNames[folder];
            }
            if (size != std::numeric_limits<uint64_t>::max()) part.size = static_cast<int64_t>(size);
        }
        decoded.units.push_back(std::move(unit));
    }
    // Bytes left over mean that the counts and the data disagree, so nothing read from them is
    // used.
    if (!in.atEnd()) return std::nullopt;
    return decoded;
}

// Meant for one call on a new record: the units are given up even when the write fails, and a
// second call would encode a request without any. The file isn't flushed here; writeTaskFiles does
// that first.
bool TaskRequestRecord::write(platform::OwnedFolder& folder) {
    auto bytes = encode(settings_, units_);
    // The chosen files are not needed again in memory once written.
    units_.clear();
    units_.shrink_to_fit();
    return bytes && folder.writeAtomically(name_, *bytes, 0644, platform::FileManager::Flush::none);
}

// The caller holds writeMutex_. The count on disk only grows, and after removeFiles none is
// written, so no count file reappears without its record. Both cases answer true, as nothing is
// left to do.
bool TaskRequestRecord::writeCoveredLocked(platform::OwnedFolder& folder, size_t count) {
    if (removed_ || count <= coveredWritten_) return true;
    auto bytes = platform::PropertyList::toBinary(platform::PlistValue(static_cast<int64_t>(count)));
    if (!bytes || !folder.writeAtomically(coveredNameOf(name_), *bytes, 0644, platform::FileManager::Flush::none))
        return false;
    // Moved on only after a successful write, so a failed count is tried again by the next call.
    coveredWritten_ = count;
    return true;
}

bool TaskRequestRecord::writeCovered(platform::OwnedFolder& folder) {
    std::lock_guard lock(writeMutex_);
    return writeCoveredLocked(folder, covered_.load());
}

void TaskRequestRecord::removeFiles(platform::OwnedFolder& folder) {
    std::lock_guard lock(writeMutex_);
    if (removed_) return;
    removed_ = true;
    // The record first: a count without its record is removed at start-up.
    TaskFileRemover::remove(folder, name_);
    // In the other order, a stop between the two removals would leave a record without its count,
    // and units that had already ended would be made again.
    TaskFileRemover::remove(folder, coveredNameOf(name_));
}

// Saves the task of each uncovered unit to its own file, batch by batch, and reports every range
// newly covered. Stopping or a failed write ends it early with the record still in place, so the
// next start goes on from the count written. The record is removed only once all units are
// covered.
void TaskRequestRecord::writeTaskFiles(platform::OwnedFolder& folder, const std::function<bool()>& stopping,
                                       const BatchCovered& batchCovered) {
    // A record read at start-up is there already; a new one is made durable
    // here, off the main thread, before its first batch counts as covered.
    if (firstUnit_ == 0 && covered_.load() == 0) {
        // The record was written without a flush: the first call covers its contents, the second
        // the folder entry its rename made.
        folder.syncItem(name_);
        folder.sync();
    }
    size_t next = covered_.load();
    // The first batch is small, so that the first held tasks start soon; the
    // batches then grow, so that a long request is not one report (and one
    // look for tasks to start on the main thread) per few hundred files.
    size_t batch = kUnitsPerBatch;
    while (next < unitCount()) {
        // The end uses the present batch, which doubles only afterwards. If the first batch were
        // 100 and the limit 300, the batches would be 100, 200, 300, 300.
        const size_t end = std::min(next + batch, unitCount());
        batch = std::min(batch * 2, kMostUnitsPerBatch);
        size_t done = next;
        bool failed = false;
        // Afterwards done is the first unit not dealt with. If units 10 to 12 are saved and 13
        // fails, the count becomes 13 and those three are still covered. A unit without a task is
        // passed as done.
        for (; done < end && !stopping(); ++done) {
            const auto& task = tasks_[done - firstUnit_];
            // A task removed meanwhile has its file discarded: nothing is
            // written, and it needs nothing more.
            if (task && task->saveToFileIfChanged(CTaskObject::Flush::none) == CTaskObject::SaveOutcome::kFailed) {
                failed = true;
                break;
            }
        }
        // The count is written before the units count as covered: a covered
        // unit may start, end and lose its file, and must then never be made
        // again from the record.
        if (done > next) {
            std::lock_guard lock(writeMutex_);
            if (writeCoveredLocked(folder, done)) {
                covered_.store(done);
            } else {
                failed = true;
            }
        }
        // The lock is released by now, so the callback may call methods that take it. The range
        // given excludes its end.
        if (covered_.load() > next) batchCovered(next, covered_.load());
        if (failed) {
            // A full disk: the rest stays held, to be written from the
            // record at the next start.
            std::fprintf(stderr, "quillmere: the task files of a request could not all be written; the rest "
                                 "wait in its record for the next start\n");
            return;
        }
        // Without a failure, a batch is cut short only by stopping; the record stays for the units
        // not reached.
        if (done < end) return;  // stopping
        next = end;
    }
    removeFiles(folder);
}

// ---- start-up --------------------------------------------------------------

bool TaskRequestRecord::isRecordName(const std::string& name) {
    // The exact length keeps out names with anything after the GUID, so neither a count file nor a
    // record set aside passes for a record.
    const size_t prefix = std::strlen(kNamePrefix);
    return name.size() == prefix + kGUIDLength && name.compare(0, prefix, kNamePrefix) == 0 &&
           CTaskObject::isValidTaskGUUID(name.substr(prefix));
}

bool TaskRequestRecord::isCoveredName(const std::string& name) {
    const size_t suffix = std::strlen(kCoveredSuffix);
    // The length is checked first, so the subtraction can't wrap and something remains before the
    // suffix.
    return name.size() > suffix && name.compare(name.size() - suffix, suffix, kCoveredSuffix) == 0 &&
           isRecordName(name.substr(0, name.size() - suffix));
}

// Counts files, not units: for units of 1, 3 and 2 files with one covered, it answers 5.
size_t TaskRequestRecord::Opened::heldFiles() const {
    size_t files = 0;
    for (size_t i = covered; i < decoded.units.size(); ++i) files += decoded.units[i].size();
    return files;
}

void TaskRequestRecord::setAside(platform::OwnedFolder& folder, const std::string& name, const std::string& why) {
    // Beside, under a name no other entry has; the count goes with it, so
    // that the record can be put back as it was.
    std::string aside;
    // The first candidate has no number, the later ones end in "-2", "-3" and so on. After 100
    // failed moves the record stays where it was.
    for (int n = 1; n <= 100 && aside.empty(); ++n) {
        std::string candidate = name + kSetAsideSuffix + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (folder.moveItem(name, folder, candidate)) aside = candidate;
    }
    const std::string shownName = platform::TextUtils::shownText(name);
    if (aside.empty()) {
        std::fprintf(stderr, "quillmere: request record %s passed over, left in place: %s\n", shownName.c_str(),
                     why.c_str());
        return;
    }
    // The count keeps the record's new name plus its usual suffix, so the two still belong
    // together. There may be no count yet, so the result isn't looked at.
    folder.moveItem(coveredNameOf(name), folder, aside + kCoveredSuffix);
    std::fprintf(stderr, "quillmere: request record %s set aside as %s, its transfers not queued: %s\n",
                 shownName.c_str(), platform::TextUtils::shownText(aside).c_str(), why.c_str());
}

std::optional<TaskRequestRecord::Opened> TaskRequestRecord::open(platform::OwnedFolder& folder, const std::string& name) {
    // The size first: a planted record is never read whole into memory past
    // what the application writes.
    auto attributes = folder.attributesOfItem(name);
    if (attributes && attributes->size > kMostRecordBytes) {
        setAside(folder, name,
                 "it holds " + std::to_string(attributes->size) + " bytes, more than the " +
                     std::to_string(kMostRecordBytes) + " a record may hold");
        return std::nullopt;
    }
    // The limit applies here as well, since the size check is passed over when the attributes
    // can't be had.
    auto bytes = folder.readFile(name, kMostRecordBytes);
    bool tooMany = false;
    auto decoded = bytes ? decode(*bytes, kMostFilesPerRecord, &tooMany) : std::nullopt;
    bytes.reset();
    if (tooMany) {
        setAside(folder, name,
                 "it holds more than the " + std::to_string(kMostFilesPerRecord) + " files a record may hold");
        return std::nullopt;
    }
    if (!decoded) {
        std::fprintf(stderr, "quillmere: request record %s passed over: it does not read\n",
                     platform::TextUtils::shownText(name).c_str());
        return std::nullopt;
    }
    Opened opened;
    opened.name = name;
    opened.decoded = std::move(*decoded);
    // The count is optional: one that is missing, unreadable or not positive is ignored. It is
    // capped at the number of units, so 12 for a record of 10 becomes 10 and the subtraction in
    // take can't wrap.
    if (auto count = folder.readFile(coveredNameOf(name), 64)) {
        auto value = platform::PropertyList::fromData(*count);
        if (auto number = value ? value->integerValue() : std::nullopt; number && *number > 0)
            opened.covered = std::min(static_cast<size_t>(*number), opened.decoded.units.size());
    }
    return opened;
}

std::optional<TaskRequestRecord::Found> TaskRequestRecord::read(
    platform::OwnedFolder& folder, const std::string& name,
    const std::function<std::shared_ptr<CTaskObject>(const std::string& guid)>& listed,
    const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept) {
    auto opened = open(folder, name);
    if (!opened) return std::nullopt;
    return take(folder, std::move(*opened), listed, accept);
}

// Builds the record object for the units not yet covered. Tasks the caller already lists are used
// as they are; only those made again here and accepted go into the list of made tasks, so the
// caller can tell them apart.
std::optional<TaskRequestRecord::Found> TaskRequestRecord::take(
    platform::OwnedFolder& folder, Opened opened,
    const std::function<std::shared_ptr<CTaskObject>(const std::string& guid)>& listed,
    const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept) {
    const std::string& name = opened.name;
    const size_t covered = opened.covered;
    const auto* decoded = &opened.decoded;
    const size_t files = opened.heldFiles();
    Found found;
    TaskList tasks;
    tasks.reserve(decoded->units.size() - covered);
    for (size_t i = covered; i < decoded->units.size(); ++i) {
        const auto& unit = decoded->units[i];
        // A unit with its own file was read from it; one without was never
        // written, and is made again as the request made it.
        auto task = listed(unit.front().guid);
        // A listed task is looked up by the GUID of the unit's first part, so a chain is found
        // through its head.
        if (!task) {
            task = makeUnit(decoded->settings, unit);
            const char* why = nullptr;
            if (!task) {
                why = "its service makes no such transfer in this build";
            } else if (!accept(task)) {
                why = "its local folder lies outside the container";
                task.reset();
            }
            if (task) {
                found.made.push_back(task);
            } else {
                std::fprintf(stderr, "quillmere: the transfer of %s in request record %s cannot be made again: %s\n",
                             platform::TextUtils::shownText(unit.front().name.value_or("")).c_str(),
                             platform::TextUtils::shownText(name).c_str(), why);
            }
        }
        // A task that couldn't be made still takes its place as null, because a unit's number is
        // worked out from its position in the list.
        tasks.push_back(std::move(task));
    }
    // The first unit and the covered count start out equal: with 3 of 10 units covered, the list
    // has 7 entries and entry 0 is unit 3.
    found.record = std::shared_ptr<TaskRequestRecord>(new TaskRequestRecord(name, std::move(tasks), covered, covered, files));
    // Happens when the last count was written but the application ended before the removal, which
    // is completed here.
    if (found.record->isCovered()) {
        found.record->removeFiles(folder);
        return std::nullopt;
    }
    return found;
}
