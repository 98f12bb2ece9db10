#pragma once
// The cloud browsers against the loopback fakes of their services, through
// the real connectors: each service signed in on its fake, with the paths its
// requests use so that a test can make the next one fail.
#include <functional>
#include <memory>
#include <string>

#include "connectors/BoxTestSupport.h"
#include "connectors/DropboxTestSupport.h"
#include "connectors/GoogleDriveTestSupport.h"
#include "connectors/OneDriveTestSupport.h"
#include "platform/services/HttpClient.h"
#include "platform/services/RunLoop.h"
#include "remote/CBoxViewController.h"
#include "remote/CDropboxViewController.h"
#include "remote/CGoogleDriveViewController.h"
#include "remote/CSkyDriveViewController.h"

namespace quilltest {

// A browser that notes the (driven) time of each listing it starts.
template <class Browser>
class TimedBrowser : public Browser {
public:
    void getFileList() override {
        listTimes.push_back(platform::RunLoop::main().now());
        Browser::getFileList();
    }
    std::vector<double> listTimes;
};

// One service on its fake, signed in. Folders and items are named by the
// service's own identity: a path for Dropbox, an item id for the others.
class CloudService {
public:
    virtual ~CloudService() = default;
    virtual bool start() = 0;
    // Every call ends before the fake goes; the sign-in is forgotten.
    virtual void stop() = 0;
    virtual FakeHttpService& http() = 0;
    virtual std::string root() const = 0;
    virtual std::string addFolder(const std::string& parent, const std::string& name) = 0;
    virtual std::string addFile(const std::string& parent, const std::string& name, const std::string& content) = 0;
    // The bytes of the file of that name in the folder; none when absent.
    virtual std::optional<std::string> contentOf(const std::string& folder, const std::string& name) = 0;
    // The paths of the requests that list a folder, make a folder in it, and
    // rename or delete a file.
    virtual std::string listPath(const std::string& folder) const = 0;
    virtual std::string makeFolderPath(const std::string& parent) const = 0;
    virtual std::string renamePath(const std::string& file) const = 0;
    virtual std::string deletePath(const std::string& file) const = 0;
    // A root browser noting its listing times.
    virtual std::shared_ptr<CFileTableViewController> makeBrowser() = 0;
    // The listing times of a browser from makeBrowser.
    virtual const std::vector<double>& listTimes(const CFileTableViewController& browser) const = 0;
    virtual std::string folderIdentity(const CFileTableViewController& browser) const = 0;
    virtual uint64_t browsedType(const CFileTableViewController& browser) const = 0;
    // The service's tasks go to its real connector again (a test of the task
    // centre in the same process may have put a scripted one in its place).
    virtual void installConnector() = 0;

protected:
    static void finish(FakeHttpService& http) {
        endEveryCall(http);
    }
};

template <class Browser, class Fake>
class CloudServiceOf : public CloudService {
public:
    FakeHttpService& http() override { return fake.http(); }
    void installConnector() override { CWrapperObject::installConnector(Browser::kServiceBit, Browser::connector()); }
    std::shared_ptr<CFileTableViewController> makeBrowser() override {
        auto browser = std::make_shared<TimedBrowser<Browser>>();
        browser->initViewController();
        return browser;
    }
    const std::vector<double>& listTimes(const CFileTableViewController& browser) const override {
        return dynamic_cast<const TimedBrowser<Browser>&>(browser).listTimes;
    }
    std::string folderIdentity(const CFileTableViewController& browser) const override {
        return dynamic_cast<const Browser&>(browser).folderIdentity();
    }
    uint64_t browsedType(const CFileTableViewController& browser) const override {
        return dynamic_cast<const Browser&>(browser).browsedCloudType();
    }

