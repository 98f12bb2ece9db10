// Runs the quillmere executable as a child process: it must start on the
// container it is given, and end cleanly on end of input, Ctrl-C and SIGTERM.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"

#include "platform/services/FileManager.h"
#include "transfer/ExportPool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

using quilltest::readUntil;
using quilltest::spawnQuillmere;
using quilltest::waitForExit;

class QuillmereExecutable : public quilltest::TestContainer {};

TEST_F(QuillmereExecutable, EndsCleanlyAtEndOfInputAndOnInterruptOrTermination) {
    // 0: end of input; otherwise the signal.
    for (int signal : {0, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == 0 ? "end of input" : strsignal(signal));
        quilltest::QuillmereChild child = spawnQuillmere(containerRoot());
        ASSERT_GT(child.pid, 0);
        std::string greeting = readUntil(child.out, "quit", 10000);
        EXPECT_NE(greeting.find("Quillmere"), std::string::npos) << greeting;
        if (signal != 0) kill(child.pid, signal);
        else close(child.in);
        EXPECT_EQ(waitForExit(child.pid, 10000), 0);
        if (signal != 0) close(child.in);
        close(child.out);
    }
}

// Going to the background removes the export copies no upload needs.
TEST_F(QuillmereExecutable, BackgroundSweepsTheExportPool) {
    ASSERT_TRUE(ExportPool::createPoolFolder());
    const std::string orphan = ExportPool::poolPath() + "/orphan.jpg";
    ASSERT_TRUE(quilltest::ServerProcess::writeFile(orphan, "picture"));
    quilltest::QuillmereChild child = spawnQuillmere(containerRoot());
    ASSERT_GT(child.pid, 0);
    std::string output = readUntil(child.out, "quit", 10000);
    const std::string command = "background\n";
    ASSERT_EQ(write(child.in, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    for (int i = 0; i < 500 && platform::FileManager::fileExistsAtPath(orphan); ++i) output += readUntil(child.out, "", 20);
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(orphan)) << output;
    close(child.in);
    EXPECT_EQ(waitForExit(child.pid, 10000), 0);
    close(child.out);
}

TEST_F(QuillmereExecutable, RefusesAContainerItCannotMake) {
    // A container below a regular file cannot be created.
    std::string blocker = containerRoot() + "/not-a-folder";
    int fd = open(blocker.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    quilltest::QuillmereChild child = spawnQuillmere(blocker + "/inside");
    ASSERT_GT(child.pid, 0);
    close(child.in);
    std::string output = readUntil(child.out, "", 5000);
    EXPECT_EQ(waitForExit(child.pid, 10000), 1);
    EXPECT_NE(output.find("cannot use the container"), std::string::npos) << output;
    close(child.out);
}

}  // namespace
