#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

// One deletion of several records whose requests are all sent at once: it
// counts the replies (on whatever thread they come), keeps the records whose
// deletion failed, and with the last reply hands them to the end step, or
// nothing when every record went.
template <class FileArray>
class CCloudDeleteFanOut {
public:
    using Record = typename FileArray::value_type;
    using End = std::function<void(const std::shared_ptr<FileArray>& undeleted)>;

    CCloudDeleteFanOut(size_t count, End end) : left_(count), end_(std::move(end)) {}

    // The reply of one record's request.
    void replied(const Record& record, bool deleted) {
        std::shared_ptr<FileArray> undeleted;
        {
            std::lock_guard lock(mutex_);
            if (!deleted) undeleted_.push_back(record);
            if (left_ == 0 || --left_ > 0) return;
            if (!undeleted_.empty()) undeleted = std::make_shared<FileArray>(undeleted_);
        }
        if (end_) end_(undeleted);
    }

private:
    std::mutex mutex_;
    size_t left_;
    FileArray undeleted_;
    End end_;
};
