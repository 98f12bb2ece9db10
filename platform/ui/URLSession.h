#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/HttpCall.h"

namespace platform {

class URLSession;

// What a background session tells its delegate besides each download's own
// progress and reply. Optional operations have empty defaults.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;
    // Every event the session held for the application while it was in the
    // background has been delivered.
    virtual void URLSessionDidFinishEventsForBackgroundURLSession(URLSession&) {}
};

// What an application delegate adopts to keep the completion handler the
// system hands it for a background session's events, so that the session's
// delegate can take it and call it. The accessors may be called from any
// thread.
class BackgroundSessionHandlerKeeper {
public:
    virtual ~BackgroundSessionHandlerKeeper() = default;
    virtual std::function<void()> backgroundSessionCompletionHandler() const = 0;
    virtual void setBackgroundSessionCompletionHandler(std::function<void()> handler) = 0;
};

// A background download session: each download runs as an HttpCall (a
// worker of its own, progress and reply on the main thread) and goes on
// while the application is in the background. As the system does for such a
// session: when a download's reply comes due while the application is in the
// background, the application delegate is first handed a completion handler
// for the session's identifier (applicationHandleEventsForBackgroundURLSession-
// CompletionHandler); once the reply of the last running download has been
// delivered, the session's delegate is told that the events are delivered,
// and the handler, when called, tells the system it may suspend the
// application again (counted here). Main thread, but for the handler.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    static std::shared_ptr<URLSession> backgroundSessionWithIdentifier(std::string identifier,
                                                                      std::weak_ptr<URLSessionDelegate> delegate);

    const std::string& identifier() const { return identifier_; }
    // Starts a download; its progress and reply as HttpCall::start.
    std::shared_ptr<HttpCall> downloadTask(std::string name, HttpCall::Job job, HttpProgress onProgress,
                                           HttpCall::Reply onReply);
    // Downloads whose reply has not been delivered.
    size_t runningDownloads() const { return running_; }
    // How often a completion handler handed over for this session was called.
    size_t backgroundEventsCompletions() const { return completions_.load(); }

    struct Private {
        explicit Private() = default;
    };
    URLSession(Private, std::string identifier, std::weak_ptr<URLSessionDelegate> delegate)
        : identifier_(std::move(identifier)), delegate_(std::move(delegate)) {}

private:
    // Around each reply: the application woken for it first, the delegate
    // told after the last one.
    void deliverReply(const HttpCall::Reply& onReply, const HttpResponse& response);
    void wakeApplication();

    std::string identifier_;
    std::weak_ptr<URLSessionDelegate> delegate_;
    size_t running_ = 0;
    // A handler was handed over and the delegate not yet told.
    bool woken_ = false;
    std::atomic<size_t> completions_{0};
};

}  // namespace platform
