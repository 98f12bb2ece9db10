#include "platform/ui/LibraryAuthorization.h"

#include "platform/services/InstanceOwner.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"

namespace platform {

// The device's record of the user's answers, per container, and the two
// libraries' authorizations, held by the current owner.
struct LibraryAuthorization::Libraries {
    UserDefaults store{kStoreFileName};
    LibraryAuthorization photos{kDenied, "Photos"};
    // The media library reports a refusal as 1.
    LibraryAuthorization music{1, "Music"};
};

UserDefaults& LibraryAuthorization::answerStore() { return InstanceOwner::shared<Libraries>()->store; }

LibraryAuthorization& LibraryAuthorization::photoLibrary() { return InstanceOwner::shared<Libraries>()->photos; }

LibraryAuthorization& LibraryAuthorization::mediaLibrary() { return InstanceOwner::shared<Libraries>()->music; }

// The kept answers stay for the next start.
LibraryAuthorization::~LibraryAuthorization() { joinAnswering(); }

int64_t LibraryAuthorization::statusLocked() const {
    if (status_) return *status_;
    // Only an answer the user can give counts; anything else in the file
    // leaves the question to be asked.
    const int64_t status = answerStore().integerForKey(storeKey_);
    return status == kAuthorized || status == refusedStatus_ ? status : kNotDetermined;
}

int64_t LibraryAuthorization::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return statusLocked();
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
    std::unique_lock lock(mutex_);
    // The user's answer becomes the status, as the platform remembers it.
    if (answer_ >= 0) status_ = answer_;
    const int64_t status = statusLocked();
    auto question = PlatformHooks::installed()->libraryQuestion;
    if (status == kNotDetermined && question) {
        ++pending_;
        lock.unlock();
        RunLoop::main().post([this, question = std::move(question), handler = std::move(handler)]() mutable {
            question(storeKey_, [this, handler = std::move(handler)](bool allowed) mutable {
                const int64_t answered = allowed ? kAuthorized : refusedStatus_;
                {
                    std::lock_guard answerLock(mutex_);
                    status_ = answered;
                }
                answerStore().setInteger(storeKey_, answered);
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

void LibraryAuthorization::joinAnswering() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(answering_);
    }
    for (auto& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace platform
