/*
 * Lets tests drive the Box connector against a fake service on loopback. The fixture points the
 * shared client at the fake before a test body runs, and drops the delegate and the tokens
 * afterwards, so no sign-in leaks into the next test. A test starts an operation through the
 * wrapper, turns the driven run loop with runUntil until an answer has arrived, then checks what
 * the recorders and the fake's request log hold.
 */
#pragma once
#include "CloudTestSupport.h"
#include "DropboxTestSupport.h"
#include "FakeBoxService.h"
#include "connectors/Box/CBoxClient.h"
#include "connectors/Box/CBoxFileObject.h"
#include "connectors/Box/CBoxWrapper.h"
#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UITestSupport.h"
#include "transfer/CBoxTaskObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quilltest {

// What the Box browser is told.
class BoxBrowserRecorder : public CBoxBasedFileOperationDelegate,
                           public CloudBrowserLog<CBoxTaskObject, CBoxBasedFileOperationDelegate::FileArray> {
public:
    void didGotListFilesAtTask(const std::shared_ptr<FileArray>& list,
                               const std::shared_ptr<CBoxTaskObject>& task) override {
        listings.push_back({list, task});
    }
    void didRenameFilesAtTask(const std::shared_ptr<CBoxTaskObject>& task) override { renamed.push_back(task); }
    void didMakeDirAtTask(const std::shared_ptr<CBoxTaskObject>& task) override { made.push_back(task); }
    void didDeleteFilesAtTaskUndeletedObjs(const std::shared_ptr<CBoxTaskObject>& task,
                                           const std::shared_ptr<FileArray>& undeleted) override {
        logDeleted(task, undeleted);
    }
};

// Where the Box sign-in of the tests redirects to.
inline constexpr const char* kFakeBoxRedirect = "https://localhost/quillmere-box-signin";

// Points the Box client at the fake, trusting it; nobody is signed in yet.
inline void pointAtFake(FakeBoxService& fake) {
    trustFakeService(fake.http());
    CBoxClient::Settings settings;
    settings.apiBase = fake.baseURL();
    // Uploads get a base address of their own, below /api on the same fake, so their paths differ
    // from those built on apiBase.
    settings.uploadBase = fake.baseURL() + "/api";
    settings.authorizeBase = fake.baseURL();
    settings.redirectURI = kFakeBoxRedirect;
    settings.clientId = "test-box-client";
    settings.clientSecret = "test-box-secret";
    CBoxClient::shared().setSettings(settings);
    // The client is shared by the whole process, so tokens stored earlier would otherwise make the
    // next test start signed in.
    CBoxClient::shared().auth().clearTokens();
}

// A fresh container on the driven clock, a fake Box on loopback that the
// client trusts, and the connector reporting to a recorder. signIn() gives
// the session the fake's tokens.
class BoxFixture : public UITest {
protected:
    static constexpr const char* kGuid = "6B1D3E1A-2F4C-4E7B-9A0D-5C8E2B7F1A34";
    static constexpr const char* kRedirect = kFakeBoxRedirect;

    void SetUp() override {
        UITest::SetUp();
        // A fatal failure here leaves SetUp at once, and gtest then skips the test body.
        ASSERT_TRUE(fake.start()) << fake.http().error();
        pointAtFake(fake);
        wrapper = CBoxWrapper::shareBox();
        wrapper->setDelegate(recorder);
    }
    void TearDown() override {
        // Calls are ended while the delegate is still set and the fake still exists; the base
        // class is torn down last.
        endEveryCall(fake.http());
        wrapper->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
        CBoxClient::shared().auth().clearTokens();
        UITest::TearDown();
    }

    // ASSERT_TRUE returns from this helper only, so a test goes on after a failed store; its later
    // checks then fail as well.
    void signIn() { ASSERT_TRUE(CBoxClient::shared().auth().storeTokens(fake.accessToken(), fake.refreshToken())); }

    bool runUntil(const std::function<bool()>& condition, double seconds = 60) {
        return platform::RunLoop::main().runUntil(condition, seconds);
    }

    // Builds a record as a listing would, without adding anything to the fake. The id is stored
    // twice, on the record and in its item, and the type in the item tells files, folders and web
    // links apart.
    static std::shared_ptr<CBoxFileObject> record(const std::string& id, const std::string& type,
                                                  const std::string& name) {
        auto file = std::make_shared<CBoxFileObject>();
        file->setBoxID(id);
        file->setBoxObj(CBoxItem{id, type, name});
        file->setStringFileName(name);
        return file;
    }

    // Declared first and therefore destroyed last, after the recorders and the wrapper reference.
    FakeBoxService fake;
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    std::shared_ptr<BoxBrowserRecorder> browser = std::make_shared<BoxBrowserRecorder>();
    std::shared_ptr<CBoxWrapper> wrapper;
};

}  // namespace quilltest
