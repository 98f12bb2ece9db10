#pragma once
#include "platform/services/CancellableCall.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class HttpCall;
struct HttpResponse;
}
class WebSimpleFTPDonwloader;

// What a reader tells its owner, on the main thread.
class WebSimpleFTPDonwloaderDelegate {
public:
    virtual ~WebSimpleFTPDonwloaderDelegate() = default;
    virtual void WebSimpleFTPDonwloaderStart(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) { (void)reader; }
    virtual void WebSimpleFTPDonwloaderUpdate(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) { (void)reader; }
    virtual void WebSimpleFTPDonwloaderEnd(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) { (void)reader; }
    virtual void WebSimpleFTPDonwloaderDataDownloadFailed(const std::shared_ptr<WebSimpleFTPDonwloader>& reader,
                                                          const std::string& message) {
        (void)reader;
        (void)message;
    }
};

// Reads one ftp:// URL into one file, appending to it: the server's size of
// the file is asked first, the data read in blocks on a worker thread of the
// platform's URL loading, and every report given on the main thread. The
// download ends when the data has reached the announced size; data that stops
// short of it is a failure. The messages of failures never hold the URL's
// user name or password.
class WebSimpleFTPDonwloader : public platform::CancellableCall,
                               public std::enable_shared_from_this<WebSimpleFTPDonwloader> {
public:
    static std::shared_ptr<WebSimpleFTPDonwloader> initWithTarget(std::weak_ptr<WebSimpleFTPDonwloaderDelegate> delegate);

    // Starts reading the URL (absent: the failure "Invalid URL!"); ignored
    // while receiving.
    void download(const std::optional<std::string>& urlString);
    // Stops receiving and closes the file; nothing more is reported.
    void cancel() override;
    bool isReceiving() const { return networkStream_ != nullptr; }

    const std::optional<std::string>& urlString() const { return urlString_; }
    const std::optional<std::string>& targetPath() const { return targetPath_; }
    void setTargetPath(std::optional<std::string> v) { targetPath_ = std::move(v); }
    // The size the server announced (0 when none) and the bytes received.
    int64_t totalBytes() const { return totalBytes_.load(); }
    int64_t receivedBytes() const { return receivedBytes_.load(); }

    struct Private {
        explicit Private() = default;
    };
    explicit WebSimpleFTPDonwloader(Private) {}

private:
    struct OutputFile;
    void startReceive();
    void stopReceive();
    void failed(const std::string& message);
    void received(const std::shared_ptr<platform::HttpCall>& call, const platform::HttpResponse& response);

    std::weak_ptr<WebSimpleFTPDonwloaderDelegate> delegate_;
    std::optional<std::string> urlString_;
    std::optional<std::string> targetPath_;
    std::shared_ptr<platform::HttpCall> networkStream_;
    std::shared_ptr<OutputFile> fileStream_;
    std::atomic<int64_t> totalBytes_{0};
    std::atomic<int64_t> receivedBytes_{0};
};
