#include "transfer/CTaskCenter.h"

#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "core/CHistoryObject.h"
#include "core/CHostObject.h"
#include "core/CScreenLocker.h"
#include "core/CStorageSpaceManager.h"
#include "core/ShellHooks.h"
#include "core/Utils.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/UncaughtFailure.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/CTaskObject.h"
#include "transfer/ChainPartRecord.h"
#include "transfer/ExportPool.h"
#include "transfer/QueueChangeLog.h"
#include "transfer/TaskFileReader.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskFileWriter.h"
#include "transfer/TaskLocalPlaces.h"
#include "transfer/TaskProgressHooks.h"
#include "transfer/TaskQueueOrder.h"
#include "transfer/TransferHistory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using Task = CTaskObject;

// The lists, queue and counters belong to the main thread.
#define QUILL_MAIN_THREAD_ONLY() platform::RunLoop::requireMainThread("CTaskCenter", __func__)

// The instance the uncaught-failure hook saves: process-wide and read without
// a lock, because the failing thread may hold any lock (the owner's too).
std::atomic<CTaskCenter*>& hookInstance() {
    static std::atomic<CTaskCenter*> instance{nullptr};
    return instance;
}

bool isFTPFamily(const Task& task) { return task.checkTaskMode(Task::kModeFTP | Task::kModeFTPS); }
bool isChainPart(const Task& task) { return isFTPFamily(task) && task.checkTaskMode(Task::kModeChainPart); }

// The next part of a chained FTP or FTPS task; empty for the last part and for
// every other task.
// (An FTPS task is an FTP task run by the FTPS connector.)
std::shared_ptr<Task> nextPartOf(const Task& task) {
    if (auto ftp = dynamic_cast<const CFTPTask*>(&task)) return ftp->nextTask();
    return nullptr;
}

std::optional<std::string> remoteFileNameOf(const Task& task) {
    if (auto ftp = dynamic_cast<const CFTPTask*>(&task)) return ftp->remoteFileName();
    return std::nullopt;
}

void setNextPart(Task& task, const std::shared_ptr<Task>& next) {
    if (auto ftp = dynamic_cast<CFTPTask*>(&task)) ftp->setNextTask(std::dynamic_pointer_cast<CFTPTask>(next));
}

// The request a chain shares with the other chains made from it; empty for
// every other task.
std::optional<std::string> chainRequestOf(const Task& task) {
    if (!isChainPart(task)) return std::nullopt;
    if (auto ftp = dynamic_cast<const CFTPTask*>(&task)) return ftp->chainRequest();
    return std::nullopt;
}

void rowDo(const Task& task, const std::function<void(CTaskProgressCellDelegate&)>& action) {
    if (auto row = TaskProgressHooks::rowOfTask(task)) action(*row);
}

void deleteRow(const std::shared_ptr<Task>& task) {
    if (auto screen = TaskProgressHooks::progressScreen()) screen->deleteTaskCell(task);
}

void lowerCounter(uint64_t& counter) {
    if (counter > 0) --counter;
}

// Where a task may put a download or take an upload from: inside the
// container (or the iCloud container), compared by normalised components, so
// a folder climbing out with ".." is refused too. A task without folder has
// nowhere to go and is left to fail on its own.
bool isConfinedFolder(const std::optional<std::string>& folder) {
    if (!folder) return true;
    if (ExportPool::pathIsAtOrBelow(*folder, platform::Container::root())) return true;
    auto iCloud = platform::Container::iCloudPath();
    return iCloud && ExportPool::pathIsAtOrBelow(*folder, *iCloud);
}

// Every part of a task read from a file (a chain carries the parts still to
// run) keeps its local folder inside the container.
bool hasConfinedLocalFolders(const std::shared_ptr<Task>& task) {
    for (std::shared_ptr<Task> part = task; part; part = nextPartOf(*part)) {
        if (!isConfinedFolder(part->localFilePath())) return false;
    }
    return true;
}

// A task read from disk: passed over when a local folder leaves the
// container; listed failed, with the reason on its row, when it would send a
// file from or put one into a place no person chose (TaskLocalPlaces).
bool admitReadTask(const std::shared_ptr<Task>& task) {
    if (!hasConfinedLocalFolders(task)) return false;
    // Every part runs in the chain's direction.
    const uint64_t direction = task->transferDirection();
    for (std::shared_ptr<Task> part = task; part; part = nextPartOf(*part)) {
        if (const uint64_t refused = TaskLocalPlaces::refusal(*part, direction)) {
            task->setErrorCode(refused);
            task->setTaskStatu((task->taskStatu() & ~(Task::kStatuWaiting | Task::kStatuRunning)) |
                               Task::kStatuFailed | Task::kStatuStopped);
            std::fprintf(stderr, "quillmere: a saved transfer of %s refused: %s\n",
                         platform::TextUtils::shownText(part->localFileName().value_or("")).c_str(),
                         TaskLocalPlaces::reasonOf(refused));
            break;
        }
    }
    return true;
}

}  // namespace

// ---- snapshot for saves off the main thread ---------------------------------

void CTaskCenter::publishSnapshot() {
    ++listChanges_;
    snapshot_.publish({uploadArray_, downloadArray_, additions_, requests_});
}

// ---- the shared instance -------------------------------------------------

std::shared_ptr<CTaskCenter> CTaskCenter::sharedTaskCenter() {
    return platform::InstanceOwner::shared<CTaskCenter>([] {
        auto instance = std::make_shared<CTaskCenter>();
        hookInstance().store(instance.get());
        // Nothing else can reach the new instance yet, whatever the thread.
        instance->uploadHistory_.entries();
        instance->downloadHistory_.entries();
        return instance;
    });
}

CTaskCenter::CTaskCenter() { publishSnapshot(); }

CTaskCenter::~CTaskCenter() {
    // Runs whose reports came after the last turn of the main loop.
    for (const auto& task : unsavedRuns_) task->saveToFileIfChanged(Task::Flush::none);
    uploadHistory_.writeAdded();
    downloadHistory_.writeAdded();
    CTaskCenter* self = this;
    hookInstance().compare_exchange_strong(self, nullptr);
}

// ---- lists and counters --------------------------------------------------

const CTaskCenter::TaskList& CTaskCenter::uploadArray() const {
    QUILL_MAIN_THREAD_ONLY();
    return uploadArray_;
}

