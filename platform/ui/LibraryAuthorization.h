#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

class UserDefaults;

// The access right to one of the device's libraries (photos, music), as the
// user granted it. Statuses: 0 not determined, 1 restricted, 2 denied,
// 3 authorised, 4 limited (photos only). The photo library and the media
// library have their own instance; tests (and the console) set the status.
//
// A request answers on a thread of its own, as the platform does: the
// handler must hand its work to the main thread itself. While the status is
// not determined and no answer is set, a request asks the user through the
// question the application installs (PlatformHooks::libraryQuestion, a
// system alert, asked with storeKey() as the library's name), and the answer
// becomes the status; without a question the status is answered as it is.
// The user's answer is kept, as the device keeps it, in a store of the
// container's Library/Preferences of its own (not the application's
// settings): a later start reads it there and asks no more.
class LibraryAuthorization {
public:
    static constexpr int64_t kNotDetermined = 0;
    static constexpr int64_t kRestricted = 1;
    static constexpr int64_t kDenied = 2;
    static constexpr int64_t kAuthorized = 3;
    static constexpr int64_t kLimited = 4;

    static LibraryAuthorization& photoLibrary();
    static LibraryAuthorization& mediaLibrary();

    int64_t authorizationStatus() const;
    void setAuthorizationStatus(int64_t status);
    // The status the user gives when asked (by default the current one).
    void setAnswerToRequest(int64_t status);
    // Calls the handler with the answer on another thread.
    void requestAuthorization(std::function<void(int64_t status)> handler);

    // The status a refusal gives: denied for photos, 1 for the media library.
    int64_t refusedStatus() const { return refusedStatus_; }
    // Requests whose handler has not returned yet.
    int64_t pendingAnswers() const { return pending_.load(); }

    // The store of the answers (a file of the current container's
    // Library/Preferences) and the key of this library in it.
    static constexpr const char* kStoreFileName = "platform.library-access.plist";
    static UserDefaults& answerStore();
    const char* storeKey() const { return storeKey_; }

    // Waits for the answering threads.
    ~LibraryAuthorization();

    // The two libraries and their store of answers, held by the current owner.
    struct Libraries;

private:
    LibraryAuthorization(int64_t refusedStatus, const char* storeKey)
        : refusedStatus_(refusedStatus), storeKey_(storeKey) {}
    void answerOnThread(int64_t status, std::function<void(int64_t status)> handler);
    void joinAnswering();
    // The status set, else the kept answer, else not determined; caller
    // holds mutex_.
    int64_t statusLocked() const;

    const int64_t refusedStatus_;
    const char* const storeKey_;
    mutable std::mutex mutex_;
    std::optional<int64_t> status_;
    int64_t answer_ = -1;
    std::vector<std::thread> answering_;
    std::atomic<int64_t> pending_{0};
};

}  // namespace platform
