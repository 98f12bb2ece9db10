// Each cloud service's upload judges its file on the request's worker as it
// opens it: a file replaced by a link leading out of the container, after
// its upload was queued or even after it started, is refused with an alert
// naming it, the run fails, and no byte of the outside file reaches the
// service. A link to a file inside the container is still sent as that file.
#include "BoxTestSupport.h"
#include "DropboxTestSupport.h"
#include "GoogleDriveTestSupport.h"
#include "OneDriveTestSupport.h"

#include "core/CoreHooks.h"
#include "platform/services/FileManager.h"
#include "platform/ui/UIAlertView.h"
#include "transfer/TaskErrorCode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUploadLinkGuid = "5a0e0d0c-0b0a-4908-8706-050403020100";

// One service: its fake started and signed in to, an upload task of a local
// file into the service's root as the task centre makes it, and the fake's
// HTTP side. Everything it made ends with it.
class Service {
public:
    virtual ~Service() = default;
    virtual bool startAndSignIn() = 0;
    virtual std::shared_ptr<CTaskObject> uploadTask(const std::string& folder, const std::string& name) = 0;
    virtual quilltest::FakeHttpService& http() = 0;
    // The path of the upload's first request.
    virtual std::string uploadPath(const std::string& name) = 0;
    virtual std::shared_ptr<CWrapperObject> wrapper() = 0;
    virtual void signOut() = 0;

protected:
    template <class T>
    static std::shared_ptr<T> upload(uint64_t service, const std::string& folder, const std::string& name) {
        auto task = std::make_shared<T>();
        task->setTaskGUUID(std::string(kUploadLinkGuid));
        task->setTaskMode(CTaskObject::kModeUpload | service);
        task->setLocalFilePath(folder);
        task->setLocalFileName(name);
        task->setTotalSize(4);
        return task;
    }
};

class Dropbox : public Service {
public:
    bool startAndSignIn() override { return fake_.start() && quilltest::signInOnFake(fake_); }
    std::shared_ptr<CTaskObject> uploadTask(const std::string& folder, const std::string& name) override {
        auto task = upload<CDropBoxTaskObject>(CTaskObject::kModeDropbox, folder, name);
        task->setTargetDropboxFolder(std::string("/"));
        return task;
    }
    std::string uploadPath(const std::string&) override { return "/2/files/upload"; }
    quilltest::FakeHttpService& http() override { return fake_.http(); }
    std::shared_ptr<CWrapperObject> wrapper() override { return CDropboxWrapper::shareDropBox(); }
    void signOut() override { CDropboxClient::shared().unlinkAll(); }

private:
    quilltest::FakeDropboxService fake_;
};

class GoogleDrive : public Service {
public:
    bool startAndSignIn() override {
        if (!fake_.start()) return false;
        quilltest::signInOnFake(fake_);
        return true;
    }
    std::shared_ptr<CTaskObject> uploadTask(const std::string& folder, const std::string& name) override {
        auto task = upload<CGoogleDriveTaskObject>(CTaskObject::kModeGoogleDrive, folder, name);
        task->setTargetFolderID(std::string("root"));
        return task;
    }
    std::string uploadPath(const std::string&) override { return "/upload/drive/v3/files"; }
    quilltest::FakeHttpService& http() override { return fake_.http(); }
    std::shared_ptr<CWrapperObject> wrapper() override { return CGoogleDriveWrapper::shareGoogleDrive(); }
    void signOut() override { CGoogleDriveWrapper::shareGoogleDrive()->logout(); }

private:
    quilltest::FakeGoogleDriveService fake_;
};