const CTaskCenter::TaskList& CTaskCenter::downloadArray() const {
    QUILL_MAIN_THREAD_ONLY();
    return downloadArray_;
}

uint64_t CTaskCenter::uploadingTaskCount() const {
    QUILL_MAIN_THREAD_ONLY();
    return uploadingTaskCount_;
}

uint64_t CTaskCenter::downloadingTaskCount() const {
    QUILL_MAIN_THREAD_ONLY();
    return downloadingTaskCount_;
}

void CTaskCenter::addToList(TaskList& list, const std::shared_ptr<CTaskObject>& task) {
    list.push_back(task);
    ++additions_;
}

bool CTaskCenter::removeFromList(TaskList& list, const std::shared_ptr<CTaskObject>& task) {
    auto found = std::find(list.begin(), list.end(), task);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

// ---- the transfer request ------------------------------------------------

void CTaskCenter::addFileObjToFileQueue(std::shared_ptr<CFileObject> file) {
    QUILL_MAIN_THREAD_ONLY();
    if (file) fileQueue_.pullInData(std::move(file));
}

void CTaskCenter::clearupFileQueue() {
    QUILL_MAIN_THREAD_ONLY();
    fileQueue_.clearupQueue();
}

void CTaskCenter::cleanupTempFileInFileQueue() {
    QUILL_MAIN_THREAD_ONLY();
    while (auto record = fileQueue_.pushOutData()) {
        if (!record->checkFileFlag(CFileObject::kFlagExportCopy)) continue;
        if (auto path = record->stringFilePathWithName()) ExportPool::deleteFileInExportedPool(*path);
    }
    fileQueue_.clearupQueue();
}

int64_t CTaskCenter::countFileQueue() const {
    QUILL_MAIN_THREAD_ONLY();
    return fileQueue_.lengthQueue();
}

std::shared_ptr<CFileObject> CTaskCenter::fileQueueAtIndex(int64_t index) const {
    QUILL_MAIN_THREAD_ONLY();
    return fileQueue_.elementDataAtIndex(index);
}

void CTaskCenter::setupTaskMode(uint64_t mode) {
    QUILL_MAIN_THREAD_ONLY();
    taskMode_ = mode;
}

void CTaskCenter::setupTaskHost(std::shared_ptr<CHostObject> host) {
    QUILL_MAIN_THREAD_ONLY();
    hostObject_ = std::move(host);
}

void CTaskCenter::setupTaskLocalPath(std::optional<std::string> path) {
    QUILL_MAIN_THREAD_ONLY();
    localPath_ = std::move(path);
}

void CTaskCenter::setupTaskRemotePath(std::optional<std::string> path) {
    QUILL_MAIN_THREAD_ONLY();
    remotePath_ = std::move(path);
}

uint64_t CTaskCenter::taskMode() const {
    QUILL_MAIN_THREAD_ONLY();
    return taskMode_;
}

std::shared_ptr<CHostObject> CTaskCenter::hostObject() const {
    QUILL_MAIN_THREAD_ONLY();
    return hostObject_;
}

std::optional<std::string> CTaskCenter::targetLocalPath() const {
    QUILL_MAIN_THREAD_ONLY();
    return localPath_;
}

std::optional<std::string> CTaskCenter::targetRemotePath() const {
    QUILL_MAIN_THREAD_ONLY();
    return remotePath_;
}

bool CTaskCenter::localSideIsUTF8(const std::shared_ptr<CFileObject>& record, bool download) const {
    const auto localFolder = download ? localPath_ : record->stringFilePath();
    for (const auto& text : {record->stringFileName(), localFolder}) {
        if (text && !platform::TextUtils::isValidUTF8(*text)) return false;
    }
    return true;
}

void CTaskCenter::alertFilesLeftOut(size_t count) {
    std::fprintf(stderr, "quillmere: %zu file(s) whose name or folder is not UTF-8 were not queued\n", count);
    const auto& bundle = platform::Bundle::mainBundle();
    ShellHooks::registerInformingAlert(
        bundle.localizedString("Alert_Title_Error_Key"),
        platform::Bundle::format(bundle.localizedString("Alert_Message_NotUTF8_Left_Out_Key"), static_cast<int>(count)),
        bundle.localizedString("Alert_Button_OK_Key"), kFilesLeftOutAlert);
}

std::shared_ptr<CTaskObject> CTaskCenter::makeTaskForRecord(const std::shared_ptr<CFileObject>& record,
                                                            uint64_t mode, bool) {
    return TaskRequestRecord::makeTask({mode, hostObject_, localPath_, remotePath_, false}, record);
}

void CTaskCenter::listTasks(const TaskList& tasks) {
    if (tasks.empty()) return;
    if (loadingSavedTasks_.load()) queuedWhileReading_ = true;
    for (const auto& task : tasks) addToList(task->isDownloadTask() ? downloadArray_ : uploadArray_, task);
    // One copy of the lists for the whole request, and one change of the
    // progress screen: a copy per task made a folder of many files cost the
    // square of its count.
    publishSnapshot();
    if (auto screen = TaskProgressHooks::progressScreen()) screen->addTaskCells(tasks);
}

size_t CTaskCenter::recordUnits(const TaskRequestRecord::Settings& settings,
                                std::vector<TaskRequestRecord::Unit>& units, const TaskList& listed, size_t from) {
    auto folder = Task::taskCfgFolder();
    // What a start takes from records is bounded: the files the records
    // still alive hold count against it, and what passes it is written at
    // once instead.
    size_t held = 0;
    for (const auto& record : requests_) held += record->fileCount();
    while (from < listed.size()) {
        // Split so that no record grows past what its reader takes.
        size_t to = from;
        size_t bytes = 0;
        size_t files = 0;
        // The record lists each folder once.
        std::unordered_set<std::string_view> folders;
        while (to < listed.size()) {
            size_t unitBytes = 0;
            for (const auto& part : units[to]) {
                unitBytes += 72 + part.name.value_or("").size();
                if (part.folder && folders.insert(*part.folder).second) unitBytes += 16 + part.folder->size();
            }
            const size_t unitFiles = units[to].size();
            if (held + files + unitFiles > TaskRequestRecord::kMostFilesAtStart ||
                files + unitFiles > TaskRequestRecord::kMostFilesPerRecord ||
                (to > from && bytes + unitBytes > TaskRequestRecord::kMaxPartBytes))
                break;
            bytes += unitBytes;
            files += unitFiles;
            ++to;
        }
        if (to == from) return from;
        held += files;
        std::vector<TaskRequestRecord::Unit> part(std::make_move_iterator(units.begin() + static_cast<ptrdiff_t>(from)),
                                                  std::make_move_iterator(units.begin() + static_cast<ptrdiff_t>(to)));
        auto record = std::make_shared<TaskRequestRecord>(
            settings, std::move(part),
            TaskList(listed.begin() + static_cast<ptrdiff_t>(from), listed.begin() + static_cast<ptrdiff_t>(to)));
        if (!record->write(*folder)) return from;
        requests_.push_back(std::move(record));
        noteRequestsChanged();
        from = to;
    }
    return from;
}

void CTaskCenter::writeFromRecord(const std::shared_ptr<TaskRequestRecord>& record) {
    std::weak_ptr<CTaskCenter> weak = weak_from_this();
    // A writer that no longer takes work (the way out) leaves the record for
    // the next start.
    TaskFileWriter::submit(record, [weak, record](size_t from, size_t to) {
        platform::RunLoop::main().post([weak, record, from, to] {
            if (auto self = weak.lock()) self->requestCovered(record, from, to);
        });
    });
}

void CTaskCenter::requestCovered(const std::shared_ptr<TaskRequestRecord>& record, size_t from, size_t to) {
    QUILL_MAIN_THREAD_ONLY();
    // Written unflushed, as a listing's files are: flushed once idle.
    const auto written = record->tasksOfUnits(from, to);
    unflushedListed_.insert(unflushedListed_.end(), written.begin(), written.end());
    if (record->isCovered()) {
        std::erase(requests_, record);
        noteRequestsChanged();
        publishSnapshot();
    }
    refreshTaskQueue();
    flushWhenIdle();
}

bool CTaskCenter::isHeld(const CTaskObject& task) const {
    return std::any_of(requests_.begin(), requests_.end(),
                       [&task](const std::shared_ptr<TaskRequestRecord>& record) { return record->holds(task); });
}

void CTaskCenter::dumpTaskObjects() {
    QUILL_MAIN_THREAD_ONLY();
    const uint64_t mode = taskMode_;
    const uint64_t service = mode & Task::kModeServiceMask;
    const bool download = (mode & Task::kModeDownload) != 0;
    auto module = CServiceModule::installed(service);
    const bool chained = Utils::switchValueForKey(Utils::kSingleTransferKey) && module && module->chainsTransfers;
    TaskRequestRecord::Settings settings{mode, hostObject_, localPath_, remotePath_, chained};

    std::shared_ptr<Task> head;
    std::shared_ptr<Task> last;
    size_t parts = 0;
    TaskList listed;
    // What each listed task (unit) was made of, while every file of the
    // request can be made again from a record.
    std::vector<TaskRequestRecord::Unit> units;
    bool recordable = true;
    size_t leftOut = 0;
    // The records are let go together once the tasks are made: freed one by
    // one between the tasks' allocations they made each of those slower.
    std::vector<std::shared_ptr<CFileObject>> taken;
    taken.reserve(static_cast<size_t>(std::max<int64_t>(0, fileQueue_.lengthQueue())));
    while (auto record = fileQueue_.pushOutData()) taken.push_back(std::move(record));
    // An upload sends a link's file only when it stays inside the container;
    // one leading outside is left out, and the user told.
    std::vector<char> outside(taken.size(), 0);
    if (!download) {
        std::vector<std::string> paths;
        paths.reserve(taken.size());
        for (const auto& record : taken) paths.push_back(record->stringFilePathWithName().value_or(""));
        outside = CFileUtils::linksLeadingOutside(paths);
    }
    for (size_t i = 0; i < taken.size(); ++i) {
        const auto& record = taken[i];
        // A local name or folder that is not UTF-8 cannot be stored in a
        // task file as it is: such a file is left out, and the user told.
        if (!localSideIsUTF8(record, download)) {
            ++leftOut;
            continue;
        }
        if (outside[i]) {
            CFileUtils::reportLinkLeadingOutside(record->stringFilePathWithName().value_or(""));
            continue;
        }
        auto task = makeTaskForRecord(record, mode, download);
        if (!task) continue;
        recordable = recordable && TaskRequestRecord::canRecord(settings, *record);
        if (!chained) {
            listed.push_back(task);
            if (recordable) {
                units.emplace_back();
                units.back().push_back(TaskRequestRecord::partOf(*task, *record));
            }
            continue;
        }
        task->addTaskMode(Task::kModeChainPart);
        if (!head) {
            head = task;
            parts = 0;
            if (recordable) units.emplace_back();
        } else {
            setNextPart(*last, task);
        }
        if (recordable) units.back().push_back(TaskRequestRecord::partOf(*task, *record));
        last = task;
        if (++parts == kMaxChainParts) {
            listed.push_back(head);
            head = nullptr;
        }
    }
    if (head) listed.push_back(head);
    // The chains of a request too long for one run one after another, as
    // one chain over one connection would: the server may allow no second
    // session. The request's records carry that too.
    if (chained && listed.size() > 1) {
        settings.chainRequest = platform::TextUtils::newGUID();
        for (const auto& chain : listed) {
            if (auto ftp = std::dynamic_pointer_cast<CFTPTask>(chain)) ftp->setChainRequest(settings.chainRequest);
        }
    }

    // The first units' files are written now, so that they start at once; a
    // long request's others are written by a worker from records, which
    // hold them until then (the main thread and the way out would otherwise
    // archive and write every file of it).
    size_t atOnce = listed.size();
    size_t recordedTo = listed.size();
    std::vector<std::shared_ptr<TaskRequestRecord>> newRecords;
    if (recordable && units.size() == listed.size()) {
        atOnce = 0;
        for (size_t partsAtOnce = 0; atOnce < listed.size() && partsAtOnce < kPartsWrittenAtOnce; ++atOnce)
            partsAtOnce += units[atOnce].size();
        const size_t recordsBefore = requests_.size();
        recordedTo = recordUnits(settings, units, listed, atOnce);
        newRecords.assign(requests_.begin() + static_cast<ptrdiff_t>(recordsBefore), requests_.end());
    }
    TaskList writeNow(listed.begin(), listed.begin() + static_cast<ptrdiff_t>(atOnce));
    writeNow.insert(writeNow.end(), listed.begin() + static_cast<ptrdiff_t>(recordedTo), listed.end());
    listTasks(listed);

    taskMode_ = 0;
    localPath_.reset();
    remotePath_.reset();
    hostObject_.reset();
    fileQueue_.clearupQueue();
    writeListedTasks(writeNow);
    if (leftOut > 0) alertFilesLeftOut(leftOut);
    refreshTaskQueue();
    flushListedTasks(writeNow);
    for (const auto& record : newRecords) writeFromRecord(record);
}

void CTaskCenter::dumpTaskObject(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (!task || !task->checkTaskMode(Task::kModeDownload | Task::kModeWebsite)) return;
    if (loadingSavedTasks_.load()) queuedWhileReading_ = true;
    addToList(downloadArray_, task);
    publishSnapshot();
    if (auto screen = TaskProgressHooks::progressScreen()) screen->addTaskCell(task);
    writeListedTasks({task});
    refreshTaskQueue();
    flushListedTasks({task});
}

// ---- running and removing ------------------------------------------------

void CTaskCenter::startWaitingTasks(TaskList& list, uint64_t& counter) {
    // The list may be long and mostly not waiting: only the next few waiting
    // tasks are copied out. startTask may report back at once (a refused
    // cloud start) and so change the list; the walk then looks again from the
    // front, where every task it already tried is no longer waiting or was
    // refused (which does not change the list).
    size_t from = 0;
    while (counter < kMaxRunningPerDirection) {
        TaskList candidates;
        for (; from < list.size() && candidates.size() < kMaxRunningPerDirection - counter; ++from) {
            if (list[from]->checkTaskStatu(Task::kStatuWaiting) && !isHeld(*list[from]) &&
                !waitsForItsRequest(list, list[from]))
                candidates.push_back(list[from]);
        }
        if (candidates.empty()) return;
        const uint64_t changesBefore = listChanges_;
        for (const auto& task : candidates) {
            // Two chains of one request may both be candidates: the second
            // waits once the first runs.
            if (!task->checkTaskStatu(Task::kStatuWaiting) || waitsForItsRequest(list, task)) continue;
            if (task->startTask()) ++counter;
            if (counter >= kMaxRunningPerDirection) return;
        }
        if (listChanges_ != changesBefore) from = 0;
    }
}

bool CTaskCenter::waitsForItsRequest(const TaskList& list, const std::shared_ptr<CTaskObject>& task) {
    const auto request = chainRequestOf(*task);
    if (!request) return false;
    return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<Task>& other) {
        return other != task && other->checkTaskStatu(Task::kStatuRunning) && chainRequestOf(*other) == request;
    });
}

