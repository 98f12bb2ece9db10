#pragma once
#include "platform/services/CancellableCall.h"
#include "transfer/CTaskObject.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A website download: one file fetched from one URL into the task's cache
// file, then moved to its folder. A user name and password inside the URL
// are a secret: the task file holds the URL without them, and they are kept
// in the keychain value store under the task's GUID.
class CServiceModule;
class CWebsiteTaskObject : public CTaskObject {
public:
    CWebsiteTaskObject() = default;
    ~CWebsiteTaskObject() override = default;

    // Keyed archive: the base keys, then "kStringDownloadURL" (only when
    // set, never with a user name or password in it) and "kBoolIsFtpURL".
    // A file written with the credentials inside the URL still reads.
    static constexpr const char* kArchiveClassName = "CWebsiteTaskObject";
    static constexpr const char* kDownloadURLKey = "kStringDownloadURL";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The website service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    // The URL to fetch, credentials included.
    std::optional<std::string> downloadURL() const;
    void setDownloadURL(std::optional<std::string> v);
    // YES: fetched by the FTP reader; NO: by the URL session.
    bool isFTPURL() const { return isFTPURL_.load(); }
    void setIsFTPURL(bool v) {
        isFTPURL_.store(v);
        noteChange();
    }
    // The running transfer (the session's download or the FTP reader); not
    // archived.
    std::shared_ptr<platform::CancellableCall> runbody() const;
    void setRunbody(std::shared_ptr<platform::CancellableCall> v);

    uint64_t serviceModeBit() const override { return kModeWebsite; }

    bool startTask() override { return startWithConnector(serviceModeBit(), true); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), true); }
    bool isSupportResumeTask() const override { return false; }

    // The URL split at its user information ("user:password" before the
    // "@" of the authority): the URL without it, and the text itself when
    // there is one.
    struct SplitURL {
        std::string url;
        std::optional<std::string> credentials;
    };
    static SplitURL splitCredentials(const std::string& url);
    // The URL with the user information put back in front of the host.
    static std::string urlWithCredentials(const std::string& url, const std::string& credentials);

protected:
    void savedFileRemoved() override;
    bool readFromOlderForm() const override { return credentialsReadFromFile_.load(); }

private:
    // Keeps the credentials in the keychain under the task's GUID (absent:
    // removes them), writing only when they differ from what is known to be
    // stored.
    void keepCredentials(const std::optional<std::string>& credentials) const;

    mutable std::mutex urlMutex_;
    std::optional<std::string> downloadURL_;
    std::shared_ptr<platform::CancellableCall> runbody_;
    std::atomic<bool> isFTPURL_{false};
    std::atomic<bool> credentialsReadFromFile_{false};

    // What the keychain holds for this task, as far as known.
    enum class KeptState { unknown, none, stored };
    mutable std::mutex keptMutex_;
    mutable KeptState keptState_ = KeptState::unknown;
    mutable std::string keptGUID_;
    mutable std::string keptCredentials_;
};
