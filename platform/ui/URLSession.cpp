/*
 * Counts running downloads and ties their replies to the application's background state.
 * downloadTask starts an HttpCall whose reply passes through deliverReply, which wakes the
 * application delegate if needed, runs the caller's reply and, when no download is left, tells the
 * session's delegate. woken_ keeps this to one handler for each such batch.
 */
#include "platform/ui/URLSession.h"

#include "platform/services/MainThread.h"
#include "platform/ui/UIApplication.h"

namespace platform {

std::shared_ptr<URLSession> URLSession::backgroundSessionWithIdentifier(std::string identifier,
                                                                       std::weak_ptr<URLSessionDelegate> delegate) {
    return std::make_shared<URLSession>(Private{}, std::move(identifier), std::move(delegate));
}

std::shared_ptr<HttpCall> URLSession::downloadTask(std::string name, HttpCall::Job job, HttpProgress onProgress,
                                                   HttpCall::Reply onReply) {
    QUILL_MAIN_THREAD("URLSession");
    ++running_;
    // Held weakly, so a download does not keep the session alive; if the session has gone, the
    // caller still gets its reply.
    std::weak_ptr<URLSession> weak = shared_from_this();
    return HttpCall::start(std::move(name), std::move(job), std::move(onProgress),
                           [weak, onReply = std::move(onReply)](const HttpResponse& response) {
                               if (auto self = weak.lock()) {
                                   self->deliverReply(onReply, response);
                               } else if (onReply) {
                                   onReply(response);
                               }
                           });
}

void URLSession::deliverReply(const HttpCall::Reply& onReply, const HttpResponse& response) {
    // The reply may drop the last outside reference, and members are used after it.
    auto keep = shared_from_this();
    if (UIApplication::sharedApplication().applicationState() == UIApplication::State::Background)
        wakeApplication();
    // Lowered before the reply runs, so a download started inside it counts: 1 falls to 0, rises
    // to 1 again, and the delegate is not told yet.
    if (running_ > 0) --running_;
    if (onReply) onReply(response);
    if (!woken_ || running_ > 0) return;
    woken_ = false;
    if (auto delegate = delegate_.lock()) delegate->URLSessionDidFinishEventsForBackgroundURLSession(*this);
}

void URLSession::wakeApplication() {
    if (woken_) return;
    auto& application = UIApplication::sharedApplication();
    auto delegate = application.delegate();
    if (!delegate) return;
    woken_ = true;
    std::weak_ptr<URLSession> weak = shared_from_this();
    delegate->applicationHandleEventsForBackgroundURLSessionCompletionHandler(application, identifier_, [weak] {
        // The handler may be called from any thread, hence the atomic count.
        if (auto self = weak.lock()) self->completions_.fetch_add(1);
    });
}

}  // namespace platform