void CTaskCenter::refreshTaskQueue() {
    QUILL_MAIN_THREAD_ONLY();
    if (!startingStopped_) {
        startWaitingTasks(downloadArray_, downloadingTaskCount_);
        startWaitingTasks(uploadArray_, uploadingTaskCount_);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(kTaskQueueRefreshedNotification);
}

void CTaskCenter::stopStartingTasks() {
    QUILL_MAIN_THREAD_ONLY();
    startingStopped_ = true;
}

bool CTaskCenter::isStartingStopped() const {
    QUILL_MAIN_THREAD_ONLY();
    return startingStopped_;
}

void CTaskCenter::removeTaskObject(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (task) removeTaskObjects({task});
}

void CTaskCenter::removeTaskObjects(const TaskList& tasks) {
    QUILL_MAIN_THREAD_ONLY();
    TaskList removed;
    std::unordered_set<const Task*> gone;
    for (const auto& task : tasks) {
        if (task && gone.insert(task.get()).second) removed.push_back(task);
    }
    if (removed.empty()) return;
    // No save writes the files again from now on (the record writer
    // included); the deletion is then kept before anything is removed, so
    // that an end at any moment leaves the tasks deleted. A few tasks with
    // files of their own lose them at once; a task a record holds has none
    // yet, and only the log keeps it from being made again.
    for (const auto& task : removed) task->markSavedFileDiscarded();
    const bool removeLater = removed.size() >= kLoggedFrom;
    TaskList logged;
    for (const auto& task : removed) {
        if (removeLater || isHeld(*task)) logged.push_back(task);
    }
    const bool kept = logged.empty() || QueueChangeLog::shared()->recordDeleted(logged, removeLater);
    for (const auto& task : removed) {
        if (task->isUploadTask()) {
            if (task->hasUploadTempFile()) task->cleanupTempFile();
            auto module = CServiceModule::installed(task->taskMode() & Task::kModeServiceMask);
            if (module && module->uploadRemoved) module->uploadRemoved(*task);
        } else if (task->isDownloadTask()) {
            task->cleanupCachesFile();
        }
        if (!kept || !removeLater) task->deleteSavedFile();
        heldRuns_.erase(task);
        unrecordedHandOvers_.erase(task);
        startAgainOnceStopped_.erase(task);
    }
    // One pass over each list, and one published copy: a copy per task made
    // a Clear of a long queue cost the square of its length.
    auto isGone = [&gone](const std::shared_ptr<Task>& task) { return gone.count(task.get()) != 0; };
    std::erase_if(uploadArray_, isGone);
    std::erase_if(downloadArray_, isGone);
    publishSnapshot();
}

void CTaskCenter::keepTaskChanges(const TaskList& tasks) {
    QUILL_MAIN_THREAD_ONLY();
    // A few are written at once (a held task's file too: written with its
    // state as it stands, it is read instead of being made from the record).
    // When the log cannot be written the next save of the lists writes the
    // tasks' files, as it always did.
    if (tasks.size() >= kLoggedFrom) {
        QueueChangeLog::shared()->recordStates(tasks);
        return;
    }
    for (const auto& task : tasks) {
        if (task && task->saveToFileIfChanged(Task::Flush::none) == Task::SaveOutcome::kWritten)
            unflushedListed_.push_back(task);
    }
    flushWhenIdle();
}

void CTaskCenter::noteRequestsChanged() { QueueChangeLog::shared()->setRequests(requests_); }

void CTaskCenter::startAgainOnceStopped(const std::shared_ptr<CTaskObject>& task, bool resume) {
    QUILL_MAIN_THREAD_ONLY();
    if (task) startAgainOnceStopped_[task] = resume;
}

void CTaskCenter::keepStopped(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    startAgainOnceStopped_.erase(task);
}

void CTaskCenter::startAgainIfAsked(const std::shared_ptr<CTaskObject>& task) {
    auto asked = startAgainOnceStopped_.find(task);
    if (asked == startAgainOnceStopped_.end()) return;
    const bool resume = asked->second;
    startAgainOnceStopped_.erase(asked);
    if (resume) {
        task->resumeTask();
    } else if (task->reloadTask()) {
        task->setTaskProgress(0.0);
    }
}

bool CTaskCenter::hasTaskWithModeTypeStatus(uint64_t modeMask, uint64_t statusMask) const {
    QUILL_MAIN_THREAD_ONLY();
    auto matches = [&](const std::shared_ptr<Task>& task) {
        return task->checkTaskMode(modeMask) && (statusMask == 0 || task->checkTaskStatu(statusMask));
    };
    return std::any_of(uploadArray_.begin(), uploadArray_.end(), matches) ||
           std::any_of(downloadArray_.begin(), downloadArray_.end(), matches);
}

// ---- connector reports ---------------------------------------------------

void CTaskCenter::takeKeepAwakeHold(const std::shared_ptr<CTaskObject>& task) {
    // One hold per run: a chain's later parts, or a repeated start report,
    // take none.
    if (!heldRuns_.insert(task).second) return;
    CScreenLocker::sharedLocker().closeLockScreen();
}

void CTaskCenter::releaseKeepAwakeHold(const std::shared_ptr<CTaskObject>& task) {
    // Only a run that took a hold gives one back: a run that failed before it
    // began must not wake the device from under another transfer.
    unrecordedHandOvers_.erase(task);
    if (heldRuns_.erase(task) == 0) return;
    CScreenLocker::sharedLocker().allowLockScreen();
}

// A run's start and end write the task file whole, so that a killed process
// keeps them, but leave it unflushed: the next save of the lists (at the
// latest on the way out) makes it durable. A queue of tasks that fail as they
// start would otherwise wait on the disk twice for each of them. The file is
// written right after the reports that reached the main loop together (see
// saveSoon): a start and an end that come in one turn are one write, and the
// runs that ended in that turn are followed by one look for the next tasks.
void CTaskCenter::taskDidStarted(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (!task) return;
    if (isChainPart(*task)) {
        // The row names the part that runs now.
        std::optional<std::string> name = task->localFileName();
        if (task->isDownloadTask()) name = remoteFileNameOf(*task);
        rowDo(*task, [&](CTaskProgressCellDelegate& row) { row.didChangeCell(name); });
    } else {
        rowDo(*task, [](CTaskProgressCellDelegate& row) { row.didChangeCell(std::nullopt); });
    }
    if (!defersChainPartWrite(task)) saveSoon(task, false);
    takeKeepAwakeHold(task);
}

bool CTaskCenter::defersChainPartWrite(const std::shared_ptr<CTaskObject>& task) {
    if (!isChainPart(*task)) return false;
    // The run's first start (it took no hold yet) writes the file.
    if (!heldRuns_.count(task)) {
        unrecordedHandOvers_.erase(task);
        return false;
    }
    // A later part's start: its part record names it, unless that record
    // could not be written.
    return unrecordedHandOvers_.erase(task) == 0;
}

bool CTaskCenter::recordNextChainPart(const std::shared_ptr<CTaskObject>& task) {
    const auto next = nextPartOf(*task);
    const auto part = next ? next->taskGUUID() : std::nullopt;
    const auto chain = task->taskGUUID();
    if (!part || !chain || task->isSavedFileDiscarded()) return false;
    return ChainPartRecord::write(*Task::taskCfgFolder(), *chain, *part);
}

void CTaskCenter::taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (!task) return;
    if (auto progress = task->taskProgress()) {
        rowDo(*task, [&](CTaskProgressCellDelegate& row) { row.didChangeProgressCell(progress); });
    }
    if (!task->isDownloadTask()) return;
    if (CStorageSpaceManager::checkFreeSpace()) return;
    // Too little room left: the download stops (keeping its partial file);
    // when it cannot be asked to, the slots are looked at again.
    if (!task->cancelTask()) refreshTaskQueue();
}

