/*
 * Runs the bodies on threads that report their end through a shared counter, on which the caller
 * waits up to the ceiling.
 */
#include "ThreadsEndWithin.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quilltest {

bool threadsEndWithin(std::vector<std::function<void()>> bodies, std::chrono::seconds ceiling) {
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        size_t count = 0;
    };
    // Shared with the threads, because detached ones may still lock the mutex after this function
    // has returned.
    auto ended = std::make_shared<Ended>();
    std::vector<std::thread> threads;
    for (auto& body : bodies) {
        threads.emplace_back([ended, body = std::move(body)] {
            body();
            std::lock_guard lock(ended->mutex);
            ++ended->count;
            ended->changed.notify_all();
        });
    }
    bool all = false;
    {
        std::unique_lock lock(ended->mutex);
        // The count is checked before waiting, so threads that have already ended are not missed,
        // and an empty list gives true at once.
        all = ended->changed.wait_for(lock, ceiling, [&] { return ended->count == threads.size(); });
    }
    for (auto& thread : threads) {
        if (all) thread.join();
        else thread.detach();
    }
    return all;
}

}  // namespace quilltest
