/*
 * Holds the task classes of the transfer services to one shared behaviour and then to what single
 * services add. A table gives each class its service bit and expected traits; the table-driven
 * tests build a task from it, set its mode, and either save it and read it back or start and
 * cancel it with or without a fake connector under that bit. The other tests cover archive keys,
 * ids kept as text, the temporary upload copy and progress reports. Connectors are installed
 * through static calls, not on a task, so the fixture takes them out before and after each test.
 */
#include "transfer/CBoxTaskObject.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSMBTask.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/CWrapperObject.h"

#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <typeinfo>

namespace {

using T = CTaskObject;

// A connector that records what it was handed and answers as told.
class FakeConnector : public CWrapperObject {
public:
    // Records the task before answering, so a refused start is counted too; the start test relies
    // on this when it expects one entry for either answer.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override {
        started.push_back(task);
        return answer;
    }
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override {
        cancelled.push_back(task);
        return answer;
    }
    // One switch for both calls: true means taken, false refused, for a start as well as for a
    // cancel.
    bool answer = true;
    std::vector<std::shared_ptr<CTaskObject>> started, cancelled;
};

class ProgressDelegate : public CWrapperObjectDelegate {
public:
    // Reads the fraction when the report is delivered, not when the change was made, so a test
    // must drain the run loop between two changes to see both values. A task without progress is
    // noted as -1, which no real fraction equals.
    void taskDidUpdateProgress(const std::shared_ptr<CTaskObject>& task) override {
        seen.push_back(task->taskProgress().value_or(-1));
    }
    std::vector<double> seen;
};

class ServiceTaskObjectsTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        // Makes the test's thread the main one, so that draining the loop here delivers the
        // reports posted from other threads.
        platform::RunLoop::main().bindToCurrentThread();
        // Visits the service bits by doubling, from FTP as the lowest to SMB as the highest. A
        // service bit outside these bounds would keep its connector, so the bounds here and in
        // TearDown must move together.
        for (uint64_t bit = T::kModeFTP; bit <= T::kModeSMB; bit <<= 1) CWrapperObject::removeConnector(bit);
    }
    void TearDown() override {
        for (uint64_t bit = T::kModeFTP; bit <= T::kModeSMB; bit <<= 1) CWrapperObject::removeConnector(bit);
        TestContainer::TearDown();
    }
    // Saves the task and reads it back from the file named by its GUID, which is fetched after the
    // save because the callers set none. A failed save is noted but does not stop the test here;
    // callers must check the result for null before using it.
    std::shared_ptr<CTaskObject> saveAndRead(CTaskObject& task) {
        EXPECT_TRUE(task.coverSaveToFile());
        return T::taskObjectWithFile(platform::TextUtils::pathByAppendingComponent(T::taskCfgFolderPath(),
                                                                                   *task.taskGUUID()));
    }
};

struct ServiceCase {
    const char* name;
    // Makes a fresh task at each call, so no status is carried from one pass of a test into the
    // next.
    std::function<std::shared_ptr<CTaskObject>()> make;
    uint64_t serviceBit;
    bool connectorDecides;  // cloud: the connector's answer counts
    bool resumable;
};

// The name must equal the archive class name, as the read-back test compares the two. In these
// rows the flags are opposites: the four file protocols resume and run whatever the connector
// answers, the four cloud services do neither.
const ServiceCase kServices[] = {
    {"CFTPTask", [] { return std::make_shared<CFTPTask>(); }, T::kModeFTP, false, true},
    {"CFTPSTask", [] { return std::make_shared<CFTPSTask>(); }, T::kModeFTPS, false, true},
    {"CSFTPTask", [] { return std::make_shared<CSFTPTask>(); }, T::kModeSFTP, false, true},
    {"CSMBTask", [] { return std::make_shared<CSMBTask>(); }, T::kModeSMB, false, true},
    {"CDropBoxTaskObject", [] { return std::make_shared<CDropBoxTaskObject>(); }, T::kModeDropbox, true, false},
    {"CBoxTaskObject", [] { return std::make_shared<CBoxTaskObject>(); }, T::kModeBox, true, false},
    {"CGoogleDriveTaskObject", [] { return std::make_shared<CGoogleDriveTaskObject>(); }, T::kModeGoogleDrive, true,
     false},
    {"CSkyDriveTaskObject", [] { return std::make_shared<CSkyDriveTaskObject>(); }, T::kModeOneDrive, true, false},
};

