/*
 * Holds the state of one transfer: its archived fields, its moves between waiting, running,
 * stopped and finished, its saved task file and a download's cache file. Changes stamp the task
 * through noteChange, and a save compares that stamp with the last one written. A run goes from
 * startTask through a connector to didFinished, didFailed or didCanceled; resumeTask or reloadTask
 * makes a stopped task wait again. transitionMutex_ guards status moves, saveMutex_ the file and
 * fieldsMutex_ the plain fields; the last is taken inside the other two, so code holding it must
 * not ask for either.
 */
#include "transfer/CTaskObject.h"
#include "transfer/QueueChangeLog.h"
#include "platform/services/ContainerRoot.h"
#include "transfer/TaskFileRemover.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskLocalPlaces.h"

#include "core/CPathManager.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/LockedField.h"
#include "platform/services/PropertyList.h"
#include "platform/services/TextUtils.h"
#include "transfer/CServiceModule.h"
#include "transfer/CWrapperObject.h"
#include "transfer/ExportPool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <system_error>
#include <type_traits>

namespace {

// Replaces a field under its lock; whether the value changed, so the caller
// stamps the task changed only then.
template <class T>
bool replaceField(std::mutex& mutex, T& field, std::type_identity_t<T> value) {
    // T is deduced from the field alone (type_identity_t), so a caller may pass anything that
    // converts to the field's type.
    std::lock_guard lock(mutex);
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// The identifier a field holds; one is made first when it holds none, and
// onMade is told under the lock.
template <class OnMade>
std::string identifierMadeIfAbsent(std::mutex& mutex, std::optional<std::string>& field, OnMade onMade) {
    // Looking and making happen under one lock, so two threads that ask at once get the same
    // identifier. onMade must not use an accessor that takes this mutex again.
    std::lock_guard lock(mutex);
    if (!field) {
        field = platform::TextUtils::newGUID();
        onMade();
    }
    return *field;
}

}  // namespace

// A new task has its identifier from the start; initWithCoder replaces it with the one in the
// archive.
CTaskObject::CTaskObject() : taskGUUID_(platform::TextUtils::newGUID()) {}

// ---- archive -------------------------------------------------------------

void CTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    // The fields are copied under one lock, so they belong to the same moment, and the lock is
    // free again before the coder runs. Mode, status, error code and total size are read
    // afterwards, outside this lock.
    std::optional<std::string> guid, name, path;
    std::optional<platform::Date> start, finish;
    std::optional<double> progress;
    {
        std::lock_guard lock(fieldsMutex_);
        guid = taskGUUID_;
        name = localFileName_;
        path = localFilePath_;
        start = startTime_;
        finish = finishTime_;
        progress = taskProgress_;
    }
    coder.encodeString("ktaskGUUID", guid);
    coder.encodeInt64("kTaskMode", static_cast<int64_t>(taskMode()));
    coder.encodeInt64("kTaskStatu", static_cast<int64_t>(taskStatu()));
    coder.encodeInt64("kErrorCode", static_cast<int64_t>(errorCode()));
    if (start) coder.encodeDate("kStartTime", start);
    if (finish) coder.encodeDate("kFinishTime", finish);
    if (progress) coder.encodeValue("kTaskProgress", platform::PlistValue(*progress));
    // A total of 0 is left out of the archive; initWithCoder reads the missing key as 0 again.
    if (uint64_t total = totalSize()) coder.encodeInt64("kTaskTotalSize", static_cast<int64_t>(total));
    coder.encodeString("kTaskFileName", name);
    // The path is stored without its absolute prefix, which initWithCoder puts back, so a saved
    // task does not depend on where the container stands.
    if (path && !path->empty())
        coder.encodeString("kTaskFilePath", CPathManager::sharedPathManager().removeAbsolutePrefixForPath(*path));
    coder.encodeBool("HasUploadTempFile", hasUploadTempFile());
}

void CTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    // An identifier that is not of the expected form is dropped by the setter, which leaves the
    // task with none until a path that needs one is asked for.
    setTaskGUUID(coder.decodeString("ktaskGUUID"));
    // The mode must be set before the file name: setLocalFileName keeps an upload's "a/b.txt"
    // whole but cuts it to "b.txt" for other modes.
    setTaskMode(static_cast<uint64_t>(coder.decodeInt64("kTaskMode").value_or(0)));
    setTaskStatu(static_cast<uint64_t>(coder.decodeInt64("kTaskStatu").value_or(kStatuWaiting)));
    setErrorCode(static_cast<uint64_t>(coder.decodeInt64("kErrorCode").value_or(0)));
    setStartTime(coder.decodeDate("kStartTime"));
    setFinishTime(coder.decodeDate("kFinishTime"));
    std::optional<double> progress;
    if (auto value = coder.decodeValue("kTaskProgress")) progress = value->numberValue();
    setTaskProgress(progress);
    setTotalSize(static_cast<uint64_t>(coder.decodeInt64("kTaskTotalSize").value_or(0)));
    setLocalFileName(coder.decodeString("kTaskFileName"));
    setLocalFilePath(CPathManager::sharedPathManager().addAbsolutePrefixForPath(coder.decodeString("kTaskFilePath")));
    setHasUploadTempFile(coder.decodeBool("HasUploadTempFile").value_or(false));
    // The current size is not archived, so a task read back counts from 0.
    setCurrentSize(0);
}

const std::set<std::string>& CTaskObject::archiveAllowList() {
    static const std::set<std::string> allowed = {kArchiveClassName, "CHostObject"};
    return allowed;
}

std::shared_ptr<CTaskObject> CTaskObject::taskObjectWithFile(const std::string& path) {
    auto bytes = platform::ContainerRoot::readFile(path, platform::PropertyList::kMaxInputBytes);
    return bytes ? taskObjectWithData(*bytes) : nullptr;
}

std::shared_ptr<CTaskObject> CTaskObject::taskObjectWithData(const std::vector<uint8_t>& bytes) {
    // The cast refuses an archive whose root is not a task, such as a lone CHostObject, which the
    // allow list lets through.
    auto task = std::dynamic_pointer_cast<CTaskObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(bytes, archiveAllowList()));
    if (!task) return nullptr;
    // What was read counts as saved: an unchanged task is not written again,
    // unless the file holds an older form its next save replaces.
    const bool olderForm = task->readFromOlderForm();
    std::lock_guard lock(task->saveMutex_);
    // The stamp is taken after decoding because the setters stamp the task as they fill it. With
    // an older form savedStamp_ stays unset, and saveToFileIfChanged then writes the file although
    // nothing has changed.
    if (!olderForm) task->savedStamp_ = task->lastChangeStamp();
    return task;
}

// ---- fields --------------------------------------------------------------

std::optional<std::string> CTaskObject::taskGUUID() const {
    return platform::LockedField::read(fieldsMutex_, taskGUUID_);
}

void CTaskObject::setTaskGUUID(std::optional<std::string> v) {
    // The identifier serves as a file name in the task file and cache folders, so anything but a
    // plain GUID, for example "../x", becomes no identifier at all.
    if (v && !isValidTaskGUUID(*v)) v.reset();
    if (replaceField(fieldsMutex_, taskGUUID_, std::move(v))) noteChange();
}

std::optional<std::string> CTaskObject::localFileName() const {
    return platform::LockedField::read(fieldsMutex_, localFileName_);
}

void CTaskObject::setLocalFileName(const std::optional<std::string>& v) {
    // An upload's name may hold folders and is kept as given unless it contains a NUL, which would
    // cut the path short in system calls. Other names are reduced to their last component, so a
    // download cannot name a place outside its folder.
    std::optional<std::string> safe;
    if (v && checkTaskMode(kModeUpload)) {
        if (v->find('\0') == std::string::npos) safe = v;
    } else if (v) {
        safe = safeFileName(*v);
    }
    if (replaceField(fieldsMutex_, localFileName_, std::move(safe))) noteChange();
}

std::optional<std::string> CTaskObject::localFilePath() const {
    return platform::LockedField::read(fieldsMutex_, localFilePath_);
}

void CTaskObject::setLocalFilePath(std::optional<std::string> v) {
    if (replaceField(fieldsMutex_, localFilePath_, std::move(v))) noteChange();
}

std::optional<platform::Date> CTaskObject::startTime() const {
    return platform::LockedField::read(fieldsMutex_, startTime_);
}

void CTaskObject::setStartTime(std::optional<platform::Date> v) {
    if (replaceField(fieldsMutex_, startTime_, std::move(v))) noteChange();
}

