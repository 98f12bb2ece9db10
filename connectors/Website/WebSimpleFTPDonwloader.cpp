#include "connectors/Website/WebSimpleFTPDonwloader.h"
#include "platform/services/ContainerRoot.h"

#include "platform/services/HttpCall.h"
#include "platform/services/HttpClient.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/RunLoop.h"
#include "transfer/CWebsiteTaskObject.h"

#include <cstdio>

namespace {

constexpr size_t kReadBlock = 32768;

// The URL as it may appear in a message: without user name and password.
std::string webSimpleFTPDonwloaderShownURL(const std::string& url) { return CWebsiteTaskObject::splitCredentials(url).url; }

}  // namespace

// The file the worker appends to; closed from the main thread by stopReceive.
struct WebSimpleFTPDonwloader::OutputFile {
    std::mutex mutex;
    platform::CFile file;
    // Set only when writing itself fails, not when the file was already closed, so received can
    // tell a disk error from a stop.
    bool writeFailed = false;

    bool append(const char* data, size_t size) {
        std::lock_guard lock(mutex);
        if (!file) return false;
        while (size > 0) {
            // Large data is split: 70000 bytes go out as 32768, 32768 and 4464.
            const size_t block = std::min(size, kReadBlock);
            // Flushing after each block brings an error such as a full disk to light here, where
            // it can still be recorded, rather than at the close, whose result is not looked at.
            if (std::fwrite(data, 1, block, file.get()) != block || std::fflush(file.get()) != 0) {
                writeFailed = true;
                return false;
            }
            data += block;
            size -= block;
        }
        return true;
    }
    void close() {
        // Waits for an append in progress; a later append finds no file and returns false.
        std::lock_guard lock(mutex);
        file.reset();
    }
};

std::shared_ptr<WebSimpleFTPDonwloader> WebSimpleFTPDonwloader::initWithTarget(
    std::weak_ptr<WebSimpleFTPDonwloaderDelegate> delegate) {
    auto reader = std::make_shared<WebSimpleFTPDonwloader>(Private{});
    reader->delegate_ = std::move(delegate);
    return reader;
}

void WebSimpleFTPDonwloader::download(const std::optional<std::string>& urlString) {
    if (!urlString) {
        failed("Invalid URL!");
        return;
    }
    if (isReceiving()) return;
    urlString_ = urlString;
    startReceive();
}

void WebSimpleFTPDonwloader::cancel() { stopReceive(); }

void WebSimpleFTPDonwloader::failed(const std::string& message) {
    if (auto delegate = delegate_.lock()) delegate->WebSimpleFTPDonwloaderDataDownloadFailed(shared_from_this(), message);
}

