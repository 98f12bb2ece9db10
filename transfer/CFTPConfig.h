#pragma once
#include "core/CHostObject.h"
#include "platform/services/CurlHandles.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFTPTask;
class CFTPWrapper;
class CFTPWrapperDelegate;

// One FTP operation (a browse operation or a transfer) on one libcurl easy
// handle and one connection. Holds what every operation shares: the task
// record, the handle, URL and log-in set-up, the session options, the probe
// (SYST and FEAT) with its go-on rule, the reading of the server's replies
// and the translation of libcurl results into the system's error codes.
//
// Made on the main thread, which resolves the server's address into it; then
// used by its worker thread only.
class CFTPConfig : public CHostResolvHostDelegate, public std::enable_shared_from_this<CFTPConfig> {
public:
    // Size of every text field the reply reading fills (at most one less).
    static constexpr size_t kReplyFieldSize = 4096;

    CFTPConfig();
    ~CFTPConfig() override;
    CFTPConfig(const CFTPConfig&) = delete;
    CFTPConfig& operator=(const CFTPConfig&) = delete;

    // libcurl's process-wide set-up, done once whatever the number of callers.
    static void ensureCurlGlobalInit();

    // The application is quitting: every FTP operation ends at its next
    // progress call (a transfer fails, keeping its cache file for a resume),
    // the sockets of plain FTP connections are shut down so no reply is
    // waited for, and no new connection opens. Any thread may ask; the
    // request stays until cleared.
    static void requestQuit();
    static bool quitRequested();
    // For tests: lets operations run again.
    static void clearQuitRequest();

    std::weak_ptr<CFTPTask> ftpTask() const { return ftpTask_; }
    void setFtpTask(std::weak_ptr<CFTPTask> v) { ftpTask_ = std::move(v); }
    std::weak_ptr<CFTPWrapper> ftpWrapper() const { return ftpWrapper_; }
    void setFtpWrapper(std::weak_ptr<CFTPWrapper> v) { ftpWrapper_ = std::move(v); }
    std::weak_ptr<CFTPWrapperDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CFTPWrapperDelegate> v) { delegate_ = std::move(v); }
    CURL* curlHandle() const { return curlHandle_.get(); }
    const std::optional<std::string>& hostIPAddress() const { return hostIPAddress_; }
    void setHostIPAddress(std::optional<std::string> v) { hostIPAddress_ = std::move(v); }

    bool isSupportUTF8() const { return isSupportUTF8_; }
    bool isSupportSize() const { return isSupportSize_; }
    bool isSupportFeat() const { return isSupportFeat_; }
    bool isSendOpt() const { return isSendOpt_; }
    void setIsSendOpt(bool v) { isSendOpt_ = v; }
    // What the server said when it refused the session ("421 ..."), while
    // the last perform was refused; "" otherwise. Only printable characters
    // are kept, at most kRefusedReplyLength of them.
    const std::string& refusedReply() const { return refusedReply_; }
    static constexpr size_t kRefusedReplyLength = 200;
    const std::string& strWelcome() const { return strWelcome_; }
    const std::string& strSystemType() const { return strSystemType_; }
    bool isFeat() const { return isFeat_; }
    bool isFeatDetail() const { return isFeatDetail_; }
    bool isSyst() const { return isSyst_; }

    // CHostResolvHostDelegate: the address is stored and the task's worker
    // thread started; a failed look-up leaves the address absent.
    void didRecvHostIPAddress(const std::string& address) override;
    void didResolvHostFailed() override;

    // 0 with a new handle, -1 when libcurl gives none.
    int openHandle();
    // Ends the session (QUIT) and closes the handle. For a chain of a request
    // of several chains, returns once the server has closed the control
    // connection too, or after kCloseWaitMs.
    void closeHandle();
    static constexpr int kCloseWaitMs = 2000;
    static constexpr int kCloseWaitSliceMs = 50;
    // "ftp://<address>"; without an address the task's code becomes 13.
    bool setupURL();
    // "ftp://<address><path>"; the path starts with "/" and is escaped by the
    // caller (see escapedURLPath).
    bool setupURLWithPath(const std::string& path);
    void setupAuthentication();
    // The session options; subclasses call this first, then add their own.
    // The buffer has CURL_ERROR_SIZE bytes and lives as long as the operation.
    virtual void setupOpt(char* errorBuffer);
    // Resets the connection the session opened last (an upload's data
    // connection while its body is read): the server sees the transfer
    // broken off, never ended, and does not take what arrived as the whole.
    virtual void resetNewestConnection();
    static void resetConnection(curl_socket_t fd);
    // Reads the connection until the peer has closed it, for at most
    // kCloseWaitMs (sooner on a quit).
    static void waitForClose(int fd);
    // Waits before the retry-th retry of a refused probe; false when the
    // task was stopped or the application quits meanwhile.
    bool waitBeforeRetry(int retry) const;
    void setCurlErrorCode(CURLcode result);
    // The error code a libcurl result stands for.
    static uint64_t errorCodeForCurlResult(long result);

    // The "CWD" commands that enter a remote folder: one per component after
    // a leading "~", otherwise one for the whole path; none for an empty path.
    static std::vector<std::string> folderCommands(const std::string& path);
    // A name or path that may go into a command: no CR, LF or NUL, which
    // would end the command early and let the rest act as a second one.
    static bool isSafeCommandArgument(const std::string& text);
    // "/" followed by the name with every byte other than letters, digits and
    // "-._~" percent-escaped.
    static std::string escapedURLPath(const std::string& name);
    // Asks for names in UTF-8 where FEAT offered UTF8. A server that refuses
    // it (501) has no such option: the session goes on ("*": libcurl does
    // not end it), and names are read as the server sends them.
    static constexpr const char* kUTF8OptionCommand = "*OPTS UTF8 ON";

    // The reply reading every FTP debug callback does (commands going out,
    // replies coming in). Public so that the reading can be checked alone.
    virtual void readDebugInfo(curl_infotype type, const char* data, size_t size);

    // The bounded debug callback shared by the operations; userp is the
    // operation. Always answers 0.
    static int ftpDebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* userp);
    // Drops whatever a perform receives that no one else wants.
    static size_t ftpDiscardWriteCallback(char* data, size_t size, size_t count, void* userp);
    // The progress callback of every perform that has no other: ends it once
    // the application quits.
    static int ftpQuitProgressCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                       curl_off_t ulnow);

