#pragma once
#include "connectors/Http/CCloudWrapper.h"
#include "connectors/Website/WebSimpleFTPDonwloader.h"
#include "platform/ui/URLSession.h"
#include "transfer/CTaskObject.h"
#include "transfer/TaskErrorCode.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CServiceModule;
class CWebsiteTaskObject;
namespace platform {
struct HttpResponse;
}

// The connector of website downloads: a task marked as an FTP task is read by
// WebSimpleFTPDonwloader, every other one fetched by the background download
// session (the platform's URL loading, on a worker thread per download). Only http,
// https and ftp addresses are fetched, and redirects lead only to http or
// https; a download must be answered with success (2xx) and a body of at
// least one byte. Reports reach the task centre on the main thread, exactly
// one end report per run; a cancellation is reported 0.2 s after it is asked.
// Main thread only.
class CWebsiteDownloadWrapper : public CCloudWrapper,
                                public WebSimpleFTPDonwloaderDelegate,
                                public platform::URLSessionDelegate {
public:
    // The connector, made on first use.
    static std::shared_ptr<CWebsiteDownloadWrapper> sharedWebDownloader();
    // The website service's module: its tasks and this connector.
    static CServiceModule serviceModule();

    // Takes a website task whose URL is not empty (else NO, and nothing is
    // reported) and reports it started at once.
    bool startTask(const std::shared_ptr<CTaskObject>& task) override;
    // Stops the task's transfer; NO when it has none.
    bool cancelTask(const std::shared_ptr<CTaskObject>& task) override;

    // The tasks started and not yet ended.
    const std::vector<std::shared_ptr<CTaskObject>>& taskArr() const { return runningTasks(); }
    // The identifier of the download session: "<bundle identifier>.BackgroundTransfer.BackgroundSession".
    static std::string backgroundSessionIdentifier();
    // The background download session, made on first use and kept for the
    // process.
    std::shared_ptr<platform::URLSession> backgroundSession();
    // The session delivered the events it held while the application was in
    // the background: the handler the application delegate keeps for them
    // is taken, cleared there and called, once.
    void URLSessionDidFinishEventsForBackgroundURLSession(platform::URLSession& session) override;

    void WebSimpleFTPDonwloaderUpdate(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) override;
    void WebSimpleFTPDonwloaderEnd(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) override;
    void WebSimpleFTPDonwloaderDataDownloadFailed(const std::shared_ptr<WebSimpleFTPDonwloader>& reader,
                                                  const std::string& message) override;

    struct Private {
        explicit Private() = default;
    };
    explicit CWebsiteDownloadWrapper(Private) : CCloudWrapper(CTaskObject::kModeWebsite, TaskErrorCode::kDownloadFailed) {}

private:
    void startSessionDownload(const std::shared_ptr<CWebsiteTaskObject>& task, const std::string& url);
    void sessionProgress(const std::shared_ptr<CWebsiteTaskObject>& task, uint64_t written, uint64_t expected);
    void sessionReply(const std::shared_ptr<CWebsiteTaskObject>& task, const std::string& tempFile,
                      const platform::HttpResponse& response);
    std::shared_ptr<CWebsiteTaskObject> taskOfReader(const std::shared_ptr<WebSimpleFTPDonwloader>& reader) const;
    void failWith501(const std::shared_ptr<CTaskObject>& task, double delay);

    // Numbers the session downloads' files.
    std::atomic<uint64_t> sessionDownloads_{0};
    std::shared_ptr<platform::URLSession> bgSession_;
};