void CTaskCenter::taskDidFinished(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (!task) return;
    const bool nonLastPart = isChainPart(*task) && nextPartOf(*task) != nullptr;
    // The connector hands the chain over to its next part once this report
    // is handled: the part record names that part from now on.
    if (nonLastPart && !recordNextChainPart(task)) unrecordedHandOvers_.insert(task);
    if (!nonLastPart) startAgainOnceStopped_.erase(task);
    task->setFinishTime(platform::Date::now());

    if (task->isUploadTask()) {
        if (!nonLastPart) {
            lowerCounter(uploadingTaskCount_);
            removeFromList(uploadArray_, task);
        }
        if (task->hasUploadTempFile()) task->cleanupTempFile();
        uploadHistory_.addEntryForTask(*task);
    } else if (task->isDownloadTask()) {
        if (!nonLastPart) {
            lowerCounter(downloadingTaskCount_);
            removeFromList(downloadArray_, task);
        }
        downloadHistory_.addEntryForTask(*task);
    }
    // Before a chain's next part takes the task's fields over.
    platform::NotificationCenter::defaultCenter().postNotificationName(kTransferFinishedNotification, task);
    if (!nonLastPart) {
        publishSnapshot();
        task->discardSavedFile();
        deleteRow(task);
        releaseKeepAwakeHold(task);
    }
    // The entry is listed at once; the history file is written with the
    // turn's task files, and the next tasks looked for, once for all runs
    // ending in this turn (durable with the next flush, as those files are).
    saveSoon(nullptr, !nonLastPart);
}

