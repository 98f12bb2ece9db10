#pragma once
// What the viewer hub's tests share: a fresh Documents folder and alert
// register with the hub shown in a navigation controller, and the
// application's viewer kinds with makers that build the test's fake child,
// noting the kind made.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ReaderKinds.h"
#include "local/CGReaderViewController.h"
#include "local/CReaderKind.h"
#include "platform/imaging/PdfOpening.h"
#include "platform/services/Container.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/UITestSupport.h"
#include "shell/CAlertViewManager.h"
#include "shell/CNavigationController.h"

namespace quilltest {

// Makes the child of a kind (its name: "pdf", "document", "web", "text",
// "video", "audio", "picture", "prepared picture", "other document") over the
// files at the index.
using ReaderChildMaker = std::function<std::shared_ptr<CReaderChild>(const std::string& kind,
                                                                     std::vector<std::string> paths, int64_t index)>;

// The application's kinds, each made by the maker: the kinds that show one
// file are handed that file alone, the others every file and the index.
inline void installReaderChildMakers(ReaderChildMaker make) {
    installReaderKinds();
    for (const auto& installed : CReaderKind::installed()) {
        CReaderKind kind = *installed;
        const bool oneFile = !kind.pages || kind.type == CGReaderViewController::kTypeText;
        kind.make = [make, name = kind.name, oneFile](const CReaderKind::Hub&, const CReaderOpening& opening) {
            if (oneFile) return make(name, {opening.currentFile()}, 0);
            return make(name, opening.paths, opening.index);
        };
        CReaderKind::install(std::move(kind));
    }
}

// The application's kind of the type with its own maker.
inline void installReaderKindMaker(int32_t type, CReaderKind::Make make) {
    auto installed = CReaderKind::ofType(type);
    if (!installed) installReaderKinds();
    CReaderKind kind = *CReaderKind::ofType(type);
    kind.make = std::move(make);
    CReaderKind::install(std::move(kind));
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
        finishPdfOpenings();
    }
    // A PDF is opened on a thread of its own: its answer is waited for.
    static void finishPdfOpenings() {
        platform::RunLoop::main().runUntil([] { return platform::PdfOpening::pendingCount() == 0; }, 20.0);
        platform::RunLoop::main().runUntilIdle();
    }

    std::string docs;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<platform::UIWindow> window;
};

}  // namespace quilltest
