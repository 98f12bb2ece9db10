#pragma once
#include "platform/services/CancellableCall.h"
#include "platform/services/HttpClient.h"

#include <any>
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
// A client may have the answer read on the worker too (startParsed), so the
// main thread is handed what the answer came to, not its text.
class HttpCall : public CancellableCall, public std::enable_shared_from_this<HttpCall> {
public:
    using Job = std::function<HttpResponse(HttpCall& call)>;
    using Reply = std::function<void(const HttpResponse& response)>;

    // Starts the job on a new worker thread. Progress (may be empty) and the
    // reply run on the main thread; progress reports are merged while one is
    // pending, so a slow main loop sees the newest values.
    static std::shared_ptr<HttpCall> start(std::string name, Job job, HttpProgress onProgress, Reply onReply);

    // As start, with the job's answer (canceled set when the call was)
    // turned into a Parsed by `parse` on the worker; the reply takes that.
    template <class Parsed>
    static std::shared_ptr<HttpCall> startParsed(std::string name, Job job,
                                                 std::function<Parsed(HttpResponse&& response)> parse,
                                                 HttpProgress onProgress,
                                                 std::function<void(const Parsed& parsed)> onReply) {
        Finish finish = [parse = std::move(parse)](HttpResponse&& response) {
            return std::any(parse(std::move(response)));
        };
        Deliver deliver;
        if (onReply) {
            deliver = [onReply = std::move(onReply)](std::any& parsed) { onReply(*std::any_cast<Parsed>(&parsed)); };
        }
        return startFinishing(std::move(name), std::move(job), std::move(finish), std::move(onProgress),
                              std::move(deliver));
    }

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
    // Worker side: what the answer becomes; main side: its delivery.
    using Finish = std::function<std::any(HttpResponse&& response)>;
    using Deliver = std::function<void(std::any& parsed)>;
    HttpCall(Private, HttpProgress onProgress, Deliver onReply);

private:
    static std::shared_ptr<HttpCall> startFinishing(std::string name, Job job, Finish finish, HttpProgress onProgress,
                                                    Deliver onReply);
    // Main side: hands the finished answer to the reply, once, and lets go
    // of the callbacks and what they hold.
    void deliverReply(std::any& parsed);
    void deliverProgress();

    HttpProgress onProgress_;
    Deliver onReply_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    bool progressPending_ = false;
    uint64_t progressDone_ = 0;
    uint64_t progressTotal_ = 0;
};

}  // namespace platform