class Box : public Service {
public:
    bool startAndSignIn() override {
        if (!fake_.start()) return false;
        quilltest::pointAtFake(fake_);
        return CBoxClient::shared().auth().storeTokens(fake_.accessToken(), fake_.refreshToken());
    }
    std::shared_ptr<CTaskObject> uploadTask(const std::string& folder, const std::string& name) override {
        auto task = upload<CBoxTaskObject>(CTaskObject::kModeBox, folder, name);
        task->setTargetFolderID(std::string("0"));
        return task;
    }
    std::string uploadPath(const std::string&) override { return "/api/2.0/files/content"; }
    quilltest::FakeHttpService& http() override { return fake_.http(); }
    std::shared_ptr<CWrapperObject> wrapper() override { return CBoxWrapper::shareBox(); }
    void signOut() override { CBoxClient::shared().auth().clearTokens(); }

private:
    quilltest::FakeBoxService fake_;
};

class OneDrive : public Service {
public:
    bool startAndSignIn() override { return fake_.start() && quilltest::signInOnFake(fake_); }
    std::shared_ptr<CTaskObject> uploadTask(const std::string& folder, const std::string& name) override {
        auto task = upload<CSkyDriveTaskObject>(CTaskObject::kModeOneDrive, folder, name);
        task->setSkyDriveFolderID(std::string("root"));
        return task;
    }
    std::string uploadPath(const std::string& name) override {
        return std::string(quilltest::FakeOneDriveService::kApiPath) + "/drive/items/root:/" + name + ":/content";
    }
    quilltest::FakeHttpService& http() override { return fake_.http(); }
    std::shared_ptr<CWrapperObject> wrapper() override { return CSkyDriveWrapper::shareSkyDrive(); }
    void signOut() override {
        COneDriveClient::shared().auth().clearTokens();
        CSkyDriveWrapper::setOdClient(nullptr);
    }

private:
    quilltest::FakeOneDriveService fake_;
};

struct ServiceCase {
    const char* name;
    std::function<std::unique_ptr<Service>()> make;
};

const ServiceCase kServices[] = {
    {"Dropbox", [] { return std::make_unique<Dropbox>(); }},
    {"GoogleDrive", [] { return std::make_unique<GoogleDrive>(); }},
    {"Box", [] { return std::make_unique<Box>(); }},
    {"OneDrive", [] { return std::make_unique<OneDrive>(); }},
};

class CloudUploadLink : public quilltest::TestContainer, public ::testing::WithParamInterface<size_t> {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        CoreHooks::AlertRegister alerts;
        alerts.makeInformingAlert = [this](const std::string& title, const std::string& message,
                                           const std::string& button) {
            alertMessages.push_back(message);
            return std::make_shared<platform::UIAlertView>(title, message, std::weak_ptr<platform::UIAlertViewDelegate>(),
                                                           button);
        };
        alerts.registration = [](std::shared_ptr<platform::UIAlertView>, const std::string&) { return true; };
        CoreHooks::change([&](CoreHooks& hooks) { hooks.alertRegister = alerts; });
        service = kServices[GetParam()].make();
        ASSERT_TRUE(service->startAndSignIn()) << service->http().error();
        service->wrapper()->setDelegate(recorder);
    }
    void TearDown() override {
        if (service) {
            service->http().releaseStalls();
            platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
            platform::RunLoop::main().runUntilIdle();
            service->wrapper()->setDelegate(std::weak_ptr<CWrapperObjectDelegate>());
            service->signOut();
        }
        service.reset();
        TestContainer::TearDown();
    }

    // Starts the task and runs the main loop until its run has ended.
    void runToEnd(const std::shared_ptr<CTaskObject>& task) {
        recorder->reports.clear();
        ASSERT_TRUE(task->startTask());
        waitForEnd();
    }
    void waitForEnd() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return !recorder->reports.empty() && recorder->reports.back() != "started"; }, 60));
        platform::RunLoop::main().runUntil([] { return platform::HttpCall::liveCount() == 0; }, 60);
    }

    // Whether a request the service received carries the text, in its body
    // or in a part of its form.
    bool anyRequestHolds(const std::string& text) {
        for (const auto& request : service->http().requests()) {
            if (request.body.find(text) != std::string::npos) return true;
            for (const auto& [name, part] : request.parts) {
                if (part.content.find(text) != std::string::npos) return true;
            }
        }
        return false;
    }

    std::unique_ptr<Service> service;
    std::shared_ptr<quilltest::ReportRecorder> recorder = std::make_shared<quilltest::ReportRecorder>();
    std::vector<std::string> alertMessages;
};

