/*
 * Sets up and takes down what a OneDrive connector test needs. SetUp starts the fake, signs the
 * shared client in on it and sets the recorder as the wrapper's delegate; tests then run the main
 * loop until the replies they wait for are in. The client and the wrapper belong to the process,
 * so TearDown first lets open work end, then takes back the delegate and the tokens.
 */
#pragma once
#include "FakeOneDriveService.h"
#include "CloudTestSupport.h"
#include "TaskReportRecorder.h"
#include "TestContainer.h"
#include "connectors/OneDrive/COneDriveClient.h"
#include "connectors/OneDrive/CSkyDriveFileObject.h"
#include "connectors/OneDrive/CSkyDriveWrapper.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "transfer/CSkyDriveTaskObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// What the OneDrive browser is told.
class SkyDriveBrowserRecorder : public CSkyDriveBasedFileOperationDelegate,
                                public CloudBrowserLog<CSkyDriveTaskObject, CSkyDriveBasedFileOperationDelegate::FileArray> {
public:
    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CSkyDriveTaskObject>& task) override {
        listings.push_back({list, task});
    }
    void didRenameFilesAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) override { renamed.push_back(task); }
    void didMakeDirAtTask(const std::shared_ptr<CSkyDriveTaskObject>& task) override { made.push_back(task); }
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CSkyDriveTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeleted) override {
        logDeleted(task, undeleted);
    }
};

// Points the OneDrive client at the fake, trusting it, and signs in there.
inline bool signInOnFake(FakeOneDriveService& fake) {
    trustFakeService(fake.http());
    COneDriveClient::Settings settings;
    settings.apiBase = fake.apiBase();
    settings.tokenURL = fake.tokenURL();
    settings.clientId = "0123456789ABCDEF";
    COneDriveClient::shared().setSettings(settings);
    if (!COneDriveClient::shared().auth().storeTokens(fake.accessToken(), std::string("od-refresh-1"))) return false;
    // The wrapper gets a plain pointer to the process-wide client, which no fixture owns or frees.
    CSkyDriveWrapper::setOdClient(&COneDriveClient::shared());
    return true;
}

// Every request and completion ends (stalls released) before the fake goes
// away.
inline void endEveryOneDriveCall(FakeOneDriveService& fake) {
    // Stalled answers would keep their calls alive until the wait below ran out.
    fake.http().releaseStalls();
    // Waits for both counts, as the client keeps its own count of pending completions besides the
    // live HTTP calls.
    platform::RunLoop::main().runUntil(
        [] { return platform::HttpCall::liveCount() == 0 && COneDriveClient::pendingCount() == 0; }, 60);
    // Runs what is still queued on the main loop, so that no block is left for the next test.
    platform::RunLoop::main().runUntilIdle();
}

// A fresh container, a fake OneDrive on loopback that the client trusts and
// is signed in to, and the connector reporting to a recorder.
class OneDriveFixture : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(fake.start()) << fake.http().error();
        ASSERT_TRUE(signInOnFake(fake));
        wrapper = CSkyDriveWrapper::shareSkyDrive();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // Has to come first: replies that arrive here still find the fake, the delegate and the
        // tokens in place.
        endEveryOneDriveCall(fake);
        wrapper->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
        // The shared client would otherwise enter the next test signed in with this fake's token.
        COneDriveClient::shared().auth().clearTokens();
        TestContainer::TearDown();
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 60) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    // Builds a record from an id and a name alone, without asking the fake, so a test can also
    // name an item that the fake does not hold.
    static std::shared_ptr<CSkyDriveFileObject> record(const std::string& id, const std::string& name) {
        COneDriveClient::Item item;
        item.id = id;
        item.name = name;
        return CSkyDriveFileObject::initWithOneDriveItem(item);
    }

    // Declared first and so destroyed last, after the recorders and the reference to the wrapper.
    FakeOneDriveService fake;
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    std::shared_ptr<SkyDriveBrowserRecorder> browser = std::make_shared<SkyDriveBrowserRecorder>();
    std::shared_ptr<CSkyDriveWrapper> wrapper;
};

}  // namespace quilltest
