#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFileObject;
namespace platform {
class WorkerPool;
}

// Sorts listings on a worker of its own, so that the sort of a long listing
// (a second or more for a million entries) leaves the main thread free. The
// sorted records come back on the main thread.
class CListingSorter {
public:
    using FileList = std::vector<std::shared_ptr<CFileObject>>;

    static CListingSorter& sharedSorter();

    CListingSorter();
    ~CListingSorter();
    CListingSorter(const CListingSorter&) = delete;
    CListingSorter& operator=(const CListingSorter&) = delete;

    // Sorts the records as Utils::sortFileArrayByMethod does, on the worker,
    // then runs `done` with them on the main thread. Once stopped, the sort
    // runs on the calling thread instead.
    void sortThen(FileList files, int64_t method, std::function<void(FileList sorted)> done);
    // The application ends: a running sort stops part way and never answers;
    // queued ones are dropped.
    void stop();

private:
    std::unique_ptr<platform::WorkerPool> pool_;
};