void CTaskCenter::endUnfinishedRun(const std::shared_ptr<CTaskObject>& task, bool canceled) {
    if (task->isUploadTask()) {
        lowerCounter(uploadingTaskCount_);
    } else if (task->isDownloadTask()) {
        lowerCounter(downloadingTaskCount_);
    }
    // Before the row shows the end: it shows the task waiting instead.
    startAgainIfAsked(task);
    rowDo(*task, [canceled](CTaskProgressCellDelegate& row) {
        if (canceled) {
            row.didCaneledProgressCell();
        } else {
            row.didFailedProgressCell();
        }
    });
    releaseKeepAwakeHold(task);
    saveSoon(task, true);
}

void CTaskCenter::saveSoon(const std::shared_ptr<CTaskObject>& task, bool thenStartNext) {
    if (task) unsavedRuns_.push_back(task);
    startNextAfterSave_ = startNextAfterSave_ || thenStartNext;
    if (saveRunsPosted_) return;
    std::weak_ptr<CTaskCenter> weak = weak_from_this();
    saveRunsPosted_ = !weak.expired();
    if (!saveRunsPosted_) return saveChangedRuns();
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->saveChangedRuns();
    });
}

void CTaskCenter::saveChangedRuns() {
    saveRunsPosted_ = false;
    TaskList tasks;
    tasks.swap(unsavedRuns_);
    // A task removed meanwhile has its file discarded: it is not written again.
    for (const auto& task : tasks) task->saveToFileIfChanged(Task::Flush::none);
    uploadHistory_.writeAdded();
    downloadHistory_.writeAdded();
    writeQueueOrder();
    if (std::exchange(startNextAfterSave_, false)) refreshTaskQueue();
    flushWhenIdle();
}

