// Runs the quillmere executable as a child process: it must start on the
// container it is given, and end cleanly on end of input, Ctrl-C and SIGTERM.
#include "PdfFixtures.h"
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"

#include "platform/services/FileManager.h"
#include "transfer/ExportPool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// The input ends while a locked PDF's password prompt is open, its field
// focused: the exit takes the screens down without touching the freed field
// (the sanitizer build reports any such use and fails the exit).
TEST_F(QuillmereExecutable, EndsCleanlyWithAPasswordPromptOpen) {
    const std::string plain = containerRoot() + "-elsewhere/one.pdf";
    std::filesystem::create_directories(containerRoot() + "-elsewhere");
    ASSERT_TRUE(quilltest::writePdf(plain, quilltest::numberedPdfPages(1)));
    ASSERT_TRUE(quilltest::encryptPdfCopy(plain, containerRoot() + "/Documents/locked.pdf", "secret",
                                          quilltest::PdfCipher::Aes256));
    std::filesystem::remove_all(containerRoot() + "-elsewhere");
    quilltest::ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(session.step("tap Files", "locked.pdf | ")) << session.output();
    const std::string& list = session.output();
    const size_t name = list.rfind(": locked.pdf | ");
    const size_t row = list.rfind("row ", name);
    ASSERT_NE(row, std::string::npos) << list;
    ASSERT_TRUE(session.step(list.substr(row, name - row), "alert: Password")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("AddressSanitizer"), std::string::npos) << session.output();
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
