// A delivered export batch read by the exporting screens: a copy still in
// the export pool becomes a record to upload or share; one gone from the
// pool before the delivery (missing, or the pool swapped for a link while
// the export ran, and set aside with the copy) is said to be lost, and why,
// and nothing is queued for it.
#include "media/ExportScreenSupport.h"

#include "core/CFileObject.h"
#include "support/TestContainer.h"
#include "transfer/ExportPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ExportScreenSupportTest : public quilltest::TestContainer {
protected:
    std::shared_ptr<ExportTask> exported(const std::string& relative) {
        const std::string path = ExportPool::poolPath() + "/" + relative;
        auto task = std::make_shared<ExportTask>();
        task->setExportedPath(path);
        return task;
    }
    void write(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "copy";
    }
};

TEST_F(ExportScreenSupportTest, ACopyGoneFromThePoolIsSaidToBeLostAndNotQueued) {
    ASSERT_TRUE(ExportPool::createPoolFolder());
    write(ExportPool::poolPath() + "/0001/kept.png");
    const std::string outside = containerRoot() + "-outside";
    write(outside + "/0003/swapped.png");
    auto kept = exported("0001/kept.png");
    auto missing = exported("0002/missing.png");
    auto swapped = exported("0003/swapped.png");

    // A copy whose file went.
    auto first = ExportScreenSupport::readDelivery({kept, missing}, "Alert_Export_Failed_Key");
    ASSERT_EQ(first.files.size(), 1u);
    EXPECT_EQ(first.files[0]->stringFileName(), std::string("kept.png"));
    EXPECT_NE(first.failureMessage.find("missing.png: the export was lost"), std::string::npos) << first.failureMessage;

    // The pool swapped for a link to a folder outside holding a file of the
    // copy's name: lost as well, never taken from there.
    std::filesystem::rename(ExportPool::poolPath(), ExportPool::poolPath() + ".real");
    std::filesystem::create_symlink(outside, ExportPool::poolPath());
    auto second = ExportScreenSupport::readDelivery({swapped}, "Alert_Export_Failed_Key");
    EXPECT_TRUE(second.files.empty());
    EXPECT_NE(second.failureMessage.find("swapped.png: the export was lost: the export folder was replaced"),
              std::string::npos)
        << second.failureMessage;
    std::filesystem::remove_all(outside);
}

}  // namespace