TEST_F(ServiceTaskObjectsTest, TaskFilesReadBackAsTheirServiceClass) {
    for (const auto& c : kServices) {
        SCOPED_TRACE(c.name);
        auto task = c.make();
        task->setTaskMode(T::kModeDownload | c.serviceBit);
        task->setLocalFileName("a.bin");
        auto back = saveAndRead(*task);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->archiveClassName(), c.name);
        // Compares the dynamic types, so an object of another class that merely reports the right
        // archive name would still fail.
        EXPECT_EQ(typeid(*back), typeid(*task));
        EXPECT_EQ(back->taskMode(), task->taskMode());
        EXPECT_EQ(back->isSupportResumeTask(), c.resumable);
    }
}

TEST_F(ServiceTaskObjectsTest, StartAndCancelGoToTheInstalledConnector) {
    for (const auto& c : kServices) {
        if (c.serviceBit == T::kModeSMB) continue;  // no SMB transport
        for (bool answer : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (answer ? " taken" : " refused"));
            auto connector = std::make_shared<FakeConnector>();
            connector->answer = answer;
            CWrapperObject::installConnector(c.serviceBit, connector);
            auto task = c.make();
            task->setTaskMode(T::kModeUpload | c.serviceBit);

            bool started = task->startTask();
            ASSERT_EQ(connector->started.size(), 1u);
            EXPECT_EQ(connector->started[0], task);
            if (c.connectorDecides && !answer) {
                // A refused cloud start waits for the next pass.
                EXPECT_FALSE(started);
                EXPECT_EQ(task->taskStatu(), T::kStatuWaiting);
                // The rest needs a running task, and this one went back to waiting.
                continue;
            }
            // File protocols get here with a refusing connector as well: the start still counts
            // and the task shows as running.
            EXPECT_TRUE(started);
            EXPECT_EQ(task->taskStatu(), T::kStatuRunning);
            // A cloud task reaches this line only when the answer is true, so the expected value
            // is true in each pass that gets here.
            EXPECT_EQ(task->cancelTask(), c.connectorDecides ? answer : true);
            EXPECT_EQ(connector->cancelled.size(), 1u);
            // A cancel adds its bit and leaves the running one, since the fake connector never
            // reports an end.
            EXPECT_EQ(task->taskStatu(), T::kStatuRunning | T::kStatuCancelRequested);
            // A second start or cancel does not reach the connector.
            EXPECT_FALSE(task->startTask());
            EXPECT_FALSE(task->cancelTask());
            EXPECT_EQ(connector->started.size(), 1u);
            EXPECT_EQ(connector->cancelled.size(), 1u);
        }
    }
}

// With no connector for its service (always so for SMB) a started task must
// not hold a running slot that nothing will end.
TEST_F(ServiceTaskObjectsTest, WithoutAConnectorAStartFailsAtOnce) {
    // SMB is included here, because the fixture has removed the connectors of all the services in
    // the table.
    for (const auto& c : kServices) {
        SCOPED_TRACE(c.name);
        auto task = c.make();
        task->setTaskMode(T::kModeDownload | c.serviceBit);
        EXPECT_FALSE(task->startTask());
        EXPECT_EQ(task->taskStatu(), T::kStatuFailed | T::kStatuStopped);
        EXPECT_EQ(task->errorCode(), TaskErrorCode::kOther);
        EXPECT_TRUE(task->resumeTask());  // the user can try again later

        // A running one (read from an older file) ends at once on cancel.
        task->setTaskStatu(T::kStatuRunning);
        // With no connector nobody would report the end, so the cancel itself must clear the
        // running bit and leave no request pending.
        EXPECT_TRUE(task->cancelTask());
        EXPECT_EQ(task->taskStatu(), T::kStatuStopped);
    }
}

