// A person's sessions through the console with the location picker, opened
// as the local file browser opens it: a queued local file uploaded through
// the server list into a folder of a real FTP server.
#include <gtest/gtest.h>

#include "PickerTestSupport.h"
#include "core/CFileObject.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "remote/CFTPViewController.h"
#include "remote/CServerListViewController.h"
#include "support/VsftpdServer.h"
#include "transfer/CFTPHost.h"
#include "transfer/CTaskCenter.h"

using namespace platform;
using quilltest::VsftpdServer;

namespace {

class PickerConsoleSession : public quilltest::PickerTest {};

std::string text(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

TEST_F(PickerConsoleSession, UploadsAQueuedLocalFileThroughTheServerListIntoAnFtpFolder) {
    VsftpdServer::Options options;
    options.homeFiles = {{"incoming/readme.txt", "r"}, {"other/x.txt", "x"}};
    VsftpdServer server(options);
    QUILL_START_SERVER(server);
    auto host = std::make_shared<CFTPHost>();
    host->setHostName("Team FTP");
    host->setHostType(CHostObject::kHostTypeFTP);
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());
    ASSERT_TRUE(host->coverSaveToFile());

    // What the local file browser does before it opens the picker: a file of
    // Documents in the pending-file queue. Bytes that a text-mode transfer
    // would change.
    std::string bytes = "line one\r\nline two\n";
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    const std::string local = Container::documentsPath() + "/report.bin";
    ASSERT_TRUE(FileManager::writeAtomically(local, bytes));
    auto file = std::make_shared<CFileObject>();
    file->setStringFileName("report.bin");
    file->setStringFilePath(Container::documentsPath());
    file->setFileSize(static_cast<int64_t>(bytes.size()));
    file->setFileFlag(0x20000000);
    CTaskCenter::sharedTaskCenter()->addFileObjToFileQueue(file);

    ASSERT_TRUE(openPicker(CServerPickViewController::kModeUploadTo));
    EXPECT_TRUE(shows("title: Upload To")) << screen();

    std::string out = run("tap FTP Servers");
    EXPECT_TRUE(shows("row 0: Team FTP | 127.0.0.1")) << out << screen();
    out = run("row 0");
    auto browser = std::dynamic_pointer_cast<CFTPViewController>(topBrowser());
    ASSERT_TRUE(browser) << out << screen();
    EXPECT_EQ(browser->controllerMode(), CServerPickViewController::kModeUploadTo);
    ASSERT_NE(screen().find("row 0: incoming |"), std::string::npos) << screen();

    out = run("row 0");
    ASSERT_NE(topBrowser(), browser) << out << screen();
    EXPECT_TRUE(shows("title: incoming")) << screen();
    out = run("tap Upload");
    EXPECT_NE(screen().find(text("Alert_AddUpload_Key")), std::string::npos) << out << screen();
    out = run("alert OK");
    EXPECT_FALSE(flowIsUp()) << "OK closes the whole flow\n" << out << screen();

    auto describeUploads = [] {
        std::string d = "uploads:";
        for (const auto& t : CTaskCenter::sharedTaskCenter()->uploadArray())
            d += " status " + std::to_string(t->taskStatu()) + " error " + std::to_string(t->errorCode());
        return d;
    };
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        return CTaskCenter::sharedTaskCenter()->uploadArray().empty() &&
               FileManager::fileExistsAtPath(server.homeFilePath("incoming/report.bin"));
    }, 60)) << out << describeUploads() << server.log();
    EXPECT_EQ(server.readHomeFile("incoming/report.bin"), bytes);
    EXPECT_EQ(CTaskCenter::sharedTaskCenter()->countFileQueue(), 0);
    EXPECT_EQ(FileManager::readFile(local)->size(), bytes.size()) << "the local file stays";
}

}  // namespace
