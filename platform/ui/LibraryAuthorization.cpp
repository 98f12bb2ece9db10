#include "platform/ui/LibraryAuthorization.h"

#include "platform/services/RunLoop.h"

namespace platform {

LibraryAuthorization& LibraryAuthorization::photoLibrary() {
    static LibraryAuthorization library(kDenied);
    return library;
}

LibraryAuthorization& LibraryAuthorization::mediaLibrary() {
    // The media library reports a refusal as 1.
    static LibraryAuthorization library(1);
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

void LibraryAuthorization::setQuestion(Question question) {
    std::lock_guard lock(mutex_);
    question_ = std::move(question);
}

void LibraryAuthorization::requestAuthorization(std::function<void(int64_t status)> handler) {
    std::unique_lock lock(mutex_);
    // The user's answer becomes the status, as the platform remembers it.
    if (answer_ >= 0) status_ = answer_;
    const int64_t status = status_;
    if (status == kNotDetermined && question_) {
        ++pending_;
        auto question = question_;
        lock.unlock();
        RunLoop::main().post([this, question = std::move(question), handler = std::move(handler)]() mutable {
            question([this, handler = std::move(handler)](bool allowed) mutable {
                int64_t answered;
                {
                    std::lock_guard answerLock(mutex_);
                    status_ = allowed ? kAuthorized : refusedStatus_;
                    answered = status_;
                }
                answerOnThread(answered, std::move(handler));
                --pending_;
            });
        });
        return;
    }
    lock.unlock();
    answerOnThread(status, std::move(handler));
}

void LibraryAuthorization::answerOnThread(int64_t status, std::function<void(int64_t status)> handler) {
    std::lock_guard lock(mutex_);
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
        question_ = nullptr;
    }
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace platform