void WebSimpleFTPDonwloader::startReceive() {
    if (!urlString_) return;
    if (isReceiving()) stopReceive();
    // Reset before the checks below, so a refused start does not show the counts of an earlier
    // read.
    totalBytes_.store(0);
    receivedBytes_.store(0);
    const std::string url = *urlString_;
    // Only an ftp:// address is read here: a stored URL never opens a local file.
    if (platform::HttpClient::schemeOf(url) != "ftp" || platform::HttpClient::originOf(url).empty()) {
        failed("Could Not Create URL From Download URL: " + webSimpleFTPDonwloaderShownURL(url));
        return;
    }
    if (!targetPath_ || targetPath_->empty()) {
        failed("There Is No Target Path For Download URL: " + webSimpleFTPDonwloaderShownURL(url));
        return;
    }
    auto output = std::make_shared<OutputFile>();
    // Append mode creates a missing file and keeps the content of an existing one. Those older
    // bytes are not included in receivedBytes_, which starts at 0.
    output->file = platform::ContainerRoot::openStream(*targetPath_, "ab");
    if (!output->file) {
        failed("Could Not Create Output Stream At Path: " + *targetPath_);
        return;
    }
    fileStream_ = output;

    std::weak_ptr<WebSimpleFTPDonwloader> weak = shared_from_this();
    auto job = [weak, url, output](platform::HttpCall& call) {
        platform::HttpRequest request;
        request.url = url;
        request.allowFtp = true;
        std::shared_ptr<platform::HttpCall> self = call.shared_from_this();
        request.onHead = [weak, self](const platform::HttpResponse&, int64_t length) {
            auto reader = weak.lock();
            if (!reader) return false;
            // A negative length means no size is known and is stored as 0.
            reader->totalBytes_.store(length < 0 ? 0 : length);
            platform::RunLoop::main().post([weak, self] {
                auto reader = weak.lock();
                // The read may have been stopped or replaced between the post and this moment;
                // only the current call may report a start.
                if (!reader || reader->networkStream_ != self) return;
                if (auto delegate = reader->delegate_.lock()) delegate->WebSimpleFTPDonwloaderStart(reader);
            });
            return true;
        };
        request.onBody = [weak, &call, output](const char* data, size_t size) {
            auto reader = weak.lock();
            if (!reader || !output->append(data, size)) return false;
            // fetch_add returns the count before the addition, so size is added once more: 1000
            // held plus a block of 500 gives 1500.
            const int64_t received = reader->receivedBytes_.fetch_add(static_cast<int64_t>(size)) + size;
            call.reportProgress(static_cast<uint64_t>(received), static_cast<uint64_t>(reader->totalBytes_.load()));
            return true;
        };
        return call.perform(request);
    };
    // The two figures are ignored because the delegate reads the counts from the reader itself.
    auto progress = [weak](uint64_t, uint64_t) {
        auto reader = weak.lock();
        if (!reader || !reader->isReceiving()) return;
        if (auto delegate = reader->delegate_.lock()) delegate->WebSimpleFTPDonwloaderUpdate(reader);
    };
    // The reply holds the reader: it is not released while its read can still call it.
    auto self = shared_from_this();
    // The reply needs the call that start has yet to return, so it gets a holder that is filled
    // afterwards. The holder is weak so that the call does not own itself through its own reply.
    auto callHolder = std::make_shared<std::weak_ptr<platform::HttpCall>>();
    networkStream_ = platform::HttpCall::start("website ftp read", job, progress,
                                               [self, callHolder](const platform::HttpResponse& response) {
                                                   self->received(callHolder->lock(), response);
                                               });
    *callHolder = networkStream_;
}

void WebSimpleFTPDonwloader::received(const std::shared_ptr<platform::HttpCall>& call,
                                      const platform::HttpResponse& response) {
    // A read that was stopped or replaced reports nothing.
    if (!call || call != networkStream_ || response.canceled) return;
    // Must be read before stopReceive, which lets go of fileStream_.
    const bool writeFailed = fileStream_ && [&] {
        std::lock_guard lock(fileStream_->mutex);
        return fileStream_->writeFailed;
    }();
    // Closes the file and ends the receiving state before any report, so a delegate can use the
    // file or start a new download from its callback. The byte counts survive this and are
    // compared below.
    stopReceive();
    if (writeFailed) {
        failed("Simple FTP Download , File Write Error.");
    } else if (!response.ok()) {
        // No data connection at all, or one that broke off.
        failed(receivedBytes() == 0 && totalBytes() == 0 ? "Simple FTP Download , Stream Open Error."
                                                          : "Simple FTP Download , Network Read Error!");
    } else if (receivedBytes() >= totalBytes()) {
        // Without an announced size the total is 0, so the count suffices; 900 bytes of an
        // announced 1000 end in the failure below.
        if (auto delegate = delegate_.lock()) delegate->WebSimpleFTPDonwloaderEnd(shared_from_this());
    } else {
        failed("Simple FTP Download , Network Read Error!");
    }
}

void WebSimpleFTPDonwloader::stopReceive() {
    if (networkStream_) {
        networkStream_->cancel();
        // Letting go of the pointer is what silences the old call: its late reply no longer
        // matches networkStream_.
        networkStream_.reset();
    }
    if (fileStream_) {
        fileStream_->close();
        fileStream_.reset();
    }
}