protected:
    enum class Probe { succeeded, failedGoOn, failed };
    // Runs the probe: the given commands as QUOTE (or POSTQUOTE), one
    // perform, the list freed, and applies the go-on rule: a failed probe
    // goes on unless FEAT was answered with anything but 500 (then the code
    // is set and the operation fails).
    // Virtual: a secured session adds its own go-on rule.
    virtual Probe runProbe(const std::vector<std::string>& commands, bool postQuote);
    // What every URL of the session begins with: "ftp://<address>". A
    // secured session puts its own scheme and host in front.
    virtual std::string urlPrefix() const;
    // The common opening: handle, URL, log-in and options. False (handle
    // closed) when the operation cannot go on.
    bool openSession();
    // Sets a command list as QUOTE or POSTQUOTE and performs; the list is
    // freed afterwards. Refuses (CURLE_BAD_FUNCTION_ARGUMENT) a command that
    // is not safe to send.
    CURLcode performWithCommands(const std::vector<std::string>& commands, bool postQuote);
    // performWithCommands for the probe: only the replies to its commands
    // count, so the perform transfers nothing (no listing of the session's
    // folder, no data connection).
    // A probe the server refuses with 421 (no service for now) is tried again
    // kRefusedRetries times, after kRefusedRetryMs, then twice as long each
    // time, unless the task is stopped or the application quits meanwhile.
    CURLcode performProbeCommands(const std::vector<std::string>& commands, bool postQuote);
    static constexpr int kRefusedRetries = 5;
    static constexpr int kRefusedRetryMs = 100;
    // The whole exchange of a command operation (rename, new folder,
    // delete): the session, the probe (SYST and FEAT as POSTQUOTE) with its
    // go-on rule, then "OPTS UTF8 ON" where the probe found UTF8 and the
    // given commands, as POSTQUOTE of one perform. The handle is closed
    // afterwards. 0 when done, -1 on failure (the task's code says why).
    int performCommandSession(const std::vector<std::string>& commands);
    // The task record, when it still exists.
    std::shared_ptr<CFTPTask> task() const { return ftpTask_.lock(); }
    void setTaskErrorCode(uint64_t code);

    // One reply line coming in, already NUL-terminated and cut: the code (at
    // most three characters) and the text. Subclasses add their checks.
    virtual void readReplyLine(const std::string& code, const char* text, const char* line);
    // One command line going out: its word. The rest is read only by those
    // who need it, so a password never lands in a field.
    virtual void readCommandLine(const char* word, const char* line);
    // Data received (listing lines); nothing here.
    virtual void readDataIn(const char* data, size_t size) {
        (void)data;
        (void)size;
    }

    std::weak_ptr<CFTPTask> ftpTask_;
    std::weak_ptr<CFTPWrapper> ftpWrapper_;
    std::weak_ptr<CFTPWrapperDelegate> delegate_;
    // The socket opened last, while it is open (plain sessions). Before the
    // handle: libcurl's socket callbacks write it until the handle is gone.
    curl_socket_t newestSocket_ = CURL_SOCKET_BAD;
    // The server answered 421 during the perform under way.
    bool serviceRefused_ = false;
    std::string refusedReply_;
    platform::CurlEasy curlHandle_;
    std::optional<std::string> hostIPAddress_;
    bool isSupportUTF8_ = false;
    bool isSupportSize_ = false;
    bool isSupportFeat_ = false;
    bool isSendOpt_ = false;
    std::string strWelcome_;
    std::string strSystemType_;
    bool isFeat_ = false;
    bool isFeatDetail_ = false;
    bool isSyst_ = false;
    bool isUTF8_ = false;
    bool isStepOk_ = false;
    // Whether the transfers' FEAT reading also watches SIZE.
    bool watchSizeFeature_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};