    Fake fake;
};

// The content of the child of that name among a fake's children.
template <class Children>
std::optional<std::string> contentOfChild(const Children& children, const std::string& name) {
    for (const auto& child : children) {
        if (child.name == name) return child.content;
    }
    return std::nullopt;
}

// A service whose items are known by id, as its fake names them.
template <class Browser, class Fake>
class ItemIdCloudService : public CloudServiceOf<Browser, Fake> {
public:
    std::string addFolder(const std::string& parent, const std::string& name) override {
        return this->fake.addFolder(parent, name);
    }
    std::string addFile(const std::string& parent, const std::string& name, const std::string& content) override {
        return this->fake.addFile(parent, name, content);
    }
};

class DropboxService : public CloudServiceOf<CDropboxViewController, FakeDropboxService> {
public:
    bool start() override {
        return fake.start() && signInOnFake(fake);
    }
    void stop() override {
        finish(fake.http());
        CDropboxClient::shared().unlinkAll();
    }
    std::string root() const override { return "/"; }
    std::string addFolder(const std::string& parent, const std::string& name) override {
        const std::string path = join(parent, name);
        fake.addFolder(path);
        return path;
    }
    std::string addFile(const std::string& parent, const std::string& name, const std::string& content) override {
        const std::string path = join(parent, name);
        fake.addFile(path, content);
        return path;
    }
    std::optional<std::string> contentOf(const std::string& folder, const std::string& name) override {
        auto entry = fake.entry(join(folder, name));
        return entry ? std::optional<std::string>(entry->content) : std::nullopt;
    }
    std::string listPath(const std::string&) const override { return "/2/files/list_folder"; }
    std::string makeFolderPath(const std::string&) const override { return "/2/files/create_folder_v2"; }
    std::string renamePath(const std::string&) const override { return "/2/files/move_v2"; }
    std::string deletePath(const std::string&) const override { return "/2/files/delete_v2"; }
    static std::string join(const std::string& parent, const std::string& name) {
        return parent == "/" ? "/" + name : parent + "/" + name;
    }

};

class BoxService : public ItemIdCloudService<CBoxViewController, FakeBoxService> {
public:
    bool start() override {
        if (!fake.start()) return false;
        pointAtFake(fake);
        return CBoxClient::shared().auth().storeTokens(fake.accessToken(), fake.refreshToken());
    }
    void stop() override {
        finish(fake.http());
        CBoxClient::shared().auth().clearTokens();
    }
    std::string root() const override { return "0"; }
    std::optional<std::string> contentOf(const std::string& folder, const std::string& name) override {
        return contentOfChild(fake.children(folder), name);
    }
    std::string listPath(const std::string& folder) const override { return "/2.0/folders/" + folder + "/items"; }
    std::string makeFolderPath(const std::string&) const override { return "/2.0/folders"; }
    std::string renamePath(const std::string& file) const override { return "/2.0/files/" + file; }
    std::string deletePath(const std::string& file) const override { return "/2.0/files/" + file; }

};

class GoogleDriveService : public ItemIdCloudService<CGoogleDriveViewController, FakeGoogleDriveService> {
public:
    bool start() override {
        if (!fake.start()) return false;
        signInOnFake(fake);
        return true;
    }
    void stop() override {
        finish(fake.http());
        CGoogleDriveWrapper::shareGoogleDrive()->logout();
    }
    std::string root() const override { return "root"; }
    std::optional<std::string> contentOf(const std::string& folder, const std::string& name) override {
        return contentOfChild(fake.children(folder), name);
    }
    std::string listPath(const std::string&) const override { return "/drive/v3/files"; }
    std::string makeFolderPath(const std::string&) const override { return "/drive/v3/files"; }
    std::string renamePath(const std::string& file) const override { return "/drive/v3/files/" + file; }
    std::string deletePath(const std::string& file) const override { return "/drive/v3/files/" + file; }

};

class OneDriveService : public ItemIdCloudService<CSkyDriveViewController, FakeOneDriveService> {
public:
    bool start() override {
        return fake.start() && signInOnFake(fake);
    }
    void stop() override {
        endEveryOneDriveCall(fake);
        COneDriveClient::shared().auth().clearTokens();
    }
    std::string root() const override { return "root"; }
    std::optional<std::string> contentOf(const std::string& folder, const std::string& name) override {
        auto item = fake.child(folder, name);
        return item ? std::optional<std::string>(item->content) : std::nullopt;
    }
    std::string listPath(const std::string& folder) const override {
        return FakeOneDriveService::itemPath(folder) + "/children";
    }
    std::string makeFolderPath(const std::string& parent) const override { return listPath(parent); }
    std::string renamePath(const std::string& file) const override { return FakeOneDriveService::itemPath(file); }
    std::string deletePath(const std::string& file) const override { return FakeOneDriveService::itemPath(file); }

};

}  // namespace quilltest