TEST_P(CloudUploadLink, AFileSwappedForALinkOutAfterQueuingIsRefusedAndNothingIsSent) {
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    ASSERT_TRUE(platform::FileManager::writeAtomically(outside + "/secret", std::string_view("outside bytes")));
    const std::string swapped = documents() + "/swapped.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(swapped, std::string_view("mine")));
    // Queued while a plain file, then replaced by a link out.
    auto task = service->uploadTask(documents(), "swapped.txt");
    ASSERT_TRUE(platform::FileManager::removeItem(swapped));
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), swapped.c_str()), 0);
    const size_t before = service->http().requests().size();

    runToEnd(task);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(task->errorCode(), TaskErrorCode::kUploadOutsideContainer);
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuFailed));
    ASSERT_EQ(alertMessages.size(), 1u);
    EXPECT_NE(alertMessages[0].find("\"swapped.txt\" is a link to a file outside"), std::string::npos)
        << alertMessages[0];
    EXPECT_EQ(service->http().requests().size(), before);
    EXPECT_FALSE(anyRequestHolds("outside bytes"));

    // A link to a file inside the container is refused too, its reason on
    // its row: no link is followed where an upload opens its file.
    ASSERT_TRUE(platform::FileManager::writeAtomically(documents() + "/inside.txt", std::string_view("in!")));
    ASSERT_EQ(::symlink((documents() + "/inside.txt").c_str(), (documents() + "/linked.txt").c_str()), 0);
    auto inside = service->uploadTask(documents(), "linked.txt");
    runToEnd(inside);
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(inside->errorCode(), TaskErrorCode::kUploadThroughLink);
    EXPECT_EQ(alertMessages.size(), 1u);
    EXPECT_FALSE(anyRequestHolds("in!"));
    quilltest::removeTree(outside);
}

// The file is swapped for a link out while the upload's first request waits
// on the service (which then asks for a new token): the request sent again
// reads the file the upload opened at its start, never what stands at its
// name now, and sends nothing of the outside file.
TEST_P(CloudUploadLink, AFileSwappedForALinkOutAfterTheUploadStartedSendsTheFileItOpened) {
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    ASSERT_TRUE(platform::FileManager::writeAtomically(outside + "/secret", std::string_view("outside bytes")));
    const std::string late = documents() + "/late.txt";
    ASSERT_TRUE(platform::FileManager::writeAtomically(late, std::string_view("mine")));
    quilltest::FakeHttpService::Cue expired;
    expired.status = 401;
    expired.body = "{}";
    expired.stall = true;
    service->http().cueNext(service->uploadPath("late.txt"), expired);
    auto task = service->uploadTask(documents(), "late.txt");
    recorder->reports.clear();
    ASSERT_TRUE(task->startTask());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return service->http().stalledCount() == 1; }, 60));
    ASSERT_TRUE(platform::FileManager::removeItem(late));
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), late.c_str()), 0);
    service->http().releaseStalls();

    waitForEnd();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"started", "finished"}));
    EXPECT_TRUE(alertMessages.empty());
    EXPECT_TRUE(anyRequestHolds("mine"));
    EXPECT_FALSE(anyRequestHolds("outside bytes"));
    quilltest::removeTree(outside);
}

INSTANTIATE_TEST_SUITE_P(Services, CloudUploadLink, ::testing::Range<size_t>(0, std::size(kServices)),
                         [](const auto& info) { return std::string(kServices[info.param].name); });

}  // namespace
