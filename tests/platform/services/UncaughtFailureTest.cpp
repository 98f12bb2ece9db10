#include "platform/services/UncaughtFailure.h"

#include "platform/services/WorkerThread.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

using platform::UncaughtFailure;

namespace {

struct ChildResult {
    int signal = 0;         // the signal that ended the child, 0 when it exited
    int exitCode = -1;      // its exit code when it exited
    std::string handlerOutput;
};

// Runs `fail` in a forked child that registered a handler writing each reason
// to a pipe, and answers how the child ended and what the handler wrote.
// The hooks are installed in the child only, so the test process keeps its own.
enum class HandlerEnd { returns, failsToo, blocks };

ChildResult runFailingChild(const std::function<void()>& fail, HandlerEnd handlerEnd = HandlerEnd::returns) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int out = fds[1];
        UncaughtFailure::setHandler([out, handlerEnd](const std::string& reason) {
            std::string line = "[" + reason + "]";
            ssize_t written = write(out, line.data(), line.size());
            (void)written;
            if (handlerEnd == HandlerEnd::failsToo) raise(SIGSEGV);
            // Stands for a save that waits for a lock nobody gives back.
            if (handlerEnd == HandlerEnd::blocks)
                for (;;) pause();
        });
        fail();
        _exit(42);  // the failure did not end the child
    }
    close(fds[1]);
    ChildResult result;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.handlerOutput.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// A C++ failure runs the handler; a fatal signal, which may come while its
// thread holds any lock, never does. Either way the process ends as the
// failure would have ended it.
TEST(UncaughtFailureTest, RunsTheHandlerOnlyForCppFailuresThenEndsTheProcessAsTheFailureWould) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        int signal;
        std::string output;
    };
    const Case cases[] = {
        {"exception escaping a worker",
         [] {
             auto thread = platform::WorkerThread::detachNewThread("thrower", [] { throw std::runtime_error("boom"); });
             thread->join();
         },
         SIGABRT, "[uncaught exception: boom]"},
        {"std::terminate on the main thread", [] { std::terminate(); }, SIGABRT, "[uncaught failure]"},
        {"abort", [] { std::abort(); }, SIGABRT, ""},
        {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV, ""},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS, ""},
        {"arithmetic fault", [] { raise(SIGFPE); }, SIGFPE, ""},
        {"illegal instruction", [] { raise(SIGILL); }, SIGILL, ""},
    };
    for (const Case& c : cases) {
        ChildResult result = runFailingChild(c.fail);
        EXPECT_EQ(result.signal, c.signal) << c.what << " (exit code " << result.exitCode << ")";
        EXPECT_EQ(result.handlerOutput, c.output) << c.what;
    }
}

TEST(UncaughtFailureTest, AFailureInsideTheHandlerDoesNotRunItAgain) {
    ChildResult result = runFailingChild([] { std::terminate(); }, HandlerEnd::failsToo);
    EXPECT_EQ(result.handlerOutput, "[uncaught failure]");
    EXPECT_EQ(result.signal, SIGSEGV);
}

// A handler that never returns cannot keep the process alive: the alarm
// ends it.
TEST(UncaughtFailureTest, AHandlerThatBlocksIsEndedByTheAlarm) {
    ChildResult result = runFailingChild([] { std::terminate(); }, HandlerEnd::blocks);
    EXPECT_EQ(result.handlerOutput, "[uncaught failure]");
    EXPECT_EQ(result.signal, SIGALRM);
}

TEST(UncaughtFailureTest, WithoutAFailureTheHandlerNeverRuns) {
    ChildResult result = runFailingChild([] {});
    EXPECT_EQ(result.exitCode, 42);
    EXPECT_EQ(result.handlerOutput, "");
}

}  // namespace

namespace {

// Recurses until the thread's stack is gone; the frame cannot be folded away.
// The recursion without end is the point, so the compiler's warning is off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int overflowStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return overflowStack(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

}  // namespace

// A stack overflow on a worker thread reaches the fatal-signal line: the
// worker has a spare signal stack of its own, as the main thread has.
TEST(UncaughtFailureTest, AStackOverflowOnAWorkerPrintsItsSignal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        UncaughtFailure::setHandler([](const std::string&) {});
        auto thread = platform::WorkerThread::detachNewThread("deep", [] { (void)overflowStack(0); });
        thread->join();
        _exit(42);
    }
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_NE(output.find("fatal signal SIGSEGV"), std::string::npos) << output;
}
