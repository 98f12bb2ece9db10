#pragma once
#include "platform/services/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {
class HttpCall;
}
class CDownloadHelper;

// What a downloader tells its owner, on the main thread.
class CDownloadHelperDelegate {
public:
    virtual ~CDownloadHelperDelegate() = default;
    virtual void downloadHelperDataDownloadFailed(const std::shared_ptr<CDownloadHelper>& helper,
                                                  const std::string& message) {
        (void)helper;
        (void)message;
    }
    virtual void downloadHelperUpdate(const std::shared_ptr<CDownloadHelper>& helper) { (void)helper; }
    virtual void downloadHelperDataDownloadFinished(const std::shared_ptr<CDownloadHelper>& helper) { (void)helper; }
};

// Downloads one http or https URL into one file, or continues a partial file
// by asking for the bytes after it (a Range request). The answer must be a
// success: a 206 whose range starts where the file ends is appended; any
// other 2xx answer is the whole file and replaces what the file held (a
// server that ignores the range starts the file over). One downloader serves
// one download or one resume; reports come on the main thread.
class CDownloadHelper : public std::enable_shared_from_this<CDownloadHelper> {
public:
    static std::shared_ptr<CDownloadHelper> initWithTarget(std::weak_ptr<CDownloadHelperDelegate> delegate);

    // "bytes FIRST-LAST/TOTAL" of a Content-Range field: the first byte and
    // the total (0 when "*"); absent when the field does not read so.
    struct ContentRange {
        int64_t first = 0;
        int64_t total = 0;
    };
    static std::optional<ContentRange> parseContentRange(const std::string& value);

    // A plain download (absent URL: the failure "Invalid URL!"); ignored while downloading.
    void download(const std::optional<std::string>& urlString);
    // Continues a file that already holds `length` bytes.
    void resumeWithLength(const std::optional<std::string>& urlString, int64_t length);
    // Stops the request, closes the file and forgets URL, path and answer.
    void cancel();
    void cleanup() { cancel(); }

    std::optional<std::string> urlString() const { return urlString_; }
    // The file the data goes to; set before starting.
    std::optional<std::string> targetPath() const { return targetPath_; }
    void setTargetPath(std::optional<std::string> v) { targetPath_ = std::move(v); }
    // The head of the last accepted answer.
    std::optional<platform::HttpResponse> urlResponse() const;
    bool isDownloading() const { return isDownloading_; }
    // Bytes of the file present so far, the resume offset included.
    int64_t bytesRead() const { return bytesRead_.load(); }
    // Length of the whole file: Content-Length of a plain answer, the total
    // of Content-Range of a resumed one; 0 while unknown.
    int64_t expectedLength() const { return expectedLength_.load(); }
    bool isResume() const { return isResume_; }
    void setIsResume(bool v) { isResume_ = v; }
    std::weak_ptr<CDownloadHelperDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CDownloadHelperDelegate> v) { delegate_ = std::move(v); }

    struct Private {
        explicit Private() = default;
    };
    explicit CDownloadHelper(Private) {}

private:
    struct Output;
    void start();
    // Worker side: whether the answer's head is taken, and how.
    bool acceptHead(const platform::HttpResponse& head, int64_t length, int64_t offset, Output& output,
                    const std::string& url);
    bool writeBody(const char* data, size_t size, Output& output);
    void replied(const std::shared_ptr<platform::HttpCall>& call, const platform::HttpResponse& response);
    void failed(const std::string& message);

    std::weak_ptr<CDownloadHelperDelegate> delegate_;
    std::optional<std::string> urlString_;
    std::optional<std::string> targetPath_;
    std::shared_ptr<platform::HttpCall> urlConnection_;
    std::shared_ptr<Output> outputStream_;
    bool isDownloading_ = false;
    bool isResume_ = false;
    std::atomic<int64_t> bytesRead_{0};
    std::atomic<int64_t> expectedLength_{0};

    mutable std::mutex responseMutex_;
    std::optional<platform::HttpResponse> urlResponse_;
    // Why the worker refused the answer, told once the request has ended.
    std::optional<std::string> refusal_;
};
