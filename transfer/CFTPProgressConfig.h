#pragma once
#include "transfer/CFTPConfig.h"
#include "transfer/TransferOutcome.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

// One FTP transfer task on the connector's worker thread: a download into the
// task's cache file, an upload of the local file, or either one continued
// where an earlier run stopped. A chained task goes on to its following
// files over the same handle and connection.
class CFTPProgressConfig : public CFTPConfig {
public:
    // A transfer that sees no data chunk for more than this many seconds
    // fails with code 7.
    static constexpr uint64_t kDefaultStallSeconds = 20;
    // The span, a setting of the current owner.
    struct StallSetting;
    static uint64_t stallSeconds();
    // Tests shorten the span; 0 restores the default.
    static void setStallSeconds(uint64_t seconds);

    // libcurl's receive and upload buffers: few system calls per megabyte,
    // and a fixed size whatever the file's; memory grows with the size. An
    // upload sends in smaller pieces: with a server that writes to a disk, a
    // gigabyte went through 64 KiB sends faster than through 256 KiB ones.
    static constexpr long kReceiveBufferSize = 256 * 1024;
    static constexpr long kUploadBufferSize = 64 * 1024;

    CFTPProgressConfig();
    ~CFTPProgressConfig() override;

    TransferOutcome ftpDownload();
    TransferOutcome ftpResumeDownload();
    TransferOutcome ftpUpload();
    TransferOutcome ftpResumeUpload();

    void setupOpt(char* errorBuffer) override;

    FILE* fileStream() const { return fileStream_.get(); }
    // Seconds on the monotonic clock when the last data chunk passed; 0
    // before the first.
    uint64_t startTaskTime() const { return startTaskTime_; }
    bool isRest() const { return isRest_; }
    int64_t nRestSize() const { return nRestSize_; }
    bool isSize() const { return isSize_; }

    bool openFileStreamWithMode(const std::string& path, const std::string& mode);
    // Moves the local upload file to the task's resume offset.
    bool seekFileStream();
    void closeFileStream();

    // The hand-over to the next file of a chain, after a file was
    // transferred: false when there is none, or when the file just
    // transferred could not be finished (then the chain stops as failed).
    bool replaceNextTask();
    // Finishes the file just transferred: moves a download into its folder,
    // removes an upload's temporary copy, deletes the task file. False when a
    // download could not be moved (it stays in the cache). A chain's
    // hand-over keeps the file, which still names every part to run; the
    // chain's part record names the part it has come to.
    bool clearupCurrentTask(bool handOver = false);

    // libcurl callbacks; userp is the operation.
    static size_t ftpTransferWriteCallback(char* data, size_t size, size_t count, void* userp);
    static size_t ftpTransferReadCallback(char* buffer, size_t size, size_t count, void* userp);
    static int ftpTransferProgressCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                                           curl_off_t ulnow);
    static int ftpTransferSeekCallback(void* userp, curl_off_t offset, int origin);

protected:
    // A download from the start whose size the task already knows goes
    // without libcurl's own SIZE question before the transfer (secured
    // transfers: the question costs them a second per file); progress then
    // uses the task's size.
    bool skipsKnownSizeQuestion_ = false;

    void readReplyLine(const std::string& code, const char* text, const char* line) override;
    void readCommandLine(const char* word, const char* line) override;

    // Sends one report of the run (a CFTPWrapperInterface event type: start,
    // progress, or the finished part of a chain) to the connector that runs
    // the task, clearing the task's code first; nothing without a connector.
    // With wait, returns once the main thread has handled it (progress never
    // waits: it goes through the run's slot). The FTP
    // connector is the default; a secured transfer sends to its own.
    virtual void sendReport(int64_t type, const std::shared_ptr<CFTPTask>& task, bool wait);
    // The read callback is about to hand libcurl the last bytes of the
    // upload; nothing here.
    virtual void lastUploadChunkRead() {}

private:
    enum class Kind { download, resumedDownload, upload, resumedUpload };
    // The transfer, the local file and the handle closed whatever its end.
    TransferOutcome runTransfer(Kind kind);
    TransferOutcome transferSteps(Kind kind);
    bool openLocalSide(Kind kind, bool following);
    std::vector<std::string> commandList(Kind kind, bool first, bool sendOpts);
    // An upload's name is its path below the folders chosen on both sides
    // ("F/sub/b.txt"); false (and a line on stderr) for a name that would
    // leave them or has no local file path.
    bool uploadNamesUsable() const;
    // The commands that make the folders of an upload's name below the
    // remote folder and enter the deepest before its file is stored (none
    // for a plain name). With nameIsFolder the name's last part is a folder
    // too, made and entered as well.
    std::vector<std::string> remoteFolderCommands(const std::string& name, bool nameIsFolder);
    // The upload of a folder sent on its own (an empty one): its folders are
    // made on the server and nothing is stored.
    CURLcode makeUploadedFolder(Kind kind, bool first, bool sendOpts);
    // The perform of one file of the transfer.
    CURLcode performFile(Kind kind, bool first, bool sendOpts);
    // A stop breaks the running perform off: not once the file is past the
    // point where only the server's answer decides its fate.
    bool stopBreaksPerformOff() const { return !uploadBodyRead_ && !fileConfirmed_; }
    // The name the file is stored or fetched under in the session's folder:
    // an upload's last part, since its folders are entered first.
    static std::string storedName(const CFTPTask& task);
    TransferOutcome failPerform(CURLcode result);
    void postRecord(int64_t type, bool wait);
    // The upload's stream stands at the end of its file.
    bool reachedEndOfUpload() const;
    // The upload's file ended before its size: breaks the transfer off (the
    // data connection reset) and answers true.
    bool uploadCutShort();

    platform::CFile fileStream_;
    uint64_t startTaskTime_ = 0;
    bool isRest_ = false;
    int64_t nRestSize_ = 0;
    bool isSize_ = false;
    // The stall rule fired: its code 7 is kept over the aborted perform's.
    bool stalled_ = false;
    // The running perform asked libcurl to skip its SIZE question.
    bool sizeQuestionSkipped_ = false;
    bool handOverFailed_ = false;
    // The upload was broken off because its file became shorter.
    bool uploadCutShort_ = false;
    // The file's transfer command (STOR, APPE, RETR) went out, the upload's
    // whole body has been handed to libcurl, and the server confirmed the
    // file complete (226 or 250 after that command). From the body's end
    // on, a stop no longer breaks the perform off: the server's answer says
    // whether the file is stored, and a file it confirmed counts as done.
    bool transferCommandSent_ = false;
    bool uploadBodyRead_ = false;
    bool fileConfirmed_ = false;
    // The command that finds out whether an upload's remote folder exists
    // after it was made ("CWD F/sub"), whether it was the last command sent,
    // and whether the server refused it.
    std::string folderCheck_;
    bool folderCheckSent_ = false;
    bool folderCheckFailed_ = false;
    // How many folders below the remote folder the last perform entered.
    size_t enteredDepth_ = 0;
    // The upload's local source is a folder (see makeUploadedFolder).
    bool sendsFolder_ = false;
};