std::optional<platform::Date> CTaskObject::finishTime() const {
    return platform::LockedField::read(fieldsMutex_, finishTime_);
}

void CTaskObject::setFinishTime(std::optional<platform::Date> v) {
    if (replaceField(fieldsMutex_, finishTime_, std::move(v))) noteChange();
}

std::optional<double> CTaskObject::taskProgress() const {
    return platform::LockedField::read(fieldsMutex_, taskProgress_);
}

void CTaskObject::setTaskProgress(std::optional<double> v) {
    if (replaceField(fieldsMutex_, taskProgress_, std::move(v))) noteChange();
}

std::weak_ptr<CTaskProgressCellDelegate> CTaskObject::taskCell() const {
    return platform::LockedField::read(fieldsMutex_, taskCell_);
}

void CTaskObject::setTaskCell(std::weak_ptr<CTaskProgressCellDelegate> v) {
    // The cell is not part of the archive, so changing it does not stamp the task and causes no
    // save.
    platform::LockedField::replace(fieldsMutex_, taskCell_, std::move(v));
}

// ---- paths ---------------------------------------------------------------

std::string CTaskObject::taskCfgFolderPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kTaskCfgFolderName);
}

std::string CTaskObject::localCachesFolderPath() {
    return platform::TextUtils::pathByAppendingComponent(platform::Container::cachesPath(), kLocalCachesFolderName);
}

std::shared_ptr<platform::OwnedFolder> CTaskObject::taskCfgFolder() {
    return platform::OwnedFolder::named(std::string("Library/Caches/") + kTaskCfgFolderName);
}

std::shared_ptr<platform::OwnedFolder> CTaskObject::localCachesFolder() {
    return platform::OwnedFolder::named(std::string("Library/Caches/") + kLocalCachesFolderName);
}

bool CTaskObject::isValidTaskGUUID(const std::string& guid) {
    // The form is five groups of hex digits joined by "-", 36 characters in all (32 digits and 4
    // dashes). Each position is checked against the length before it is read, so a short string is
    // refused rather than overrun.
    static constexpr int kGroups[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= guid.size() || guid[at] != '-') return false;
            ++at;
        }
        for (int i = 0; i < kGroups[g]; ++i, ++at)
            if (at >= guid.size() || !std::isxdigit(static_cast<unsigned char>(guid[at]))) return false;
    }
    // Anything left behind the last group is refused, so no suffix such as "/x" gets through.
    return at == guid.size();
}

std::optional<std::string> CTaskObject::safeFileName(const std::string& name) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    // Trailing slashes are cut before the last component is taken: "a/b//" becomes "a/b" and gives
    // "b". "a/.." gives no name, since its last component would lead to the parent folder.
    size_t end = name.find_last_not_of('/');
    if (end == std::string::npos) return std::nullopt;  // empty, or only "/"
    std::string trimmed = name.substr(0, end + 1);
    size_t slash = trimmed.rfind('/');
    std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return last;
}

