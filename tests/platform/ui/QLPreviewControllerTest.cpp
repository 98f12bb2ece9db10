// The preview service's question whether it can show a file: a readable
// regular file by default, or the answer a test set for the extension.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestContainer.h"
#include "platform/services/Container.h"
#include "platform/ui/QLPreviewController.h"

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

}  // namespace
