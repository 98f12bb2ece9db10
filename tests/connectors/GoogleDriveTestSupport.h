/*
 * Sets up and takes down what a Google Drive connector test needs. SetUp starts the fake,
 * signInOnFake points the shared client at it, and the wrapper then reports to the recorder while
 * the test runs the main loop. The client and the wrapper are shared by the whole process, so
 * TearDown takes back the delegate and the sign-in before the fixture's own members go away.
 */
#pragma once
#include "FakeGoogleDriveService.h"
#include "CloudTestSupport.h"
#include "TaskReportRecorder.h"
#include "TestContainer.h"
#include "connectors/GoogleDrive/CGoogleDriveClient.h"
#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"
#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// What the Google Drive browser is told.
class DriveBrowserRecorder : public CGoogleDriveBasedFileOperationDelegate,
                             public CloudBrowserLog<CGoogleDriveTaskObject, CGoogleDriveBasedFileOperationDelegate::FileArray> {
public:
    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CGoogleDriveTaskObject>& task) override {
        listings.push_back({list, task});
    }
    void didRenameFileAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) override { renamed.push_back(task); }
    void didMakeDirAtTask(const std::shared_ptr<CGoogleDriveTaskObject>& task) override { made.push_back(task); }
    void didDeleteFileAtTaskUndeleteArr(const std::shared_ptr<CGoogleDriveTaskObject>& task,
                                        const std::shared_ptr<FileArray>& undeleted) override {
        logDeleted(task, undeleted);
    }
    // Sums the replies of every kind, so two listings and one rename give 3; a test can wait for
    // the next reply without knowing which kind it will be.
    size_t replies() const { return listings.size() + renamed.size() + made.size() + deleted.size(); }
};

// Points the Drive client at the fake, trusting it, and signs in there.
inline void signInOnFake(FakeGoogleDriveService& fake) {
    trustFakeService(fake.http());
    CGoogleDriveClient::Settings settings;
    // The addresses are copied from the fake here, which is why the fixture starts it before
    // signing in.
    settings.apiBase = fake.baseURL();
    settings.tokenURL = fake.baseURL() + "/token";
    settings.clientId = "test-app";
    CGoogleDriveClient::shared().setSettings(settings);
    // The access token is the fake's own, so both sides agree on it without a token request first.
    CGoogleDriveWrapper::shareGoogleDrive()->setAuthorization(
        CGoogleDriveClient::Authorization{fake.accessToken(), std::string("refresh-1")});
}

// A fresh container, a fake Drive on loopback that the client trusts and is
// signed in to, and the connector reporting to a recorder.
class GoogleDriveFixture : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(fake.start()) << fake.http().error();
        signInOnFake(fake);
        wrapper = CGoogleDriveWrapper::shareGoogleDrive();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // Calls end while the fake and the recorder still exist; a late reply would otherwise
        // arrive during or after the teardown.
        endEveryCall(fake.http());
        wrapper->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
        // The wrapper outlives the fixture, so the sign-in would otherwise carry over into the
        // next test.
        wrapper->logout();
        TestContainer::TearDown();
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 60) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }
    // Looks at the last report only: no report or a last "started" means not ended, and a second
    // "started" after an end makes it false again.
    bool ended() const { return !recorder->reports.empty() && recorder->reports.back() != "started"; }

    // The record a listing of the entry makes.
    std::shared_ptr<CGoogleDriveFileObject> listed(const std::string& id) {
        auto entry = fake.entry(id);
        // An unknown id fails the test here but does not stop it; the record is then built with an
        // empty name and type.
        EXPECT_TRUE(entry);
        GoogleDriveFile file;
        file.identifier = id;
        file.name = entry ? entry->name : "";
        file.mimeType = entry ? entry->mimeType : "";
        return CGoogleDriveWrapper::fileObjectWithDriveFile(file);
    }
    static std::shared_ptr<CGoogleDriveTaskObject> browseTask(const std::string& folderId) {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->setTargetFolderID(folderId);
        return task;
    }

    // Members are destroyed in reverse order, so the fake goes last, after the recorders and this
    // reference to the wrapper.
    FakeGoogleDriveService fake;
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    std::shared_ptr<DriveBrowserRecorder> browser = std::make_shared<DriveBrowserRecorder>();
    std::shared_ptr<CGoogleDriveWrapper> wrapper;
};

}  // namespace quilltest
