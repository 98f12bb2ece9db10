/*
 * Downloads an HTTP or HTTPS address into a file, from the beginning or from a given byte offset,
 * and tells a delegate about progress, completion and failure. Both entry points end in start(),
 * which opens the target for appending and sends the request. acceptHead() then decides whether
 * the reply fits the file, writeBody() appends the data and replied() judges the outcome. A helper
 * runs one download at a time until cancel(), which also clears the target path, so the path must
 * be set again before another start.
 */
#include "connectors/Website/CDownloadHelper.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/HttpCall.h"
#include "platform/services/LockedField.h"
#include "platform/services/OwnedHandle.h"
#include "transfer/CWebsiteTaskObject.h"

#include <charconv>
#include <cstdio>
#include <unistd.h>

namespace {

// The URL as it may appear in a message: without user name and password.
std::string shownURL(const std::string& url) { return CWebsiteTaskObject::splitCredentials(url).url; }

// Accepts a whole non-negative decimal number with spaces around it: " 42 " gives 42, while "12a",
// "-5", an empty text and a value too large for int64_t give none.
std::optional<int64_t> number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<CDownloadHelper::ContentRange> CDownloadHelper::parseContentRange(const std::string& value) {
    std::string_view text(value);
    if (text.rfind("bytes ", 0) != 0) return std::nullopt;
    text.remove_prefix(6);
    const auto dash = text.find('-');
    const auto slash = text.rfind('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = number(text.substr(0, dash));
    if (!first) return std::nullopt;
    ContentRange range{*first, 0};
    const std::string_view total = text.substr(slash + 1);
    if (total != "*") {
        auto parsed = number(total);
        if (!parsed) return std::nullopt;
        range.total = *parsed;
    }
    return range;
}

// The file the worker writes to; closed from the main thread by cancel.
struct CDownloadHelper::Output {
    // Never held together with responseMutex_, so the two locks cannot block each other in
    // opposite orders.
    std::mutex mutex;
    platform::CFile file;
    bool writeFailed = false;
};

std::shared_ptr<CDownloadHelper> CDownloadHelper::initWithTarget(std::weak_ptr<CDownloadHelperDelegate> delegate) {
    auto helper = std::make_shared<CDownloadHelper>(Private{});
    helper->delegate_ = std::move(delegate);
    return helper;
}

// Returns a copy read under the lock, because acceptHead() stores the response while a request is
// running.
std::optional<platform::HttpResponse> CDownloadHelper::urlResponse() const {
    return platform::LockedField::read(responseMutex_, urlResponse_);
}

void CDownloadHelper::failed(const std::string& message) {
    if (auto delegate = delegate_.lock()) delegate->downloadHelperDataDownloadFailed(shared_from_this(), message);
}

void CDownloadHelper::download(const std::optional<std::string>& urlString) {
    if (!urlString) {
        failed("Invalid URL!");
        return;
    }
    if (isDownloading_) return;
    isResume_ = false;
    urlString_ = urlString;
    start();
}

void CDownloadHelper::resumeWithLength(const std::optional<std::string>& urlString, int64_t length) {
    if (!urlString) {
        failed("Invalid URL!");
        return;
    }
    // Tested before the byte count is stored, so a second call cannot disturb the count of a
    // running download.
    if (isDownloading_) return;
    isResume_ = true;
    // A negative length counts as 0, which sends no Range header and asks for the whole file.
    bytesRead_.store(length < 0 ? 0 : length);
    urlString_ = urlString;
    start();
}

void CDownloadHelper::start() {
    isDownloading_ = false;
    if (!urlString_) return;
    // Copied because cancel() clears urlString_, while the request and later messages still need
    // the address.
    const std::string url = *urlString_;
    const std::string scheme = platform::HttpClient::schemeOf(url);
    if ((scheme != "http" && scheme != "https") || platform::HttpClient::originOf(url).empty()) {
        failed("Could not create URL from string " + shownURL(url));
        return;
    }
    {
        std::lock_guard lock(responseMutex_);
        urlResponse_.reset();
        refusal_.reset();
    }
    auto output = std::make_shared<Output>();
    if (targetPath_) output->file = platform::ContainerRoot::openStream(*targetPath_, "ab");
    if (!output->file) {
        // The path is saved for the message before cancel() clears it. A missing target path also
        // ends here, with an empty path in the text.
        const std::string path = targetPath_.value_or("");
        cancel();
        failed("Could not create output stream at path " + path);
        return;
    }
    outputStream_ = output;
    isDownloading_ = true;
    // Zero means not yet known; acceptHead() fills it from the reply.
    expectedLength_.store(0);

    const int64_t offset = bytesRead_.load();
    platform::HttpRequest request;
    request.url = url;
    request.allowHttp = true;
    if (offset >= 1) {
        request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-");
        request.headers.push_back("Cache-Control: no-cache");
    }
    // The head, body and completion callbacks hold the helper strongly, so it outlives its
    // request. The progress callback holds it weakly and does nothing once the helper is gone or
    // has stopped downloading.
    auto self = shared_from_this();
    request.onHead = [self, offset, output, url](const platform::HttpResponse& head, int64_t length) {
        return self->acceptHead(head, length, offset, *output, url);
    };
    request.onBody = [self, output](const char* data, size_t size) { return self->writeBody(data, size, *output); };
    auto job = [request](platform::HttpCall& call) { return call.perform(request); };
    std::weak_ptr<CDownloadHelper> weak = self;
    auto progress = [weak](uint64_t, uint64_t) {
        auto helper = weak.lock();
        if (!helper || !helper->isDownloading_) return;
        if (auto delegate = helper->delegate_.lock()) delegate->downloadHelperUpdate(helper);
    };
    // The completion has to name its own call, which exists only after start returns, so the
    // holder is filled afterwards. It is weak so that the completion does not keep the call alive.
    auto callHolder = std::make_shared<std::weak_ptr<platform::HttpCall>>();
    urlConnection_ = platform::HttpCall::start(
        "range download", job, progress,
        [self, callHolder](const platform::HttpResponse& response) { self->replied(callHolder->lock(), response); });
    *callHolder = urlConnection_;
}

// Returns false to turn the reply down. Where a reason is stored in refusal_, replied() later
// gives it to the delegate.
bool CDownloadHelper::acceptHead(const platform::HttpResponse& head, int64_t length, int64_t offset, Output& output,
                                 const std::string& url) {
    auto refuse = [this](std::string message) {
        std::lock_guard lock(responseMutex_);
        refusal_ = std::move(message);
        return false;
    };
    if (head.status == 206) {
        // Appended only when it continues exactly where the file ends.
        auto range = parseContentRange(head.header("content-range").value_or(""));
        // With 100 bytes on disk only a range starting at 100 is accepted; one starting at 0 or
        // 200 would repeat or skip data. A partial reply to a request without an offset is refused
        // too.
        if (offset < 1 || !range || range->first != offset) return refuse("Failed Connection");
        if (expectedLength_.load() == 0) expectedLength_.store(range->total);
    } else {
        // The whole file: without its length it is refused, else it
        // replaces whatever the file held.
        if (length < 0) return refuse("Invalid URL [" + shownURL(url) + "]");
        std::lock_guard lock(output.mutex);
        // The file is missing here once cancel() has closed it, so no refusal text is needed:
        // replied() ignores that call.
        if (!output.file) return false;
        // The stream was opened in append mode, so after the truncation the next write lands at
        // position 0. The byte count restarts at 0 to match.
        if (::ftruncate(fileno(output.file.get()), 0) != 0) {
            output.writeFailed = true;
            return false;
        }
        bytesRead_.store(0);
        if (expectedLength_.load() == 0) expectedLength_.store(length);
    }
    std::lock_guard lock(responseMutex_);
    urlResponse_ = head;
    return true;
}

bool CDownloadHelper::writeBody(const char* data, size_t size, Output& output) {
    bytesRead_.fetch_add(static_cast<int64_t>(size));
    std::lock_guard lock(output.mutex);
    if (!output.file) return false;
    // Flushed after each piece, so a failure such as a full disk shows up at once and the bytes
    // counted so far are not left in the stream's buffer.
    if (std::fwrite(data, 1, size, output.file.get()) != size || std::fflush(output.file.get()) != 0) {
        output.writeFailed = true;
        return false;
    }
    return true;
}

void CDownloadHelper::replied(const std::shared_ptr<platform::HttpCall>& call, const platform::HttpResponse& response) {
    // A cancelled or replaced request reports nothing.
    if (!call || call != urlConnection_ || response.canceled) return;
    std::optional<std::string> refusal;
    {
        std::lock_guard lock(responseMutex_);
        refusal = refusal_;
    }
    bool writeFailed = false;
    if (outputStream_) {
        std::lock_guard lock(outputStream_->mutex);
        writeFailed = outputStream_->writeFailed;
    }
    // Saved before cancel() clears it, for the write-failure message.
    const std::string path = targetPath_.value_or("");
    if (refusal || writeFailed || !response.ok()) {
        cancel();
        // The most specific reason wins: a refusal text first, then a write failure, then the
        // general connection message. cancel() has already run, so the delegate may start a new
        // download from its callback.
        if (refusal)
            failed(*refusal);
        else if (writeFailed)
            failed("Could not write to output stream at path " + path);
        else
            failed("Failed Connection");
        return;
    }
    // The file stays open and the downloader downloading until cancel.
    if (auto delegate = delegate_.lock()) delegate->downloadHelperDataDownloadFinished(shared_from_this());
}

// Ends the download without telling the delegate. Clearing urlConnection_ makes a late completion
// fail the comparison in replied(). The byte count and expected length are kept.
void CDownloadHelper::cancel() {
    if (urlConnection_) {
        urlConnection_->cancel();
        urlConnection_.reset();
    }
    urlString_.reset();
    targetPath_.reset();
    {
        std::lock_guard lock(responseMutex_);
        urlResponse_.reset();
    }
    if (outputStream_) {
        std::lock_guard lock(outputStream_->mutex);
        // Closed under the lock, so a write in progress finishes first and the next one finds no
        // file and stops.
        outputStream_->file.reset();
    }
    // Released only after the lock's scope has ended, because the mutex lives inside the object
    // being dropped.
    outputStream_.reset();
    isDownloading_ = false;
}
