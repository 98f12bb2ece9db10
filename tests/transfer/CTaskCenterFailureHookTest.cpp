// The task centre's uncaught-failure hook in a process that fails while
// another thread holds the field lock of a listed task's server record: the
// process must end, whatever the failure, and never hang on that lock.
#include "TaskCenterFixture.h"

#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>

namespace quilltest {
namespace {

constexpr uint64_t kTaskCenterFailureHookFTPDownload = CTaskObject::kModeFTP | CTaskObject::kModeDownload;

class CTaskCenterFailureHookTest : public TaskCenterFixture {};

// Waits up to `seconds` for the child; answers the signal that ended it, or
// -1 (after killing it) when it was still running.
int endingSignal(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST_F(CTaskCenterFailureHookTest, AFailureWhileATaskRecordIsLockedEndsTheProcess) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        // The signal that ends the process: the failure's own, or the alarm
        // when the hook's save waited for the held lock.
        int signal;
    };
    const Case cases[] = {
        {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"uncaught C++ failure", [] { std::terminate(); }, SIGALRM},
    };
    requestMany(kTaskCenterFailureHookFTPDownload, 2, "d");
    auto task = std::dynamic_pointer_cast<CFTPTask>(center()->downloadArray().front());
    ASSERT_TRUE(task && task->hostObject());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t pid = fork();
        if (pid == 0) {
            CTaskCenter::installUncaughtFailureHook();
            std::atomic<bool> held{false};
            std::thread holder([&] {
                auto lock = task->hostObject()->lockFields();
                held = true;
                for (;;) pause();
            });
            while (!held) std::this_thread::yield();
            c.fail();
            _exit(42);
        }
        ASSERT_GT(pid, 0);
        EXPECT_EQ(endingSignal(pid, 60.0), c.signal);
    }
}

}  // namespace
}  // namespace quilltest
