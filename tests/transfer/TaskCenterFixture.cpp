/*
 * Gives each test a task centre whose surroundings can be scripted and observed. Set-up starts the
 * container, fills in service modules, then puts a fake connector and a recording screen in place.
 * A test queues file records through the request helpers, which drive the centre's own queue,
 * mode, host and path calls. Results are read from what the connector was handed and from the rows
 * the screen kept. The screen is shared with the transfer hooks, so replacing it means setting
 * both.
 */
#include "TaskCenterFixture.h"

#include "core/CHistoryObject.h"
#include "core/CHostObject.h"
#include "core/CScreenLocker.h"
#include "core/CStorageSpaceManager.h"
#include "core/Utils.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSMBTask.h"
#include "transfer/CServiceModule.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/CTaskObject.h"
#include "transfer/CWebsiteTaskObject.h"
#include "transfer/TransferHooks.h"

namespace quilltest {

namespace {
constexpr uint64_t kAllServices[] = {CTaskObject::kModeFTP,     CTaskObject::kModeFTPS,
                                     CTaskObject::kModeSFTP,    CTaskObject::kModeDropbox,
                                     CTaskObject::kModeBox,     CTaskObject::kModeGoogleDrive,
                                     CTaskObject::kModeOneDrive};
}

void RecordingProgressScreen::addTaskCell(const std::shared_ptr<CTaskObject>& task) {
    // A task with no direction bit gets no row and is not listed as added, so looking its row up
    // later gives null.
    if (!task->checkTaskMode(CTaskObject::kModeDirectionMask)) return;
    auto row = std::make_shared<RecordingRow>();
    task->setTaskCell(row);
    rows_.emplace_back(task, row);
    added.push_back(task);
}

// Only noted: the row pair stays, so a test can still read what a finished task reported.
void RecordingProgressScreen::deleteTaskCell(const std::shared_ptr<CTaskObject>& task) { deleted.push_back(task); }

std::shared_ptr<RecordingRow> RecordingProgressScreen::rowOf(const std::shared_ptr<CTaskObject>& task) const {
    // Matched by pointer, first entry first: a task added twice yields its older row, though the
    // newer one was set on it last.
    for (const auto& [owner, row] : rows_) {
        if (owner == task) return row;
    }
    return nullptr;
}

void TaskCenterFixture::installTaskModules() {
    // Where the connectors' layer is linked the suite installed the complete
    // modules already; the task halves serve the tests below it, whose
    // connectors the fixture installs.
    for (auto module : {CFTPTask::serviceModule(), CFTPSTask::serviceModule(), CSFTPTask::serviceModule(),
                        CSMBTask::serviceModule(), CDropBoxTaskObject::serviceModule(), CBoxTaskObject::serviceModule(),
                        CGoogleDriveTaskObject::serviceModule(), CSkyDriveTaskObject::serviceModule(),
                        CWebsiteTaskObject::serviceModule()}) {
        // The loop variable is a copy, because initializer list elements are const and could not
        // be moved from. Its service bit is read before the move.
        if (!CServiceModule::installed(module.serviceBit)) CServiceModule::install(std::move(module));
    }
}

void TaskCenterFixture::SetUp() {
    TestContainer::SetUp();
    installTaskModules();
    connector = FakeConnector::install(std::vector<uint64_t>(std::begin(kAllServices), std::end(kAllServices)));
    screen = std::make_shared<RecordingProgressScreen>();
    TransferHooks::change([&](TransferHooks& hooks) { hooks.progressScreen = screen; });
    CScreenLocker::sharedLocker().resetToAllowLockScreen();
    // 10 GiB, 10737418240 bytes. The cast comes before the shift because 10 << 30 does not fit a
    // 32-bit int.
    setFreeSpace(uint64_t(10) << 30);
    setSingleTransfer(false);
}

void TaskCenterFixture::TearDown() {
    // Settled while the connector is still installed; the base class, set up first, is torn down
    // last.
    FakeConnector::settle();
    connector->uninstall();
    CScreenLocker::sharedLocker().resetToAllowLockScreen();
    TestContainer::TearDown();
}

void TaskCenterFixture::restartTaskCenter() {
    FakeConnector::settle();
    owner().end<CTaskCenter>();
    // A new screen starts with empty records; a pointer a test took to the old one still shows the
    // rows from before the restart.
    screen = std::make_shared<RecordingProgressScreen>();
    TransferHooks::change([&](TransferHooks& hooks) { hooks.progressScreen = screen; });
}

std::shared_ptr<CFileObject> TaskCenterFixture::record(const std::string& name, const std::string& folder,
                                                       int64_t size, uint64_t flags) {
    auto file = std::make_shared<CFileObject>();
    file->setStringFileName(name);
    file->setStringFilePath(folder);
    file->setFileSize(size);
    file->setFileFlag(flags);
    return file;
}

void TaskCenterFixture::request(uint64_t mode, const std::vector<std::shared_ptr<CFileObject>>& records) {
    auto centre = center();
    // Emptied first so that records left from an earlier request do not join this one.
    centre->cleanupTempFileInFileQueue();
    for (const auto& file : records) centre->addFileObjToFileQueue(file);
    centre->setupTaskMode(mode);
    // Compared whole after masking, so a mode carrying two service bits, such as FTP and SFTP
    // together, gets no server record.
    const uint64_t service = mode & CTaskObject::kModeServiceMask;
    if (service == CTaskObject::kModeFTP) centre->setupTaskHost(std::make_shared<CFTPHost>());
    if (service == CTaskObject::kModeFTPS) centre->setupTaskHost(std::make_shared<CFTPSHost>());
    if (service == CTaskObject::kModeSFTP) centre->setupTaskHost(std::make_shared<CSFTPHost>());
    if (mode & CTaskObject::kModeDownload) {
        centre->setupTaskLocalPath(documents());
    } else {
        centre->setupTaskRemotePath(std::string("/incoming"));
    }
    // Last, since the tasks are made from the records, mode, host and path set above.
    centre->dumpTaskObjects();
}

void TaskCenterFixture::requestMany(uint64_t mode, int count, const std::string& prefix) {
    std::vector<std::shared_ptr<CFileObject>> records;
    // Uploads are sent from files in Documents, downloads come from "/pub".
    const std::string folder = (mode & CTaskObject::kModeDownload) ? "/pub" : documents();
    // Counts from 1: three with prefix "a" give a1, a2 and a3, each of the default 1000 bytes.
    for (int i = 1; i <= count; ++i) records.push_back(record(prefix + std::to_string(i), folder));
    request(mode, records);
}

void TaskCenterFixture::setSingleTransfer(bool on) { Utils::setSwitchValueForKey(on, Utils::kSingleTransferKey); }

void TaskCenterFixture::setFreeSpace(uint64_t bytes) {
    // The number is captured by value, so a different amount takes another call.
    owner().install(std::make_shared<CStorageSpaceManager>([bytes] { return bytes; }));
}

int64_t TaskCenterFixture::keepAwakeCount() const { return CScreenLocker::sharedLocker().lockerCountNum(); }

std::vector<std::string> TaskCenterFixture::namesOf(const CTaskCenter::TaskList& tasks) {
    std::vector<std::string> names;
    // A nameless task shows as "?", which keeps positions in step with the task list.
    for (const auto& task : tasks) names.push_back(task->localFileName().value_or("?"));
    return names;
}

std::vector<std::string> TaskCenterFixture::startedNames() const { return namesOf(connector->startedTasks()); }

void TaskCenterFixture::loadSavedTasks() {
    center()->loadTaskArrayFromCfgFiles();
    auto& loop = platform::RunLoop::main();
    if (loop.usesDrivenClock()) loop.advanceBy(CTaskCenter::kStartDelaySeconds);
    else loop.runUntil([] { return false; }, CTaskCenter::kStartDelaySeconds);
    loop.runUntilIdle();
}

}  // namespace quilltest
