#pragma once
#include "connectors/Http/CCloudTaskList.h"
#include "connectors/Website/WebSimpleFTPDonwloader.h"
#include "transfer/CWrapperObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWebsiteTaskObject;
namespace platform {
struct HttpResponse;
}

// The connector of website downloads: a task marked as an FTP task is read by
// WebSimpleFTPDonwloader, every other one fetched by the download session
// (the platform's URL loading, on a worker thread per download). Only http,
// https and ftp addresses are fetched, and redirects lead only to http or
// https; a download must be answered with success (2xx) and a body of at
// least one byte. Reports reach the task centre on the main thread, exactly
// one end report per run; a cancellation is reported 0.2 s after it is asked.
// Main thread only.
class CWebsiteDownloadWrapper : public CWrapperObject, public WebSimpleFTPDonwloaderDelegate {
public:
    // The connector, made (and installed for website tasks) on first use.
    static std::shared_ptr<CWebsiteDownloadWrapper> sharedWebDownloader();
    static bool isSupportResume() { return false; }

    // Takes a website task whose URL is not empty (else NO, and nothing is
    // reported) and reports it started at once.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    // Stops the task's transfer; NO when it has none.
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;
    bool resumeTask(const std::shared_ptr<CTaskObject>& task) {
        (void)task;
        return false;
    }

    // The tasks started and not yet ended.
    const std::vector<std::shared_ptr<CTaskObject>>& taskArr() const { return taskArr_.tasks(); }
    // The identifier of the download session: "<bundle identifier>.BackgroundTransfer.BackgroundSession".
    static std::string backgroundSessionIdentifier();

    void WebSimpleFTPDonwloaderUpdate(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) override;
    void WebSimpleFTPDonwloaderEnd(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) override;
    void WebSimpleFTPDonwloaderDataDownloadFailed(const std::shared_ptr<WebSimpleFTPDonwloader>& reader,
                                                  const std::string& message) override;

    struct Private {
        explicit Private() = default;
    };
    explicit CWebsiteDownloadWrapper(Private) {}

private:
    void startSessionDownload(const std::shared_ptr<CWebsiteTaskObject>& task, const std::string& url);
    void sessionProgress(const std::shared_ptr<CWebsiteTaskObject>& task, uint64_t written, uint64_t expected);
    void sessionReply(const std::shared_ptr<CWebsiteTaskObject>& task, const std::string& tempFile,
                      const platform::HttpResponse& response);
    std::shared_ptr<CWebsiteTaskObject> taskOfReader(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) const;
    void failWith501(const std::shared_ptr<CTaskObject>& task, double delay);

    void threadMainDidBegin(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidProgress(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidFinish(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidStop(const std::shared_ptr<CTaskObject>& task);
    void threadMainDidCancel(const std::shared_ptr<CTaskObject>& task);
    void later(double seconds, std::function<void()> step);

    CCloudTaskList taskArr_;
};
