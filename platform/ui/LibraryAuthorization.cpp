#include "platform/ui/LibraryAuthorization.h"

namespace platform {

LibraryAuthorization& LibraryAuthorization::photoLibrary() {
    static LibraryAuthorization library;
    return library;
}

LibraryAuthorization& LibraryAuthorization::mediaLibrary() {
    static LibraryAuthorization library;
    return library;
}

LibraryAuthorization::~LibraryAuthorization() { reset(); }

int64_t LibraryAuthorization::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void LibraryAuthorization::setAuthorizationStatus(int64_t status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void LibraryAuthorization::setAnswerToRequest(int64_t status) {
    std::lock_guard lock(mutex_);
    answer_ = status;
}

void LibraryAuthorization::requestAuthorization(std::function<void(int64_t status)> handler) {
    std::lock_guard lock(mutex_);
    // The user's answer becomes the status, as the platform remembers it.
    if (answer_ >= 0) status_ = answer_;
    const int64_t status = status_;
    ++pending_;
    answering_.emplace_back([this, handler = std::move(handler), status] {
        if (handler) handler(status);
        --pending_;
    });
}

void LibraryAuthorization::reset() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(answering_);
        status_ = kNotDetermined;
        answer_ = -1;
    }
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace platform
