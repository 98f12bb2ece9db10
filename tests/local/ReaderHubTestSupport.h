#pragma once
// What the viewer hub's tests share: a fresh Documents folder and alert
// register with the hub shown in a navigation controller, and makers that
// build the test's fake child for every file type, noting the kind made.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "local/CGReaderViewController.h"
#include "platform/services/Container.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"

namespace quilltest {

// Makes the child of a kind ("pdf", "preview", "document", "text", "video",
// "audio", "image") over the files at the index.
using ReaderChildMaker = std::function<std::shared_ptr<CReaderChild>(const std::string& kind,
                                                                     std::vector<std::string> paths, int64_t index)>;

inline void installReaderChildMakers(ReaderChildMaker make) {
    using R = CGReaderViewController;
    R::Makers makers;
    makers.pdf = [make](const R::Hub&, const std::string& path, const std::optional<std::string>&) {
        return make("pdf", {path}, 0);
    };
    makers.preview = [make](const R::Hub&, const std::vector<std::string>& paths, int64_t index) {
        return make("preview", paths, index);
    };
    makers.document = [make](const R::Hub&, const std::vector<std::string>& paths, int64_t index) {
        return make("document", paths, index);
    };
    makers.textDocument = [make](const R::Hub&, const std::string& path) { return make("text", {path}, 0); };
    makers.media = [make](const R::Hub&, const std::string& path, bool isVideo) {
        return make(isVideo ? "video" : "audio", {path}, 0);
    };
    makers.image = [make](const R::Hub&, const std::vector<std::string>& paths, int64_t index) {
        return make("image", paths, index);
    };
    R::setMakers(std::move(makers));
}

class ReaderHubFixture : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        owner().end<CAlertViewManager>();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs);
    }
    void TearDown() override {
        window.reset();
        nav.reset();
        owner().end<CAlertViewManager>();
        UITest::TearDown();
    }

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = docs + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The hub shown as the root of a navigation controller in a key window.
    void showInNavigation(const std::shared_ptr<CGReaderViewController>& hub) {
        nav = std::make_shared<CNavigationController>(hub, 0);
        window = showInWindow(nav);
        finishAnimations();
    }

    std::string docs;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

}  // namespace quilltest