TEST_F(ServiceTaskObjectsTest, SFTPRemoteSideUsesItsOwnKeys) {
    CSFTPTask task;
    task.setTaskMode(T::kModeDownload | T::kModeSFTP);
    auto host = std::make_shared<CSFTPHost>();
    host->setHostAddress("sftp.example");
    task.setHostObject(host);
    task.setRemoteFileName("data.csv");
    task.setRemoteFilePath("/srv/");
    EXPECT_EQ(task.stringRemoteFilePathWithName(), "/srv/data.csv");
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(task);
    ASSERT_TRUE(bytes);
    std::string text(bytes->begin(), bytes->end());
    // A plain round trip would pass with any key used on both sides. Searching the raw bytes pins
    // the names that stand in the file, and the last search makes sure the other name is not
    // written beside them.
    EXPECT_NE(text.find("kSourceFileName"), std::string::npos);
    EXPECT_NE(text.find("kSourceFilePath"), std::string::npos);
    EXPECT_EQ(text.find("kRemoteFileName"), std::string::npos);
    auto back = std::dynamic_pointer_cast<CSFTPTask>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, T::archiveAllowList()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->remoteFileName(), "data.csv");
    EXPECT_EQ(back->remoteFilePath(), "/srv/");
    // The host is archived inside the task as an object of its own, so its address shows that the
    // nested object was read too.
    ASSERT_TRUE(back->hostObject());
    EXPECT_EQ(back->hostObject()->hostAddress(), "sftp.example");
}

