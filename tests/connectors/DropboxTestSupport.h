/*
 * Lets a test drive the process-wide Dropbox client and connector against a local fake service.
 * The fixture starts the fake, aims the client's addresses at it, stores tokens and hands the
 * connector a recorder; a test then turns the main loop with runUntil until what was recorded
 * satisfies it. Because client and connector are shared, TearDown has to detach and unlink them,
 * after the last reply is in.
 */
#pragma once
#include "FakeDropboxService.h"
#include "CloudTestSupport.h"
#include "TaskReportRecorder.h"
#include "TestContainer.h"
#include "connectors/Dropbox/CDropboxClient.h"
#include "connectors/Dropbox/CDropboxWrapper.h"
#include "core/CFileObject.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CWrapperObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// What the Dropbox browser is told.
class BrowserRecorder : public CDropboxBasedFileOperationDelegate,
                        public CloudBrowserLog<CDropBoxTaskObject, CDropboxBasedFileOperationDelegate::FileArray> {
public:
    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CDropBoxTaskObject>& task) override {
        listings.push_back({list, task});
    }
    void didRenameFileAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) override { renamed.push_back(task); }
    void didMakeDirAtTask(const std::shared_ptr<CDropBoxTaskObject>& task) override { made.push_back(task); }
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CDropBoxTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeleted) override {
        logDeleted(task, undeleted);
    }
};

// Points the Dropbox client at the fake, trusting it.
inline void pointAtFake(FakeDropboxService& fake) {
    trustFakeService(fake.http());
    // Built from fresh defaults, so a field not set here returns to its default instead of keeping
    // an earlier test's value.
    CDropboxClient::Settings settings;
    // One fake answers for all three hosts, so requests differ there only by path.
    settings.apiBase = fake.baseURL();
    settings.contentBase = fake.baseURL();
    settings.authorizeBase = fake.baseURL();
    settings.clientId = "test-app";
    CDropboxClient::shared().setSettings(settings);
}

// Points the Dropbox client at the fake and signs in there.
inline bool signInOnFake(FakeDropboxService& fake) {
    pointAtFake(fake);
    // The result is that of storing the tokens, so a caller can assert on the sign-in.
    return CDropboxClient::shared().auth().storeTokens(fake.accessToken(), std::string("refresh-1"));
}

// A fresh container, a fake Dropbox on loopback that the client trusts and
// is signed in to, and the connector reporting to a recorder.
class DropboxFixture : public TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        ASSERT_TRUE(fake.start()) << fake.http().error();
        ASSERT_TRUE(signInOnFake(fake));
        wrapper = CDropboxWrapper::shareDropBox();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // Must come first: late replies are delivered while the recorder, the connector and the
        // fake all still exist.
        endEveryCall(fake.http());
        // The connector outlives the fixture, so it may not keep this test's recorder.
        wrapper->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
        CDropboxClient::shared().unlinkAll();
        TestContainer::TearDown();
    }

    bool runUntil(const std::function<bool()>& condition, double seconds = 60) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    static std::shared_ptr<CFileObject> record(const std::string& name, const std::string& path, bool folder = false) {
        auto file = std::make_shared<CFileObject>();
        file->setStringFileName(name);
        file->setStringFilePath(path);
        file->setFileFlag(folder ? CFileObject::kFlagFolder : CFileObject::kFlagFile);
        return file;
    }

    FakeDropboxService fake;
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    // Created but not attached by SetUp: a test about listings or file operations has to hand it
    // over itself.
    std::shared_ptr<BrowserRecorder> browser = std::make_shared<BrowserRecorder>();
    std::shared_ptr<CDropboxWrapper> wrapper;
};

}  // namespace quilltest
