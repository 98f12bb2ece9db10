#include "transfer/TaskFileReader.h"

#include "transfer/CTaskObject.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
// Below this many files the threads would cost more than they save.
constexpr size_t kFilesPerThread = 256;
constexpr size_t kMaxThreads = 4;
}  // namespace

size_t TaskFileReader::threadsFor(size_t count) {
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<size_t>(count / kFilesPerThread, 1, std::min(kMaxThreads, cores));
}

std::vector<TaskFileReader::Entry> TaskFileReader::readAll(
    const std::string& folder, const std::vector<std::string>& names,
    const std::function<bool(const std::shared_ptr<CTaskObject>&)>& accept) {
    std::vector<Entry> entries(names.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < names.size(); i = next++) {
            const std::string& name = names[i];
            if (name.empty() || name.front() == '.') continue;
            Entry& entry = entries[i];
            entry.task = CTaskObject::taskObjectWithFile(folder + "/" + name);
            entry.accepted = entry.task && accept(entry.task);
        }
    };
    std::vector<std::jthread> helpers;
    const size_t threads = threadsFor(names.size());
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // Joined before the entries are handed back: a helper may still be
    // writing the last entry it took.
    for (auto& helper : helpers) helper.join();
    return entries;
}