void CTaskCenter::taskDidFailed(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (task) endUnfinishedRun(task, false);
}

void CTaskCenter::taskDidCanceled(const std::shared_ptr<CTaskObject>& task) {
    QUILL_MAIN_THREAD_ONLY();
    if (task) endUnfinishedRun(task, true);
}

// ---- counts for screens --------------------------------------------------

bool CTaskCenter::hasRunningTask() const {
    QUILL_MAIN_THREAD_ONLY();
    return uploadingTaskCount_ > 0 || downloadingTaskCount_ > 0;
}

void CTaskCenter::getTransferringTaskCountTotalTaskCountInRunProgressProgress(int64_t& running, int64_t& total,
                                                                       float& progress) const {
    QUILL_MAIN_THREAD_ONLY();
    int64_t runningCount = 0;
    int64_t waitingCount = 0;
    float sum = 0.0f;
    for (const TaskList* list : {&uploadArray_, &downloadArray_}) {
        for (const auto& task : *list) {
            if (task->checkTaskStatu(Task::kStatuWaiting)) {
                ++waitingCount;
            } else if (task->checkTaskStatu(Task::kStatuRunning)) {
                ++runningCount;
                if (waitingCount == 0) sum += static_cast<float>(task->taskProgress().value_or(0.0));
            }
        }
    }
    running = runningCount;
    total = runningCount + waitingCount;
    progress = (waitingCount == 0 && runningCount > 0) ? sum / static_cast<float>(runningCount) : 0.0f;
}

namespace {
void countRunningOrWaiting(const CTaskCenter::TaskList& list, int64_t& current, int64_t& total) {
    current = std::count_if(list.begin(), list.end(), [](const std::shared_ptr<Task>& task) {
        return task->checkTaskStatu(Task::kStatuWaiting | Task::kStatuRunning);
    });
    total = static_cast<int64_t>(list.size());
}
}  // namespace

void CTaskCenter::getCurrentUploadingCountTotalUploadCount(int64_t& current, int64_t& total) const {
    QUILL_MAIN_THREAD_ONLY();
    countRunningOrWaiting(uploadArray_, current, total);
}

void CTaskCenter::getCurrentDownloadingCountTotalDownloadCount(int64_t& current, int64_t& total) const {
    QUILL_MAIN_THREAD_ONLY();
    countRunningOrWaiting(downloadArray_, current, total);
}

// ---- saved tasks ---------------------------------------------------------

void CTaskCenter::writeQueueOrder() {
    // While the saved tasks are read the lists hold only part of the queue.
    if (loadingSavedTasks_.load() || queueOrder_->isWritten(additions_)) return;
    TaskList all = uploadArray_;
    all.insert(all.end(), downloadArray_.begin(), downloadArray_.end());
    // Whole at once, durable with the next flush (flushWhenIdle, the way out);
    // the tasks that ended are trimmed from it by the save of the lists.
    // A long queue's order takes a worker a good part of a second to write:
    // written there, once for each count of additions (an older count never
    // replaces a newer one). Tasks the file does not name yet are placed by
    // their start time at the next start, after those it names.
    if (all.size() >= kOrderWrittenByWorkerFrom) {
        if (orderWriteQueued_ == additions_) return;
        orderWriteQueued_ = additions_;
        TaskFileWriter::submitOrder([order = queueOrder_, all = std::move(all), additions = additions_] {
            order->writeIfChanged(all, additions, Task::Flush::none, TaskQueueOrder::Removals::kept);
        });
        return;
    }
    queueOrder_->writeIfChanged(all, additions_, Task::Flush::none, TaskQueueOrder::Removals::kept);
}

// A listed task has its file at once, so that a crash or a kill loses no
// queued task: written whole before any of them starts, made durable (the
// files, then their renames by one flush of the folder) right after the
// starts. A flush waits for whatever else the file system still has to
// write, such as the last transfer's file; the new transfers need not.
void CTaskCenter::writeListedTasks(const TaskList& tasks) {
    for (const auto& task : tasks) task->saveToFileIfChanged(Task::Flush::none);
}

void CTaskCenter::flushListedTasks(const TaskList& tasks) {
    writeQueueOrder();
    unflushedListed_.insert(unflushedListed_.end(), tasks.begin(), tasks.end());
    flushWhenIdle();
}

void CTaskCenter::flushWhenIdle() {
    if (uploadingTaskCount_ > 0 || downloadingTaskCount_ > 0) return;
    TaskList listed;
    listed.swap(unflushedListed_);
    flushTaskFiles(listed);
    uploadHistory_.flushUnflushed();
    downloadHistory_.flushUnflushed();
}

