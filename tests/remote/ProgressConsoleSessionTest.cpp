// A person's session on the progress screen through the console, against a
// real FTP server: a queued download shows its percentage, a tap pauses it,
// the swipe menu's Reload finishes it, and its history row leads to the file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "ProgressTestSupport.h"
#include "VsftpdServer.h"
#include "platform/driver/ConsoleFrontEnd.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPWrapper.h"

using namespace platform;
using namespace quilltest;

namespace {

class ProgressConsoleSession : public ProgressScreenTest {
protected:
    void SetUp() override {
        ProgressScreenTest::SetUp();
        // The transfer runs in real time, and so does the console's wait.
        RunLoop::main().useRealClock();
        CWrapperObject::installConnector(CTaskObject::kModeFTP, CFTPWrapper::shareFTPWrapper());
    }
    // Runs one console line and answers what it printed.
    std::string say(ConsoleFrontEnd& console, const std::string& line) {
        out.str("");
        console.execute(line);
        return out.str();
    }
    static std::string readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    bool waitFor(const std::function<bool()>& condition) { return RunLoop::main().runUntil(condition, 120); }
    // Waits, as a person does, until the screen shows the text.
    bool waitToSee(const std::string& text) {
        return waitFor([&] { return driver.screenText().find(text) != std::string::npos; });
    }

    std::istringstream in;
    std::ostringstream out;
};

TEST_F(ProgressConsoleSession, PauseReloadAndFindTheFinishedDownload) {
    const std::string bytes = randomBytes(16 * 1024 * 1024, 16);
    VsftpdServer::Options options;
    options.homeFiles = {{"pub/big.bin", bytes}};
    // At most 4 MiB/s: the download takes at least four seconds, time enough
    // to pause it after its first progress report.
    options.maxRate = 4 * 1024 * 1024;
    VsftpdServer server(options);
    QUILL_START_SERVER(server);

    auto host = std::make_shared<CFTPHost>();
    host->setHostAddress(server.host());
    host->setHostPort(static_cast<uint64_t>(server.port()));
    host->setUserName(server.user());
    host->setUserPassword(server.password());
    auto centre = center();
    centre->addFileObjToFileQueue(record("big.bin", "/pub", static_cast<int64_t>(bytes.size())));
    centre->setupTaskMode(kFtpDownload);
    centre->setupTaskHost(host);
    centre->setupTaskLocalPath(documents());
    centre->dumpTaskObjects();
    ASSERT_EQ(centre->downloadArray().size(), 1u);
    auto task = centre->downloadArray()[0];

    // The progress screen is opened as an opener does.
    presentProgress();
    ConsoleFrontEnd console(driver, in, out);
    std::string screen = say(console, "tap Download");
    EXPECT_EQ(screen.find("! "), std::string::npos) << screen;
    ASSERT_EQ(progress()->selectedIndex(), 1);

    ASSERT_TRUE(waitFor([&] { return task->taskProgress().value_or(0) > 0.01; }));
    ASSERT_TRUE(waitToSee("%")) << driver.screenText();
    screen = say(console, "show");
    EXPECT_NE(screen.find("title: Transfers"), std::string::npos) << screen;
    EXPECT_NE(screen.find("row 0: big.bin | "), std::string::npos) << screen;
    EXPECT_NE(screen.find("%"), std::string::npos) << screen;

    say(console, "row 0");
    // The task stops on its transfer thread; the row says so once the main
    // thread has the report.
    ASSERT_TRUE(waitToSee("row 0: big.bin | Paused")) << driver.screenText();
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped)) << task->taskStatu();
    screen = say(console, "show");
    EXPECT_NE(screen.find("row 0: big.bin | Paused"), std::string::npos) << screen;
    ASSERT_FALSE(FileManager::fileExistsAtPath(documents() + "/big.bin"));
    // A second tap on the paused row does nothing, and the console says so.
    screen = say(console, "row 0");
    EXPECT_EQ(screen, "! row 0: nothing changed on screen\n");
    EXPECT_TRUE(task->checkTaskStatu(CTaskObject::kStatuStopped)) << task->taskStatu();

    screen = say(console, "swipe 0");
    EXPECT_NE(screen.find("button: Reload"), std::string::npos) << screen;
    screen = say(console, "tap Reload");
    EXPECT_EQ(screen.find("! "), std::string::npos) << screen;
    EXPECT_TRUE(task->checkTaskMode(CTaskObject::kModeResume));
    ASSERT_TRUE(waitFor([&] { return centre->downloadArray().empty(); }));
    EXPECT_TRUE(readFile(documents() + "/big.bin") == bytes) << "the resumed file is byte-exact";

    screen = say(console, "show");
    EXPECT_NE(screen.find("row 0: No downloads"), std::string::npos) << screen;
    EXPECT_NE(screen.find("row 1: big.bin | Size: 16.0 M"), std::string::npos) << screen;

    auto observer = std::make_shared<int>(0);
    std::vector<std::string> posted;
    NotificationCenter::defaultCenter().addObserver(
        observer, CBaseProgressViewController::kAutoEnterFolderNotification,
        [&](const Notification& n) { posted.push_back(*std::static_pointer_cast<std::string>(n.object)); });
    screen = say(console, "tap (progress_cell_search_icon)");
    EXPECT_EQ(screen.find("! "), std::string::npos) << screen;
    EXPECT_EQ(posted, std::vector<std::string>{documents() + "/big.bin"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

}  // namespace
