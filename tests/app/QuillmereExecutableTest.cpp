// Runs the quillmere executable as a child process: it must start on the
// container it is given, and end cleanly on end of input and on Ctrl-C.
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Child {
    pid_t pid = -1;
    int in = -1;   // the child's standard input
    int out = -1;  // the child's standard output and error
};

Child spawnQuillmere(const std::string& container) {
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(outPipe[1], 2);
        close(inPipe[1]);
        close(outPipe[0]);
        execl(QUILLMERE_BINARY, QUILLMERE_BINARY, "--container", container.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    return {pid, inPipe[1], outPipe[0]};
}

// Reads what the child writes until it closes its output or the time runs out.
std::string readUntil(int fd, const std::string& wanted, int timeoutMs) {
    std::string text;
    char buf[4096];
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (!wanted.empty() && text.find(wanted) != std::string::npos) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

// Waits for the child's end; answers its exit status, or -1 when it did not end in time.
int waitForExit(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

class QuillmereExecutable : public quilltest::TestContainer {};

TEST_F(QuillmereExecutable, EndsCleanlyAtEndOfInputAndOnInterrupt) {
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "end of input");
        Child child = spawnQuillmere(containerRoot());
        ASSERT_GT(child.pid, 0);
        std::string greeting = readUntil(child.out, "quit", 10000);
        EXPECT_NE(greeting.find("Quillmere"), std::string::npos) << greeting;
        if (interrupt) kill(child.pid, SIGINT);
        else close(child.in);
        EXPECT_EQ(waitForExit(child.pid, 10000), 0);
        if (interrupt) close(child.in);
        close(child.out);
    }
}

TEST_F(QuillmereExecutable, RefusesAContainerItCannotMake) {
    // A container below a regular file cannot be created.
    std::string blocker = containerRoot() + "/not-a-folder";
    int fd = open(blocker.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    Child child = spawnQuillmere(blocker + "/inside");
    ASSERT_GT(child.pid, 0);
    close(child.in);
    std::string output = readUntil(child.out, "", 5000);
    EXPECT_EQ(waitForExit(child.pid, 10000), 1);
    EXPECT_NE(output.find("cannot use the container"), std::string::npos) << output;
    close(child.out);
}

}  // namespace