void CTaskCenter::flushTaskFiles(const TaskList& tasks) {
    // The writes to flush, numbered before the flush begins: a write made
    // while it runs is not taken for flushed.
    std::vector<std::pair<std::shared_ptr<Task>, uint64_t>> pending;
    for (const auto& task : tasks) {
        if (const uint64_t write = task->unflushedWrite()) pending.emplace_back(task, write);
    }
    const uint64_t orderWrite = queueOrder_->unflushedWrite();
    if (pending.empty() && orderWrite == 0) return;
    // One flush of the file system also makes the renames durable.
    if (pending.size() >= kFileSystemFlushFrom &&
        platform::FileManager::syncFileSystem(Task::taskCfgFolderPath())) {
        for (const auto& [task, write] : pending) task->noteFlushed(write);
        queueOrder_->noteFlushed(orderWrite);
        return;
    }
    for (const auto& entry : pending) entry.first->flushUnflushedFile();
    queueOrder_->flushUnflushed();
    Task::syncTaskCfgFolder();
}

void CTaskCenter::rewriteOlderFiles() {
    QUILL_MAIN_THREAD_ONLY();
    const size_t end = std::min(olderFiles_.size(), olderFilesNext_ + kOlderFilesPerTurn);
    for (; olderFilesNext_ < end; ++olderFilesNext_) {
        const auto& task = olderFiles_[olderFilesNext_];
        // A task ended or saved meanwhile is current already, or discarded.
        if (task->saveToFileIfChanged(Task::Flush::none) == Task::SaveOutcome::kWritten)
            unflushedListed_.push_back(task);
    }
    if (olderFilesNext_ < olderFiles_.size()) {
        std::weak_ptr<CTaskCenter> weak = weak_from_this();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->rewriteOlderFiles();
        });
        return;
    }
    olderFiles_.clear();
    olderFilesNext_ = 0;
    flushWhenIdle();
}

void CTaskCenter::saveTaskArrayToCfgFile() {
    snapshot_.read([this](const TaskListSnapshot::Lists& snapshot) {
        // Only the files whose task changed are written, each whole at once;
        // then every file left unflushed, by these writes or by the runs, is
        // made durable together.
        TaskList all = snapshot.uploads;
        all.insert(all.end(), snapshot.downloads.begin(), snapshot.downloads.end());
        // A task a request's record still holds has no file of its own yet:
        // the record keeps it, with the count of those that have one.
        auto held = [&snapshot](const Task& task) {
            return std::any_of(snapshot.requests.begin(), snapshot.requests.end(),
                               [&task](const auto& record) { return record->holds(task); });
        };
        // A task the change log holds as it stands is written by the log's
        // worker: a whole-queue change is not written file by file here.
        for (const auto& task : all) {
            if (!held(*task) && !QueueChangeLog::holdsCurrent(*task)) task->saveToFileIfChanged(Task::Flush::none);
        }
        for (const auto& record : snapshot.requests) record->writeCovered(*Task::taskCfgFolder());
        flushTaskFiles(all);
        if (loadingSavedTasks_.load()) return;
        queueOrder_->writeIfChanged(all, snapshot.additions);
    });
}

void CTaskCenter::installUncaughtFailureHook() {
    platform::UncaughtFailure::setHandler([](const std::string&) {
        if (CTaskCenter* center = hookInstance().load()) center->saveTaskArrayToCfgFile();
    });
}

void CTaskCenter::loadTaskArrayFromCfgFiles(bool onWorker) {
    QUILL_MAIN_THREAD_ONLY();
    if (!uploadArray_.empty() || !downloadArray_.empty() || loadingSavedTasks_.load()) return;
    downloadHistoryArr();
    uploadHistoryArr();
    const auto folder = Task::taskCfgFolder();
    // An empty folder (a start without saved transfers, or a return to the
    // foreground with an empty queue) is read at once: the screens never
    // say that the saved transfers are being read.
    if (onWorker && !TaskFileReader::holdsNothing(*folder)) {
        loadingSavedTasks_.store(true);
        savedReadCutShort_.store(false);
        savedTasksListed_ = 0;
        queuedWhileReading_ = false;
        // Each batch is listed on the main loop as it is read (one copy of
        // the lists and one change of the screens per batch); the rest with
        // the records once all are read. The way out cancels the worker: a
        // reading cut short lists nothing more and leaves the rest as it was.
        auto reader = platform::WorkerThread::create("Task files", [weak = weak_from_this(), folder,
                                                                    hold = savedTasksReadHold()] {
            bool first = true;
            auto batchReady = [weak, &first, &hold](TaskList tasks) {
                platform::RunLoop::main().post([weak, tasks = std::move(tasks)]() mutable {
                    if (auto self = weak.lock()) self->listSavedBatch(std::move(tasks));
                });
                if (first && hold) hold();
                first = false;
            };
            auto queue = std::make_shared<TaskFileReader::SavedQueue>(TaskFileReader::readQueue(
                *folder, admitReadTask, batchReady, [] { return platform::WorkerThread::currentIsCancelled(); }));
            if (!queue->complete) {
                if (auto self = weak.lock()) self->savedReadCutShort_.store(true);
                return;
            }
            platform::RunLoop::main().post([weak, queue] {
                if (auto self = weak.lock()) {
                    self->loadingSavedTasks_.store(false);
                    self->listSavedTasks(std::move(*queue));
                }
            });
        });
        if (reader->start()) {
            savedTasksReader_ = std::move(reader);
            // The progress areas say that the saved transfers are read.
            platform::NotificationCenter::defaultCenter().postNotificationName(kTaskQueueRefreshedNotification);
            return;
        }
    }
    loadingSavedTasks_.store(false);
    listSavedTasks(TaskFileReader::readQueue(*folder, admitReadTask));
}

std::function<void()>& CTaskCenter::savedTasksReadHold() {
    static std::function<void()> hold;
    return hold;
}

void CTaskCenter::setSavedTasksReadHold(std::function<void()> hold) { savedTasksReadHold() = std::move(hold); }

size_t CTaskCenter::savedTasksListedSoFar() const {
    QUILL_MAIN_THREAD_ONLY();
    return savedTasksListed_;
}

void CTaskCenter::stopReadingSavedTasks() {
    QUILL_MAIN_THREAD_ONLY();
    if (savedTasksReader_) savedTasksReader_->cancel();
}