// Writes a Box task the way an older build did, with ids as numbers.
class OldBoxTask : public platform::Archivable {
public:
    // Borrows the real class's archive name, so that the unarchiver builds a CBoxTaskObject from
    // what this stand-alone writer encoded.
    std::string archiveClassName() const override { return CBoxTaskObject::kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override {
        coder.encodeInt64("kTaskMode", static_cast<int64_t>(T::kModeDownload | T::kModeBox));
        // One id goes in as an integer and the next as a string, so a single archive covers both
        // forms.
        coder.encodeValue("kDownloadBoxID", platform::PlistValue(int64_t(12345)));
        coder.encodeString("kNumberTargetFolderID", std::string("0"));
    }
    // Left empty because this class is only written; the reading is done by CBoxTaskObject.
    void initWithCoder(const platform::KeyedUnarchiver&) override {}
};

TEST_F(ServiceTaskObjectsTest, BoxIdsReadBackAsText) {
    auto bytes = platform::KeyedArchiver::archivedDataWithRootObject(OldBoxTask());
    ASSERT_TRUE(bytes);
    auto box = std::dynamic_pointer_cast<CBoxTaskObject>(
        platform::KeyedUnarchiver::unarchiveObjectWithData(*bytes, T::archiveAllowList()));
    ASSERT_TRUE(box);
    // The number 12345 becomes the text "12345", while "0", already text, stays a set value and is
    // not taken for a missing id.
    EXPECT_EQ(box->downloadBoxID(), "12345");
    EXPECT_EQ(box->targetFolderID(), "0");
}

TEST_F(ServiceTaskObjectsTest, CloudRemoteSidesRoundTripAndStayUnwrittenWhenUnset) {
    CBoxTaskObject box;
    box.setTaskMode(T::kModeUpload | T::kModeBox);
    box.setTargetFolderID("777");
    box.setUploadingTempFilePath(platform::TextUtils::pathByAppendingComponent(caches(), "boxcopy/a.jpg"));
    auto boxBack = std::dynamic_pointer_cast<CBoxTaskObject>(saveAndRead(box));
    ASSERT_TRUE(boxBack);
    EXPECT_EQ(boxBack->targetFolderID(), "777");
    // An id that was never set must come back without a value, not as an empty string.
    EXPECT_FALSE(boxBack->downloadBoxID());
    EXPECT_EQ(boxBack->uploadingTempFilePath(), box.uploadingTempFilePath());

    // This task and the two after it get no mode, so no service bit set here can be what picks the
    // class on reading.
    CDropBoxTaskObject dropbox;
    dropbox.setDownloadFilePathWithName("/Photos/a.jpg");
    auto dropBack = std::dynamic_pointer_cast<CDropBoxTaskObject>(saveAndRead(dropbox));
    ASSERT_TRUE(dropBack);
    EXPECT_EQ(dropBack->downloadFilePathWithName(), "/Photos/a.jpg");
    EXPECT_FALSE(dropBack->targetDropboxFolder());

    CGoogleDriveTaskObject drive;
    drive.setDownloadDriveURL("https://drive.example/file?id=1");
    auto driveBack = std::dynamic_pointer_cast<CGoogleDriveTaskObject>(saveAndRead(drive));
    ASSERT_TRUE(driveBack);
    EXPECT_EQ(driveBack->downloadDriveURL(), "https://drive.example/file?id=1");
    EXPECT_FALSE(driveBack->targetFolderID());

    CSkyDriveTaskObject sky;
    sky.setSkyDriveFolderID("F!1");
    auto skyBack = std::dynamic_pointer_cast<CSkyDriveTaskObject>(saveAndRead(sky));
    ASSERT_TRUE(skyBack);
    EXPECT_EQ(skyBack->skyDriveFolderID(), "F!1");
    EXPECT_FALSE(skyBack->downloadSkyDriveID());
    sky.setDownloadSkyDriveID("ID9");
    // The path is built from the id at the call: "ID9" gives "ID9/content".
    EXPECT_EQ(sky.downloadPath(), "ID9/content");
}

TEST_F(ServiceTaskObjectsTest, BoxUploadCopyIsClearedForUploadsOnly) {
    ASSERT_TRUE(platform::FileManager::createDirectory(T::localCachesFolderPath(), true));
    std::string copy = platform::TextUtils::pathByAppendingComponent(T::localCachesFolderPath(), "Box_Upload_Cache_1.jpg");
    ASSERT_TRUE(platform::FileManager::writeAtomically(copy, std::string("x")));
    // The download goes first because both tasks name the same file, and the upload's turn removes
    // it.
    CBoxTaskObject download;
    download.setTaskMode(T::kModeDownload | T::kModeBox);
    download.setUploadingTempFilePath(copy);
    download.clearUploadingTempFile();
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(copy));
    CBoxTaskObject upload;
    upload.setTaskMode(T::kModeUpload | T::kModeBox);
    upload.setUploadingTempFilePath(copy);
    upload.clearUploadingTempFile();
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(copy));
    upload.clearUploadingTempFile();  // already gone: no harm
}

