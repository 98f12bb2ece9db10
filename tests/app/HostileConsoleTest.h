#pragma once
// The fixture of the console sessions that open hostile files as a person
// would, while keeping watch on the application's peak memory (and its
// process tree's), how long the screen takes to answer, and how soon it ends
// after the input does.
#include "QuillmereChild.h"
#include "TestContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace quilltest {

inline constexpr uint64_t kPeakMemoryLimit = 600ull * 1024 * 1024;

class HostileConsoleTest : public TestContainer {
protected:
    using Clock = std::chrono::steady_clock;

    std::string documents() {
        const std::string docs = containerRoot() + "/Documents";
        std::filesystem::create_directories(docs);
        return docs;
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // Taps the Files row of the named file and waits for its viewer.
    static bool openFromFiles(ConsoleSession& session, const std::string& name) {
        if (!session.step("tap Files", ": " + name + " | ")) return false;
        const std::string list = lastScreen(session.sinceLastCommand());
        const size_t at = list.find(": " + name + " | ");
        const size_t row = list.rfind("row ", at);
        if (row == std::string::npos) return false;
        return session.step(list.substr(row, at - row), "title: " + name);
    }
    // Asks for the screen until it shows the text with nothing busy on it;
    // keeps the longest time the application took to answer.
    bool showsWithin(ConsoleSession& session, const std::string& text, std::chrono::seconds within = std::chrono::seconds(60)) {
        for (const auto start = Clock::now(); Clock::now() - start < within;) {
            const auto asked = Clock::now();
            session.send("show");
            if (!session.waitFor("--- screen ---")) return false;
            longestAnswer_ = std::max(longestAnswer_, Clock::now() - asked);
            if (session.waitFor(text, 100) && session.sinceLastCommand().find("busy") == std::string::npos)
                return true;
            session.send("wait 0.05");
            session.waitFor("--- screen ---", 500);
        }
        return false;
    }
    // Ends the input; expects a clean exit and keeps how long it took.
    void finish(ConsoleSession& session) {
        const auto ended = Clock::now();
        EXPECT_EQ(session.finish(), 0) << session.output();
        exitTime_ = Clock::now() - ended;
        EXPECT_EQ(session.output().find("! "), std::string::npos) << session.output();
    }
    // What a person must never meet: the application's memory past the
    // limit, its screen silent while a file is read, its end waiting for a
    // read. Reads run on workers, so the screen answers in milliseconds
    // and the end comes in tens of them on an idle machine; the faults these
    // catch held the screen for 20 s and the end for 50 s. The ceilings sit
    // far above the first and far below the second, so a test machine loaded
    // many times over (the sanitizer build beside a dozen other suites) still
    // passes, and neither fault can.
    void expectBounded(uint64_t peak) {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
        RecordProperty("longest_answer_ms", std::to_string(duration_cast<milliseconds>(longestAnswer_).count()));
        RecordProperty("exit_ms", std::to_string(duration_cast<milliseconds>(exitTime_).count()));
        EXPECT_GT(peak, 0u);
        EXPECT_LT(peak, kPeakMemoryLimit) << peak / (1024 * 1024) << " MB";
        EXPECT_LT(longestAnswer_, std::chrono::seconds(5));
        EXPECT_LT(exitTime_, std::chrono::seconds(10));
    }

    // The resident memory of the process and every process under it, now.
    static uint64_t treeResidentBytes(pid_t pid) {
        const std::string status = quilltest::readProcFile("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find("VmRSS:");
        uint64_t bytes = at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
        for (pid_t child : quilltest::childProcesses(pid)) bytes += treeResidentBytes(child);
        return bytes;
    }
    // Keeps the most the process tree held at any look while the session
    // runs (a look may miss a moment's peak, never report a false one).
    class TreeWatch {
    public:
        explicit TreeWatch(pid_t pid)
            : thread_([this, pid] {
                  while (!stop_.load()) {
                      peak_.store(std::max(peak_.load(), treeResidentBytes(pid)));
                      std::unique_lock lock(mutex_);
                      wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_.load(); });
                  }
              }) {}
        ~TreeWatch() { stopped(); }
        uint64_t stopped() {
            {
                std::lock_guard lock(mutex_);
                stop_.store(true);
            }
            wake_.notify_all();
            if (thread_.joinable()) thread_.join();
            return peak_.load();
        }

    private:
        std::atomic<bool> stop_{false};
        std::atomic<uint64_t> peak_{0};
        std::mutex mutex_;
        std::condition_variable wake_;
        std::thread thread_;
    };
    static constexpr uint64_t kTreeLimit = 1200ull << 20;

    Clock::duration longestAnswer_{};
    Clock::duration exitTime_{};
};

}  // namespace quilltest