void CTaskCenter::waitForSavedTasks() {
    QUILL_MAIN_THREAD_ONLY();
    auto reader = savedTasksReader_;
    if (!reader || !loadingSavedTasks_.load()) return;
    platform::RunLoop::main().runUntil(
        [this, reader] { return !loadingSavedTasks_.load() || reader->isCancelled(); },
        std::numeric_limits<double>::infinity());
}

CTaskCenter::TaskList CTaskCenter::listSavedBatch(TaskList tasks) {
    // A task queued while the files were read (in the rare case the reading
    // took that long) keeps its place and its row; the saved ones follow it,
    // so the lists and the progress screen show one order. Its own file may
    // have been read too.
    if (queuedWhileReading_) {
        std::unordered_set<std::string> listed;
        for (const TaskList* list : {&uploadArray_, &downloadArray_}) {
            for (const auto& task : *list) {
                if (auto guid = task->taskGUUID()) listed.insert(*guid);
            }
        }
        std::erase_if(tasks, [&listed](const std::shared_ptr<Task>& task) {
            auto guid = task->taskGUUID();
            return guid && listed.count(*guid);
        });
    }
    for (const auto& task : tasks) addToList(task->isDownloadTask() ? downloadArray_ : uploadArray_, task);
    savedTasksListed_ += tasks.size();
    publishSnapshot();
    if (auto screen = TaskProgressHooks::progressScreen()) screen->addTaskCells(tasks);
    // The counts shown (the home menu's progress area) follow the lists now,
    // not only at the first scheduling pass.
    platform::NotificationCenter::defaultCenter().postNotificationName(kTaskQueueRefreshedNotification);
    // The waiting tasks start once the main loop runs on, after the first
    // screen: a long queue of tasks failing as they start would otherwise
    // hold it back until the last of them had failed. The files of an older
    // form are written again after that, a few per turn.
    const bool olderFilesWaiting = olderFilesNext_ < olderFiles_.size();
    for (const auto& task : tasks) {
        // A task made again from a request's record is the writer's; one
        // that took its state from the change log is the log's.
        if (!task->savedFileIsCurrent() && !isHeld(*task) && !QueueChangeLog::holdsCurrent(*task))
            olderFiles_.push_back(task);
    }
    std::weak_ptr<CTaskCenter> weak = weak_from_this();
    const bool rewrite = !olderFilesWaiting && olderFilesNext_ < olderFiles_.size();
    platform::RunLoop::main().performAfterDelay(shared_from_this(), kStartDelaySeconds, [weak, rewrite] {
        auto self = weak.lock();
        if (!self) return;
        self->refreshTaskQueue();
        if (rewrite) self->rewriteOlderFiles();
    });
    return tasks;
}

void CTaskCenter::listSavedTasks(TaskFileReader::SavedQueue queue) {
    const bool wereListed = !uploadArray_.empty() || !downloadArray_.empty();
    requests_.insert(requests_.end(), queue.requests.begin(), queue.requests.end());
    noteRequestsChanged();
    // The changes of the log are in the tasks now (those of every batch);
    // their files are written by its worker, and the log emptied.
    QueueChangeLog::shared()->adopt(queue.changed, queue.deleted);
    listSavedBatch(std::move(queue.tasks));
    savedTasksReader_.reset();
    queueOrder_->rememberOrder(std::move(queue.order));
    // The order file was left alone while the files were read.
    if (wereListed) writeQueueOrder();
    for (const auto& record : queue.requests) writeFromRecord(record);
    if (sweepWhenRead_) cleanupTempFiles();
}

// ---- export pool ---------------------------------------------------------

void CTaskCenter::cleanupTempFiles() {
    QUILL_MAIN_THREAD_ONLY();
    // A saved upload not listed yet still needs its file: the pool is swept
    // once the queue is whole.
    if (loadingSavedTasks_.load()) {
        sweepWhenRead_ = true;
        return;
    }
    sweepWhenRead_ = false;
    std::vector<std::string> needed;
    for (const auto& upload : uploadArray_) {
        // Every part of a chained upload still needs its file, not only the
        // part whose fields the head holds now.
        for (std::shared_ptr<Task> part = upload; part; part = nextPartOf(*part)) {
            if (auto path = part->stringTaskFilePathWithName()) needed.push_back(*path);
        }
    }
    for (int64_t i = 0; i < fileQueue_.lengthQueue(); ++i) {
        auto record = fileQueue_.elementDataAtIndex(i);
        if (!record) continue;
        if (auto path = record->stringFilePathWithName()) needed.push_back(*path);
    }

    const std::string pool = ExportPool::poolPath();
    auto entries = ExportPool::pool()->contents(true);
    if (!entries) return;
    for (const auto& name : *entries) {
        const std::string entry = pool + "/" + name;
        bool stillNeeded = std::any_of(needed.begin(), needed.end(), [&](const std::string& path) {
            return ExportPool::pathIsAtOrBelow(path, entry);
        });
        if (!stillNeeded) ExportPool::deleteFileInExportedPool(entry);
    }
}

// ---- histories -----------------------------------------------------------

std::string CTaskCenter::uploadHistoryFilePath() { return TransferHistory(kUploadHistoryFileName).filePath(); }

std::string CTaskCenter::downloadHistoryFilePath() { return TransferHistory(kDownloadHistoryFileName).filePath(); }

std::optional<CTaskCenter::HistoryList> CTaskCenter::loadUploadHistoryArray() {
    return TransferHistory(kUploadHistoryFileName).load();
}

std::optional<CTaskCenter::HistoryList> CTaskCenter::loadDownloadHistoryArray() {
    return TransferHistory(kDownloadHistoryFileName).load();
}

CTaskCenter::HistoryList& CTaskCenter::uploadHistoryArr() {
    QUILL_MAIN_THREAD_ONLY();
    return uploadHistory_.entries();
}

CTaskCenter::HistoryList& CTaskCenter::downloadHistoryArr() {
    QUILL_MAIN_THREAD_ONLY();
    return downloadHistory_.entries();
}

void CTaskCenter::cleanupUploadHistory(const HistoryList& entries) {
    QUILL_MAIN_THREAD_ONLY();
    uploadHistory_.removeEntries(entries);
}

void CTaskCenter::cleanupDownloadHistory(const HistoryList& entries) {
    QUILL_MAIN_THREAD_ONLY();
    downloadHistory_.removeEntries(entries);
}
