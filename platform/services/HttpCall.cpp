/*
 * Runs a job on a detached worker and carries its progress and its one answer back to the main run
 * loop. startFinishing makes the call, notes it for cancelAll, and starts a body that runs the
 * job, turns the response into the finished answer and posts deliverReply. Progress takes a second
 * path: reportProgress stores the newest values under the call's mutex and deliverProgress picks
 * them up on the main loop. The posted closures hold the call by shared_ptr, so it can outlive the
 * caller's own pointer.
 */
#include "platform/services/HttpCall.h"

#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {
// Process-wide: a call runs on a detached thread of its own, which may
// outlive the owner that started it, and the way out cancels every call.
struct LiveCalls {
    std::atomic<size_t> count{0};
    // The calls started so far whose object still exists, for cancelAll.
    std::mutex mutex;
    std::vector<std::weak_ptr<HttpCall>> calls;
};
LiveCalls gLive;

void remember(const std::shared_ptr<HttpCall>& call) {
    std::lock_guard lock(gLive.mutex);
    // Drops the entries of calls that are gone, so the list does not grow with each request made.
    std::erase_if(gLive.calls, [](const std::weak_ptr<HttpCall>& c) { return c.expired(); });
    gLive.calls.push_back(call);
}
}  // namespace

HttpCall::HttpCall(Private, HttpProgress onProgress, Deliver onReply)
    : onProgress_(std::move(onProgress)), onReply_(std::move(onReply)) {}

std::shared_ptr<HttpCall> HttpCall::start(std::string name, Job job, HttpProgress onProgress, Reply onReply) {
    return startParsed<HttpResponse>(
        std::move(name), std::move(job), [](HttpResponse&& response) { return std::move(response); },
        std::move(onProgress), std::move(onReply));
}

namespace {
// The finished answer of a response, or of a failure when reading it threw.
std::any finishedAnswer(const HttpCall::Finish& finish, HttpResponse&& response) {
    try {
        return finish(std::move(response));
    } catch (const ThreadExit&) {
        throw;
    } catch (...) {
        HttpResponse failed;
        failed.error = "the answer could not be read";
        return finish(std::move(failed));
    }
}
}  // namespace

std::shared_ptr<HttpCall> HttpCall::startFinishing(std::string name, Job job, Finish finish, HttpProgress onProgress,
                                                   Deliver onReply) {
    auto call = std::make_shared<HttpCall>(Private{}, std::move(onProgress), std::move(onReply));
    remember(call);
    ++gLive.count;
    // finish is copied, not moved, because the path without a thread below still needs it.
    auto body = [call, job = std::move(job), finish] {
        HttpResponse response;
        try {
            response = job(*call);
        } catch (const ThreadExit&) {
            --gLive.count;
            throw;
        } catch (...) {
            response = HttpResponse{};
            response.error = "the request failed";
        }
        // Set before finish runs, so the parser sees the cancellation too, even when the job
        // itself came through.
        if (call->isCanceled()) response.canceled = true;
        std::any parsed;
        try {
            parsed = finishedAnswer(finish, std::move(response));
        } catch (const ThreadExit&) {
            --gLive.count;
            throw;
        }
        // Posted before the count drops, so a worker no longer counted here has its reply already
        // queued.
        RunLoop::main().post([call, parsed = std::move(parsed)]() mutable { call->deliverReply(parsed); });
        --gLive.count;
    };
    if (!WorkerThread::detachNewThread(std::move(name), std::move(body))) {
        // The body never ran, so its count is taken back here; the failure is posted like another
        // reply, not delivered from inside the start.
        --gLive.count;
        HttpResponse failed;
        failed.error = "no thread for the request";
        std::any parsed = finishedAnswer(finish, std::move(failed));
        RunLoop::main().post([call, parsed = std::move(parsed)]() mutable { call->deliverReply(parsed); });
    }
    return call;
}

void HttpCall::deliverReply(std::any& parsed) {
    // Set first, so isFinished is already true inside the reply, and a progress report still
    // queued is dropped.
    finished_.store(true);
    if (onReply_) onReply_(parsed);
    // The reply ends the call: drop the callbacks and what they hold.
    onReply_ = nullptr;
    onProgress_ = nullptr;
}

HttpResponse HttpCall::perform(const HttpRequest& request, uint64_t progressBase, uint64_t progressTotal) {
    if (isCanceled()) {
        HttpResponse canceled;
        canceled.canceled = true;
        return canceled;
    }
    // A stopped worker (the application ends) stops its exchange too.
    HttpProgress progress = [this, progressBase, progressTotal](uint64_t done, uint64_t total) {
        if (WorkerThread::currentIsCancelled()) cancel_.store(true);
        // With base 1000 and total 5000, 200 bytes done are reported as 1200 of 5000.
        reportProgress(progressBase + done, progressTotal ? progressTotal : total);
    };
    return HttpClient::perform(request, progress, &cancel_);
}

void HttpCall::reportProgress(uint64_t done, uint64_t total) {
    {
        std::lock_guard lock(mutex_);
        progressDone_ = done;
        progressTotal_ = total;
        // Reports of 10, 20 and 30 made while the main loop is busy post one delivery, which reads
        // 30.
        if (progressPending_) return;
        progressPending_ = true;
    }
    RunLoop::main().post([self = shared_from_this()] { self->deliverProgress(); });
}

void HttpCall::deliverProgress() {
    uint64_t done = 0;
    uint64_t total = 0;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock that also reads the values, so a later report posts a new
        // delivery; the callback runs after the lock is released.
        progressPending_ = false;
        done = progressDone_;
        total = progressTotal_;
    }
    if (!finished_.load() && onProgress_) onProgress_(done, total);
}

void HttpCall::cancel() { cancel_.store(true); }

bool HttpCall::isCanceled() const { return cancel_.load(); }

size_t HttpCall::liveCount() { return gLive.count.load(); }

void HttpCall::cancelAll() {
    std::lock_guard lock(gLive.mutex);
    for (const auto& weak : gLive.calls)
        if (auto call = weak.lock()) call->cancel();
}

}  // namespace platform
