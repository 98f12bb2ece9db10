// The picker's import copy is made in the application's own inbox in tmp/,
// never through a link put in that folder's place.
#include "platform/ui/UIDocumentPickerViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OpenPause.h"
#include "TestContainer.h"
#include "UITestSupport.h"
#include "platform/services/Container.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class PickRecorder : public UIDocumentPickerDelegate {
public:
    std::vector<std::string> picked;
    void documentPickerDidPickDocumentAtURL(UIDocumentPickerViewController&, const std::string& url) override {
        picked.push_back(url);
    }
};

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UIDocumentPickerViewControllerTest : public quilltest::UITest {};

// While the copy opens the picked file (its folder in the inbox made), the
// inbox is renamed and a link to an outside folder holding a folder of the
// same name put in its place: the copy still lands in the container.
TEST_F(UIDocumentPickerViewControllerTest, TheImportCopyNeverFollowsALinkPutInTheInboxsPlace) {
    const std::string source = containerRoot() + "/provider/picked.txt";
    fs::create_directories(fs::path(source).parent_path());
    std::ofstream(source, std::ios::binary) << "picked bytes";
    const std::string inbox = Container::tmpPath() + "/DocumentPickerInbox";
    const std::string moved = inbox + ".moved";
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    std::ofstream(outside + "/victim.txt") << "keep";
    std::map<std::string, std::string> before;
    quilltest::OpenPause pause(source, [&] {
        for (const auto& entry : fs::directory_iterator(inbox)) fs::create_directory(outside + "/" + entry.path().filename().string());
        before = quilltest::treeSnapshot(outside);
        fs::rename(inbox, moved);
        fs::create_directory_symlink(outside, inbox);
    });
    if (!pause.available()) {
        quilltest::removeTree(outside);
        GTEST_SKIP() << "no fanotify permission events here";
    }
    auto picker = std::make_shared<UIDocumentPickerViewController>(std::vector<std::string>{}, UIDocumentPickerMode::Import);
    auto recorder = std::make_shared<PickRecorder>();
    picker->setDelegate(recorder);
    const bool picked = picker->pickDocumentAtPath(source);
    EXPECT_TRUE(pause.ran());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(quilltest::treeSnapshot(outside), before);
    if (picked) {
        ASSERT_EQ(recorder->picked.size(), 1u);
        const fs::path handed(recorder->picked[0]);
        EXPECT_EQ(contentOf(moved + "/" + handed.parent_path().filename().string() + "/picked.txt"), "picked bytes");
    }
    quilltest::removeTree(outside);
}

}  // namespace