namespace {

// The parts of a path below a folder; with controlsRefused, none may hold a
// control character.
std::optional<std::vector<std::string>> partsBelowFolder(const std::string& path, bool controlsRefused) {
    // "a/b" gives the parts "a" and "b". An empty part refuses the whole path, which rules out "",
    // "/a", "a//b" and "a/", and a "." or ".." anywhere does the same.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        // The bytes are compared as unsigned, so the bytes of a multi-byte UTF-8 character (0x80
        // and up) are not taken for control characters.
        if (controlsRefused)
            for (unsigned char c : part)
                if (c < 0x20 || c == 0x7f) return std::nullopt;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

}  // namespace

std::optional<std::vector<std::string>> CTaskObject::relativePathParts(const std::string& path) {
    return partsBelowFolder(path, true);
}

std::optional<std::string> CTaskObject::stringTaskFilePathWithName() const {
    // Name and folder are read directly under one lock, so they belong together; the accessors
    // would take the same lock again.
    std::lock_guard lock(fieldsMutex_);
    if (!localFileName_) return std::nullopt;
    // An upload's name was stored with its folders, so each part is checked here, where it becomes
    // a path. Control characters are accepted, unlike in relativePathParts.
    if (checkTaskMode(kModeUpload) && !partsBelowFolder(*localFileName_, false)) return std::nullopt;
    return platform::TextUtils::pathByAppendingComponent(localFilePath_.value_or(""), *localFileName_);
}

std::string CTaskObject::stringTaskCachePath() {
    // The cache file is named by the task's identifier, which is how resumeTask, cleanupCachesFile
    // and moveCacheToTargetPath find it again.
    const std::string guid = identifierMadeIfAbsent(fieldsMutex_, taskGUUID_, [this] { noteChange(); });
    // The writers open the file by its path: the folder is made a real one
    // (what stood in its place set aside) just before.
    auto folder = localCachesFolder();
    folder->ready();
    return folder->pathOf(guid);
}

void CTaskObject::cleanupCachesFile() {
    auto guid = taskGUUID();
    if (!guid) return;
    localCachesFolder()->removeItem(*guid);
}

uint64_t CTaskObject::transferDirection() const {
    const uint64_t mode = taskMode();
    // The mode must hold exactly one direction: with both bits set, or neither, the answer is 0. A
    // class that names a service bit also needs that bit to be the one service set.
    const uint64_t direction = mode & kModeDirectionMask;
    if (direction != kModeUpload && direction != kModeDownload) return 0;
    const uint64_t service = serviceModeBit();
    if (service != 0 && (mode & kModeServiceMask) != service) return 0;
    return direction;
}

// ---- transitions ---------------------------------------------------------

bool CTaskObject::startTask() {
    std::lock_guard lock(transitionMutex_);
    if (!checkTaskMode(kModeDirectionMask)) return false;
    // A failed exchange loads the present status into s and both tests run again, so the task
    // starts only from a status that still allows it. Waiting is cleared and running set in one
    // step, so no reader sees both or neither.
    uint64_t s = taskStatu_.load();
    do {
        if (!(s & kStatuWaiting)) return false;
        if (s & (kStatuCancelRequested | kStatuFailed | kStatuStopped | kStatuFinished)) return false;
    } while (!taskStatu_.compare_exchange_weak(s, (s & ~kStatuWaiting) | kStatuRunning));
    noteChange();
    return true;
}

bool CTaskObject::cancelTask() {
    std::lock_guard lock(transitionMutex_);
    if (!checkTaskMode(kModeDirectionMask)) return false;
    // The running bit stays set: this records the request, and the run is over once didCanceled,
    // didFailed or didFinished clears both bits. A second request meanwhile is answered false.
    uint64_t s = taskStatu_.load();
    do {
        if (!(s & kStatuRunning)) return false;
        if (s & (kStatuCancelRequested | kStatuFinished)) return false;
    } while (!taskStatu_.compare_exchange_weak(s, s | kStatuCancelRequested));
    noteChange();
    return true;
}

bool CTaskObject::backToWaiting(uint64_t modeBit) {
    // Caller holds the transition lock.
    if (!checkTaskMode(kModeDirectionMask)) return false;
    // A task read from disk that was refused for its local place
    // (TaskLocalPlaces) stays refused.
    if (TaskLocalPlaces::isRefusal(errorCode())) return false;
    // The stopped bit is what allows a return to waiting. A failed run has it too, since didFailed
    // sets both, and both are cleared here.
    uint64_t s = taskStatu_.load();
    do {
        if (!(s & kStatuStopped)) return false;
        if (s & (kStatuRunning | kStatuCancelRequested | kStatuFinished)) return false;
    } while (!taskStatu_.compare_exchange_weak(s, (s & ~(kStatuFailed | kStatuStopped)) | kStatuWaiting));
    // The mode bit follows the status, but startTask needs the transition lock held here, so it
    // cannot start the task before the bit is in place.
    taskMode_.fetch_or(modeBit);
    noteChange();
    if (isDownloadFolderMissing()) TaskLocalPlaces::makeMissingLandingFolder(*this);
    return true;
}

bool CTaskObject::isDownloadFolderMissing() const {
    if (!isDownloadTask()) return false;
    const auto folder = localFilePath();
    // An unset or empty folder does not count as missing.
    return folder && !folder->empty() && !platform::FileManager::isDirectory(*folder);
}

bool CTaskObject::resumeTask() {
    std::lock_guard lock(transitionMutex_);
    if (!backToWaiting(kModeResume)) return false;
    // A download goes on from what its cache file holds, which is the part
    // its row shows from now on: the progress stored with the task is that
    // of the last save, 0 after a kill in the middle of the run.
    const uint64_t total = totalSize();
    if (isDownloadTask() && isSupportResumeTask() && total > 0) {
        const auto guid = taskGUUID();
        const auto cached = guid ? localCachesFolder()->attributesOfItem(*guid) : std::nullopt;
        // With 250 of 1000 bytes in the cache the row shows 0.25. A cache file larger than the
        // total is capped at the total, giving 1.0, and a missing file or anything but a regular
        // one counts as 0. The test for a total above 0 keeps the division valid.
        const uint64_t part = cached && cached->type == platform::FileType::regular ? std::min(cached->size, total) : 0;
        setTaskProgress(static_cast<double>(part) / static_cast<double>(total));
    }
    return true;
}

bool CTaskObject::continuesEarlierRun() const {
    if (!checkTaskMode(kModeResume)) return false;
    // A resumed download counts as continuing even at progress 0, while an upload must have
    // recorded some progress.
    return isDownloadTask() || taskProgress().value_or(0.0) > 0.0;
}

bool CTaskObject::reloadTask() {
    std::lock_guard lock(transitionMutex_);
    // Only a task that may be reloaded loses its partial download.
    uint64_t s = taskStatu_.load();
    bool allowed = checkTaskMode(kModeDirectionMask) && (s & kStatuStopped) &&
                   !(s & (kStatuRunning | kStatuCancelRequested | kStatuFinished));
    if (!allowed) return false;
    // The partial download goes while the transition lock still keeps the task from starting, so
    // the next run cannot pick up the old part.
    if (isDownloadTask()) cleanupCachesFile();
    return backToWaiting(kModeReload);
}

void CTaskObject::applyEnd(uint64_t statusClear, uint64_t statusSet) {
    std::lock_guard lock(transitionMutex_);
    // An end is applied whatever the status was; the loop only repeats until no other change comes
    // between reading and writing it.
    uint64_t s = taskStatu_.load();
    while (!taskStatu_.compare_exchange_weak(s, (s & ~statusClear) | statusSet)) {
    }
    // Resume and reload apply to one run, so its end clears them; otherwise a later run would
    // inherit them.
    taskMode_.fetch_and(~(kModeReload | kModeResume));
    noteChange();
    holdLocalFile(nullptr);
}

void CTaskObject::holdLocalFile(std::shared_ptr<const platform::UniqueFd> file) {
    std::lock_guard lock(fieldsMutex_);
    heldLocalFile_ = std::move(file);
}

void CTaskObject::didFinished() {
    // Finishing clears every other status bit named here, so a cancel that came too late leaves no
    // trace.
    applyEnd(kStatuWaiting | kStatuRunning | kStatuCancelRequested | kStatuFailed | kStatuStopped, kStatuFinished);
}

void CTaskObject::didFailed() {
    // Stopped is set along with failed because resumeTask and reloadTask accept only a stopped
    // task.
    applyEnd(kStatuRunning | kStatuCancelRequested, kStatuFailed | kStatuStopped);
}

void CTaskObject::didCanceled() { applyEnd(kStatuRunning | kStatuCancelRequested, kStatuStopped); }

void CTaskObject::revertRefusedStart() {
    // Undoes startTask when the connector would not take the task. If a cancel or an end has
    // arrived since, the status is left to it. Unlike applyEnd this keeps the resume and reload
    // bits, so the next start still honours them.
    std::lock_guard lock(transitionMutex_);
    uint64_t s = taskStatu_.load();
    do {
        if (!(s & kStatuRunning)) return;
        if (s & (kStatuCancelRequested | kStatuFailed | kStatuStopped | kStatuFinished)) return;
    } while (!taskStatu_.compare_exchange_weak(s, (s & ~kStatuRunning) | kStatuWaiting));
    noteChange();
}

bool CTaskObject::startWithConnector(uint64_t serviceBit, bool connectorDecides) {
    // The qualified call runs this class's own transition, so an override of startTask that calls
    // this method is not entered again. The task is already running when the connector is asked,
    // and the transition lock is free, so a report made during the call can change the status.
    if (!CTaskObject::startTask()) return false;
    auto connector = CServiceModule::connectorFor(serviceBit);
    auto self = std::static_pointer_cast<CTaskObject>(weak_from_this().lock());
    // The status already says running and no connector will report an end, so the run is ended
    // here as failed; otherwise the task would stay running for good.
    if (!connector || !self) {
        setErrorCode(TaskErrorCode::kOther);
        didFailed();
        return false;
    }
    bool taken = connector->startTask(self);
    // When the connector does not decide, its answer is ignored and the start counts as made.
    if (!connectorDecides) return true;
    if (!taken) revertRefusedStart();
    return taken;
}

bool CTaskObject::cancelWithConnector(uint64_t serviceBit, bool connectorDecides) {
    if (!CTaskObject::cancelTask()) return false;
    auto connector = CServiceModule::connectorFor(serviceBit);
    auto self = std::static_pointer_cast<CTaskObject>(weak_from_this().lock());
    if (!connector || !self) {
        // With no connector to report the end of the run, the cancellation is completed at once.
        didCanceled();
        return true;
    }
    bool answer = connector->cancelTask(self);
    return connectorDecides ? answer : true;
}

// ---- files ---------------------------------------------------------------

std::string CTaskObject::savedFilePath() {
    const std::string guid = identifierMadeIfAbsent(fieldsMutex_, taskGUUID_, [this] { noteChange(); });
    return platform::TextUtils::pathByAppendingComponent(taskCfgFolderPath(), guid);
}

CTaskObject::SaveOutcome CTaskObject::saveLocked(bool onlyWhenChanged, Flush flush) {
    // The caller holds saveMutex_. A discarded task is never written again, so a late save cannot
    // bring back a removed file.
    if (savedFileDiscarded_) return SaveOutcome::kDiscarded;
    // Read before the archive is made: a change while it is made stamps the
    // task anew, so the next save writes it again.
    const uint64_t stamp = lastChangeStamp();
    // An unchanged task is not looked for on disk: a save of every listed
    // task (the way out) would otherwise cost one look per task. The
    // application removes a listed task's file only through deleteSavedFile,
    // which forgets the stamp.
    if (onlyWhenChanged && savedStamp_ == stamp) return SaveOutcome::kUnchanged;
    // The change log, if it holds the task, takes the state first: it must
    // never hold an older state than the file.
    QueueChangeLog::noteSaving(*this, stamp);
    // The path is asked for before the archive is made, so an identifier made here is also inside
    // the file. Making one stamps the task after the stamp above was read, which leads to one more
    // write at the next save.
    const std::string path = savedFilePath();
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(*this);
    if (!bytes) return SaveOutcome::kFailed;
    if (!taskCfgFolder()->writeAtomically(platform::TextUtils::lastPathComponent(path), *bytes, 0644, flush)) {
        // What is on disk is no longer known, so the stamp is forgotten and the next save tries
        // again even if the task has not changed.
        savedStamp_.reset();
        return SaveOutcome::kFailed;
    }
    savedStamp_ = stamp;
    // Writes are numbered so that a flush can be matched to the write it covered; 0 stands for
    // nothing unflushed. A write flushed at once also settles any earlier unflushed one, as it
    // replaced that file.
    ++writesMade_;
    unflushedWrite_ = flush == Flush::none ? writesMade_ : 0;
    return SaveOutcome::kWritten;
}

void CTaskObject::changeWithoutSaves(const std::function<void()>& change) {
    // No save or deletion of the task file runs while the change is made. The change must not call
    // the saving methods, which take the same lock.
    std::lock_guard lock(saveMutex_);
    change();
}

bool CTaskObject::coverSaveToFile() {
    std::lock_guard lock(saveMutex_);
    // Writes even when the stamp says nothing changed, and answers true only after a write flushed
    // with its folder; a discarded task gives false.
    return saveLocked(false, Flush::fileAndFolder) == SaveOutcome::kWritten;
}

CTaskObject::SaveOutcome CTaskObject::saveToFileIfChanged(Flush flush) {
    std::lock_guard lock(saveMutex_);
    return saveLocked(true, flush);
}

bool CTaskObject::flushUnflushedFile() {
    std::lock_guard lock(saveMutex_);
    if (unflushedWrite_ == 0 || savedFileDiscarded_) return false;
    auto guid = taskGUUID();
    if (!guid) return false;
    // A file gone meanwhile has nothing left to flush; the next save with
    // a change writes it again.
    taskCfgFolder()->syncItem(*guid);
    unflushedWrite_ = 0;
    return true;
}

uint64_t CTaskObject::unflushedWrite() const {
    std::lock_guard lock(saveMutex_);
    return savedFileDiscarded_ ? 0 : unflushedWrite_;
}

void CTaskObject::noteFlushed(uint64_t write) {
    std::lock_guard lock(saveMutex_);
    // Suppose write 3 was noted, the file system flushed, and write 4 made meanwhile:
    // noteFlushed(3) then leaves 4 marked as unflushed, because the flush may not have covered it.
    if (write != 0 && unflushedWrite_ == write) unflushedWrite_ = 0;
}

bool CTaskObject::savedFileIsCurrent() const {
    std::lock_guard lock(saveMutex_);
    // No stamp means the file was never written, was deleted or failed its last write, so it does
    // not count as current.
    return savedStamp_ && *savedStamp_ == lastChangeStamp();
}

bool CTaskObject::syncTaskCfgFolder() { return taskCfgFolder()->sync(); }

bool CTaskObject::deleteSavedFile() {
    std::lock_guard lock(saveMutex_);
    // Forgetting the stamp makes the next save write the file again, even for an unchanged task,
    // unless the task is discarded.
    savedStamp_.reset();
    unflushedWrite_ = 0;
    auto guid = taskGUUID();
    // A task without an identifier has no file under its name, which counts as removed.
    if (!guid) return true;
    const bool removed = TaskFileRemover::remove(*taskCfgFolder(), *guid);
    savedFileRemoved();
    return removed;
}

bool CTaskObject::discardSavedFile() {
    {
        // The flag is set before the deletion, and the lock is released because deleteSavedFile
        // takes it itself. A save that slips in between sees the flag and writes nothing.
        std::lock_guard lock(saveMutex_);
        savedFileDiscarded_ = true;
    }
    return deleteSavedFile();
}

void CTaskObject::markSavedFileDiscarded() {
    // Stops further saves but leaves the file on disk, unlike discardSavedFile.
    std::lock_guard lock(saveMutex_);
    savedFileDiscarded_ = true;
}

bool CTaskObject::isSavedFileDiscarded() const { return platform::LockedField::read(saveMutex_, savedFileDiscarded_); }

bool CTaskObject::moveCacheToTargetPath() {
    if (!isDownloadTask()) return false;
    auto guid = taskGUUID();
    if (!guid) return false;
    auto caches = localCachesFolder()->descriptor();
    if (!caches) return false;
    struct stat cached {};
    // The entry is looked up inside the opened folder and a symbolic link is not followed, so a
    // link at the cache's name fails the regular-file test.
    if (::fstatat(caches->get(), guid->c_str(), &cached, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(cached.st_mode))
        return false;
    // Another link to the file at the cache's name (put there while the
    // download ran, to a file outside): that name is dropped, never moved
    // into Documents; what the download wrote is lost with it.
    if (cached.st_nlink != 1) {
        std::fprintf(stderr, "quillmere: the download of %s failed: its cache file had another link to it and was "
                             "dropped\n",
                     platform::TextUtils::shownText(localFileName().value_or("")).c_str());
        ::unlinkat(caches->get(), guid->c_str(), 0);
        return false;
    }
    // Moved between the two open folders: the landing folder opened beneath
    // Documents without following a link (a folder swapped for one since the
    // task was made is refused, the reason on the row).
    uint64_t refused = 0;
    // refused stays 0 when the move fails without a refusal, and the error code is then left as it
    // was.
    if (TaskLocalPlaces::moveDownloadIntoPlace(*this, caches->get(), *guid, &refused)) return true;
    if (refused) setErrorCode(refused);
    return false;
}

bool CTaskObject::cleanupTempFile() {
    if (!isUploadTask() || !hasUploadTempFile()) return false;
    auto path = stringTaskFilePathWithName();
    // A task without a usable path, or whose copy is already gone, has nothing to remove and is
    // answered true; false means the task has no temporary copy or it was not removed.
    if (!path) return true;
    if (!platform::FileManager::attributesOfItem(*path)) return true;
    // Temporary copies live in the export pool; a task (from a damaged or
    // planted task file) naming anything else must not delete it.
    if (!ExportPool::holdsItem(*path)) return false;
    return ExportPool::removeItem(*path);
}

// ---- registration --------------------------------------------------------

