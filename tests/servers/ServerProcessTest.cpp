/*
 * Starts small throwaway processes through ServerProcess and checks how it reports their start,
 * failure and end. A test first asks for a free port, then hands start() a command line, that
 * port, a log path and sometimes a time limit. When start() returns false the reason is in
 * error(), which the assertions search for fixed phrases. The last two tests cover the helpers
 * that pick a run of ports and run a command to its end.
 */
#include "support/ServerProcess.h"
#include "support/TestContainer.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>

namespace quilltest {
namespace {

using namespace std::chrono_literals;

class ServerProcessTest : public TestContainer {
protected:
    std::string logPath() const { return containerRoot() + "/server.log"; }
};

TEST_F(ServerProcessTest, AServerThatExitsFailsWithItsLog) {
    ServerProcess process;
    const int port = ServerProcess::freeLoopbackPort();
    // The shell writes to stderr and leaves with status 3 without opening the port, so both the
    // status and the logged text must turn up in error().
    ASSERT_FALSE(process.start({"/bin/sh", "-c", "echo 'bad option in config' >&2; exit 3"}, port, logPath()));
    EXPECT_NE(process.error().find("exited with status 3"), std::string::npos) << process.error();
    EXPECT_NE(process.error().find("bad option in config"), std::string::npos) << process.error();
    EXPECT_FALSE(process.failedToBind());
    EXPECT_FALSE(process.running());
}

TEST_F(ServerProcessTest, AServerThatNeverListensTimesOutAndIsStopped) {
    ServerProcess process;
    const int port = ServerProcess::freeLoopbackPort();
    ASSERT_FALSE(process.start({"/bin/sleep", "30"}, port, logPath(), 300ms));
    EXPECT_NE(process.error().find("did not listen"), std::string::npos) << process.error();
    EXPECT_FALSE(process.running());
}

// Someone else listening on the port does not count as the server being up.
TEST_F(ServerProcessTest, AnotherListenerOnThePortIsNotMistakenForTheServer) {
    ServerProcess other;
    const int port = ServerProcess::freeLoopbackPort();
    const std::string listen = "import socket,time\n"
                               "s=socket.socket(); s.bind(('127.0.0.1'," + std::to_string(port) + "));"
                               " s.listen(); time.sleep(30)\n";
    // Without Python the test is skipped on a developer's machine, but under CI it goes on
    // regardless, so a missing tool cannot hide there.
    if (auto missing = ServerProcess::missingPrerequisite("/usr/bin/python3"); missing && !underCI())
        GTEST_SKIP() << *missing;
    ASSERT_TRUE(other.start({"/usr/bin/python3", "-c", listen}, port, logPath())) << other.error();

    ServerProcess process;
    // The port accepts connections the whole time, so a start that merely tried to connect would
    // wrongly succeed here.
    ASSERT_FALSE(process.start({"/bin/sleep", "30"}, port, logPath(), 300ms));
    EXPECT_TRUE(other.running());
}

// A server that ignores SIGTERM, with a forked child, is killed whole.
TEST_F(ServerProcessTest, StopKillsAStubbornServerAndItsChildren) {
    if (auto missing = ServerProcess::missingPrerequisite("/usr/bin/python3"); missing && !underCI())
        GTEST_SKIP() << *missing;
    const int port = ServerProcess::freeLoopbackPort();
    // The child calls setsid(), which takes it out of its parent's process group, so a signal sent
    // to that group alone would miss it.
    const std::string stubborn = "import os,signal,socket,time\n"
                                 "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                 "s=socket.socket(); s.bind(('127.0.0.1'," + std::to_string(port) + ")); s.listen()\n"
                                 "if os.fork() == 0: os.setsid()\n"
                                 "time.sleep(60)\n";
    ServerProcess process;
    ASSERT_TRUE(process.start({"/usr/bin/python3", "-c", stubborn}, port, logPath())) << process.error();
    std::vector<pid_t> children;
    // The port opens before the fork, so start() may return while there is no child yet. 200
    // rounds of 10 ms give it about 2 seconds to appear.
    for (int i = 0; i < 200 && children.empty(); ++i) {
        children = ServerProcess::descendantsOf(process.pid());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(children.size(), 1u);
    const pid_t server = process.pid();

    process.stop(200ms);
    EXPECT_FALSE(process.running());
    // Signal 0 delivers nothing and only tests whether the pid exists. A zombie still exists, so
    // the process must have been reaped as well.
    EXPECT_NE(kill(server, 0), 0);
    EXPECT_NE(kill(children[0], 0), 0) << "the forked child outlived its server";
    EXPECT_FALSE(ServerProcess::acceptsConnections(port));
}

TEST_F(ServerProcessTest, FreePortRangeIsFreeAndInBounds) {
    // Both ends belong to the range: 20 ports from 20000 would end at 20019, a difference of 19.
    auto [first, last] = ServerProcess::freePortRange(20);
    ASSERT_GE(first, 1024);
    EXPECT_EQ(last - first, 19);
    EXPECT_LE(last, 65535);
    // Outside the ports taken for outgoing connections, which a busy
    // machine's parallel tests leave with few free runs.
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    // If the limits cannot be read, the check is left out. With 32768 and 60999, a run ending at
    // 32767 or starting at 61000 passes.
    if (range >> low >> high) EXPECT_TRUE(last < low || first > high) << first << "-" << last;
    for (int p = first; p <= last; ++p) EXPECT_TRUE(ServerProcess::portIsFree(p)) << p;
}

TEST_F(ServerProcessTest, RunToolPassesInputAndReportsFailure) {
    std::string out;
    EXPECT_TRUE(ServerProcess::runTool({"cat"}, &out, "fed through stdin"));
    EXPECT_EQ(out, "fed through stdin");
    EXPECT_FALSE(ServerProcess::runTool({"sh", "-c", "echo oops >&2; exit 1"}, &out));
    // The failing command's stderr lands in the same string and replaces the text of the earlier
    // run.
    EXPECT_EQ(out, "oops\n");
    EXPECT_FALSE(ServerProcess::runTool({"/nonexistent/tool"}, &out));
}

}  // namespace
}  // namespace quilltest
