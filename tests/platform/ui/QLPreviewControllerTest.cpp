// The preview service's question whether it can show a file (a readable
// regular file by default, or the answer a test set for the extension), and
// the controller's items, description and URLs opened from a preview.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestContainer.h"
#include "platform/services/Container.h"
#include "platform/ui/QLPreviewController.h"
#include "platform/ui/ScreenDescription.h"
#include "platform/ui/UIApplication.h"

using platform::QLPreviewController;

namespace {

class PreviewQuestionTest : public quilltest::TestContainer {
protected:
    void SetUp() override {
        TestContainer::SetUp();
        docs = platform::Container::documentsPath();
        std::filesystem::create_directories(docs + "/folder.txt");
        std::ofstream(docs + "/notes.txt") << "words";
        std::ofstream(docs + "/photo.HEIC") << "x";
        ASSERT_EQ(::symlink((docs + "/notes.txt").c_str(), (docs + "/link.txt").c_str()), 0);
        ASSERT_EQ(::symlink((docs + "/gone").c_str(), (docs + "/dangling.txt").c_str()), 0);
    }
    std::string docs;
};

TEST_F(PreviewQuestionTest, ReadableRegularFilesUnlessATestSaysOtherwise) {
    struct Case {
        const char* name;
        bool answer;
    };
    const Case byDefault[] = {
        {"notes.txt", true}, {"link.txt", true}, {"photo.HEIC", true},
        {"folder.txt", false}, {"dangling.txt", false}, {"missing.txt", false},
    };
    for (const auto& c : byDefault) EXPECT_EQ(QLPreviewController::canPreviewItem(docs + "/" + c.name), c.answer) << c.name;

    // Set per extension, compared in lower case, and taken back.
    QLPreviewController::setCanPreviewAnswerForExtension("heic", false);
    QLPreviewController::setCanPreviewAnswerForExtension("TXT", false);
    EXPECT_FALSE(QLPreviewController::canPreviewItem(docs + "/photo.HEIC"));
    EXPECT_FALSE(QLPreviewController::canPreviewItem(docs + "/notes.txt"));
    QLPreviewController::setCanPreviewAnswerForExtension("txt", std::nullopt);
    EXPECT_TRUE(QLPreviewController::canPreviewItem(docs + "/notes.txt"));
    EXPECT_FALSE(QLPreviewController::canPreviewItem(docs + "/photo.HEIC"));
}

// A list of files, and a rule for URLs opened from a preview.
class PreviewList : public platform::QLPreviewControllerDataSource, public platform::QLPreviewControllerDelegate {
public:
    int64_t numberOfPreviewItemsInPreviewController(QLPreviewController&) override {
        return static_cast<int64_t>(items.size());
    }
    std::string previewControllerPreviewItemAtIndex(QLPreviewController&, int64_t index) override {
        return items[static_cast<size_t>(index)];
    }
    bool previewControllerShouldOpenURLForPreviewItem(QLPreviewController&, const std::string& url,
                                                      const std::string& item) override {
        asked.push_back(url + " from " + std::filesystem::path(item).filename().string());
        return allow;
    }
    std::vector<std::string> items;
    std::vector<std::string> asked;
    bool allow = true;
};

TEST_F(PreviewQuestionTest, APreviewDescribesItsCurrentItemAndItsTextLines) {
    std::ofstream(docs + "/blob.bin", std::ios::binary) << std::string("\x89PNG\0\x01", 6);
    auto list = std::make_shared<PreviewList>();
    list->items = {docs + "/notes.txt", docs + "/blob.bin", docs + "/gone.txt"};
    auto controller = std::make_shared<QLPreviewController>();
    controller->setDataSource(list);
    auto describe = [&] {
        platform::ScreenDescription description;
        controller->view()->describeSelf(description);
        return description.text();
    };
    struct Case {
        int64_t index;
        std::string text;
    };
    const Case cases[] = {
        {0, "label: preview: notes.txt\nlabel: words\n"},
        {1, "label: preview: blob.bin\n"},
        {2, "label: preview: gone.txt\n"},
        {3, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        controller->setCurrentPreviewItemIndex(c.index);
        EXPECT_EQ(describe(), c.text) << c.index;
    }
}

TEST_F(PreviewQuestionTest, AURLOpenedFromAPreviewGoesToTheSystemWhenTheDelegateAllowsIt) {
    auto& app = platform::UIApplication::sharedApplication();
    auto list = std::make_shared<PreviewList>();
    list->items = {docs + "/notes.txt"};
    auto controller = std::make_shared<QLPreviewController>();
    controller->setDataSource(list);
    EXPECT_TRUE(controller->openURLFromPreview("https://example.test/a")) << "no delegate: allowed";
    controller->setDelegate(list);
    EXPECT_TRUE(controller->openURLFromPreview("mailto:a@example.test"));
    list->allow = false;
    EXPECT_FALSE(controller->openURLFromPreview("https://example.test/refused"));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.test/a", "mailto:a@example.test"}));
    EXPECT_EQ(list->asked, (std::vector<std::string>{"mailto:a@example.test from notes.txt",
                                                     "https://example.test/refused from notes.txt"}));
}

}  // namespace
