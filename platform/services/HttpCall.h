#pragma once
#include "platform/services/CancellableCall.h"
#include "platform/services/HttpClient.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// One request object of a web service client: a job of one or more HTTP
// exchanges run on a worker thread of its own, whose progress and single
// reply are delivered on the main run loop. It can be cancelled from the main
// thread; the reply of a cancelled call still arrives once, marked canceled.
class HttpCall : public CancellableCall, public std::enable_shared_from_this<HttpCall> {
public:
    using Job = std::function<HttpResponse(HttpCall& call)>;
    using Reply = std::function<void(const HttpResponse& response)>;

    // Starts the job on a new worker thread. Progress (may be empty) and the
    // reply run on the main thread; progress reports are merged while one is
    // pending, so a slow main loop sees the newest values.
    static std::shared_ptr<HttpCall> start(std::string name, Job job, HttpProgress onProgress, Reply onReply);

    // Worker side: runs one exchange under this call's cancellation. The
    // progress of the exchange is reported shifted by `progressBase` out of
    // `progressTotal` (when not 0, for a job of several exchanges).
    HttpResponse perform(const HttpRequest& request, uint64_t progressBase = 0, uint64_t progressTotal = 0);
    // Worker side: reports progress.
    void reportProgress(uint64_t done, uint64_t total);

    void cancel() override;
    bool isCanceled() const;
    // True once the reply has been delivered on the main thread.
    bool isFinished() const { return finished_.load(); }

    // Calls whose worker has not yet ended (for tests and orderly ends).
    static size_t liveCount();
    // Cancels every call whose reply has not been delivered: the application
    // ends, and no request may keep a worker alive past it.
    static void cancelAll();

    struct Private {
        explicit Private() = default;
    };
    HttpCall(Private, HttpProgress onProgress, Reply onReply);

private:
    void deliverProgress();

    HttpProgress onProgress_;
    Reply onReply_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    bool progressPending_ = false;
    uint64_t progressDone_ = 0;
    uint64_t progressTotal_ = 0;
};

}  // namespace platform
