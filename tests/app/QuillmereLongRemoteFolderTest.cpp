// A console session of the real executable against sshd: a folder of many
// entries opened from the server's folder, left with Back and opened again.
// Each opening holds about what the first one held: the folder left is not
// kept with its listing, and a new listing reuses the memory the last one
// freed (it took some 30 MiB more for 100,000 entries at each opening).
#include "ServerConsoleFixture.h"
#include "SanitizerBuild.h"
#include "support/TestUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;

// The child's resident memory now, or its high-water mark since the last
// reset, in KiB.
long statusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

class QuillmereLongRemoteFolder : public quilltest::ServerConsoleFixture {};

TEST_F(QuillmereLongRemoteFolder, EachOpeningOfALongFolderHoldsWhatTheFirstHeld) {
    // The checkers' allocator keeps freed memory aside on purpose: there the
    // session runs on a short folder for its memory errors, without the bound.
    const bool checked = quilltest::sanitizerBuild(quilltest::quillmereBinary());
    const size_t count = checked ? 2000 : 40000;
    startServer(quilltest::TransferService::sftp);
    const std::string folder = ssh->sftpFilePath("many");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    for (size_t i = 0; i < count; ++i) {
        const std::string path = folder + "/entry-" + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(quilltest::TestUser::chownTree(folder));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
    ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
    ASSERT_TRUE(session.step("row 0", "many |")) << session.output();
    const std::string shown = "of " + quilltest::groupedCount(count);
    std::vector<long> grown;  // KiB each opening's peak lies above what the session held before it
    for (int opening = 0; opening < 4; ++opening) {
        const long before = statusKiB(session.pid(), "VmRSS");
        ASSERT_TRUE(session.resetPeakMemory());
        ASSERT_TRUE(tapRow(session, "many", "entry-")) << session.output();
        ASSERT_TRUE(waitForLastScreen(session, shown, 120000)) << quilltest::screenShownLast(session.output());
        grown.push_back(statusKiB(session.pid(), "VmHWM") - before);
        ASSERT_TRUE(session.step("back", "many |")) << session.output();
    }
    EXPECT_EQ(session.finish(), 0);
    if (checked) return;
    // The first opening's growth is the listing's; a later opening may grow
    // by half of it at most (before, each one grew by about the whole again:
    // the last listing kept, another arena filled).
    const long first = grown.front();
    ASSERT_GT(first, 0);
    for (size_t i = 1; i < grown.size(); ++i)
        EXPECT_LT(grown[i], first / 2) << "opening " << i << " grew " << grown[i] << " KiB, the first " << first;
}

}  // namespace