TEST_F(ServiceTaskObjectsTest, BoxUploadCopyFromAPlantedTaskFileNeverRemovesAnythingElse) {
    const std::string localCaches = T::localCachesFolderPath();
    // Creating the subfolder with its parents also makes the local caches folder that the files
    // below need.
    ASSERT_TRUE(platform::FileManager::createDirectory(localCaches + "/sub", true));
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/letter.txt", std::string("mine")));
    ASSERT_TRUE(platform::FileManager::writeAtomically(localCaches + "/sub/Box_Upload_Cache_2", std::string("x")));
    ASSERT_TRUE(platform::FileManager::writeAtomically(localCaches + "/other-cache", std::string("x")));
    ASSERT_TRUE(platform::FileManager::writeAtomically(caches() + "/Box_Upload_Cache_3", std::string("x")));
    // What each planted task file names as its copy, and what it would take.
    const std::pair<const char*, std::string> planted[] = {
        {"copy-naming-documents", documents()},
        {"copy-naming-a-user-file", documents() + "/letter.txt"},
        {"copy-climbing-out-of-local-caches", localCaches + "/../../../Documents"},
        {"copy-below-local-caches", localCaches + "/sub/Box_Upload_Cache_2"},
        {"copy-without-the-cache-prefix", localCaches + "/other-cache"},
        {"copy-outside-local-caches", caches() + "/Box_Upload_Cache_3"},
        {"copy-naming-local-caches-itself", localCaches},
    };
    // Each path goes through a saved task file, as a planted one would. Whether it is dropped on
    // reading or refused on clearing makes no difference here: what it names must still exist.
    // That check needs every target in place beforehand, hence the files written above.
    for (const auto& [what, path] : planted) {
        CBoxTaskObject upload;
        upload.setTaskMode(T::kModeUpload | T::kModeBox);
        upload.setUploadingTempFilePath(path);
        ASSERT_TRUE(upload.coverSaveToFile());
        auto read = std::dynamic_pointer_cast<CBoxTaskObject>(
            T::taskObjectWithFile(T::taskCfgFolderPath() + "/" + *upload.taskGUUID()));
        ASSERT_TRUE(read) << what;
        read->clearUploadingTempFile();
        EXPECT_TRUE(platform::FileManager::fileExistsAtPath(path)) << what;
    }
    // Two of the paths name the documents folder itself, which could survive with its contents
    // gone, so a file inside it is checked once more after the loop.
    EXPECT_TRUE(platform::FileManager::fileExistsAtPath(documents() + "/letter.txt"));
}

TEST_F(ServiceTaskObjectsTest, OneDriveProgressReportsUntilComplete) {
    auto connector = std::make_shared<FakeConnector>();
    auto delegate = std::make_shared<ProgressDelegate>();
    connector->setDelegate(delegate);
    CWrapperObject::installConnector(T::kModeOneDrive, connector);
    auto task = std::make_shared<CSkyDriveTaskObject>();
    int removed = 0;
    // Counts how often the task gives up its observation, which must happen once in the whole
    // test.
    task->setProgressObservation([&] { ++removed; });
    // Before its run has started a change is not reported.
    task->observeValueForKeyPathOfObjectChange("fractionCompleted", 0.1);
    // Drains the loop before looking, so that a report posted by mistake would have arrived.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(delegate->seen.empty());
    auto run = connector->beginTaskRun(task);
    run->started();
    // Each change arrives on the client's thread; the report on the main thread.
    for (double fraction : {0.3, 1.0}) {
        std::thread client([&] {
            task->observeValueForKeyPathOfObjectChange("fractionCompleted", fraction);
            // Another key path must be ignored; otherwise 0.5 would turn up among the fractions
            // seen.
            task->observeValueForKeyPathOfObjectChange("somethingElse", 0.5);
        });
        // Joining first makes the client thread's change to the counter safe to read here.
        client.join();
        // Checked before the loop is drained: at 1.0 the observation is removed within the change
        // call itself, not when the report is delivered. So 0.3 leaves the count at 0 and 1.0
        // brings it to 1.
        EXPECT_EQ(removed, fraction >= 1.0 ? 1 : 0);
        platform::RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(delegate->seen, (std::vector<double>{0.3, 1.0}));
    EXPECT_EQ(removed, 1);
    // Nor after its end.
    run->canceled();
    task->observeValueForKeyPathOfObjectChange("fractionCompleted", 1.0);
    platform::RunLoop::main().runUntilIdle();
    // Still the two reports from the run, so the change made after the cancel added none.
    EXPECT_EQ(delegate->seen.size(), 2u);
    EXPECT_FALSE(task->isObservingProgress());
    // With the observation already gone, a further removal must not run the callback again.
    task->removeObserverKeyPath("fractionCompleted");
    EXPECT_EQ(removed, 1);
}

}  // namespace
