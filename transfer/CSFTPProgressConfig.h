#pragma once
#include "transfer/CSFTPConfig.h"

#include <cstdio>

// One run of one SFTP upload or download of the task centre. The file moves
// through one remote handle with several requests in flight (libssh2
// pipelines the reads of one call and the writes of the data handed to it);
// after each call the task's sizes and progress are set and a progress
// report goes to the task's slot without waiting for the main thread. A
// download is written into the task's cache file and moved into its folder
// only when complete; a stopped run can go on later from the cache file's
// size (download) or the remote file's size (upload).
class CSFTPProgressConfig : public CSFTPConfig {
public:
    // What one read asks for; libssh2 keeps four times this in flight.
    static constexpr size_t kReadSize = size_t(1) << 20;
    // What an upload keeps in flight while the file lasts: at least this,
    // topped up by kWriteTopUp at a time. It stays below the channel window
    // a server usually grants (2 MiB): a client that fills the window makes
    // the server hold and copy large buffers, which took the upload rate
    // down by a third and more.
    static constexpr size_t kWriteInFlight = size_t(1) << 20;
    static constexpr size_t kWriteTopUp = size_t(64) << 10;

    std::FILE* fileStream() const { return fileStream_.get(); }

    // True when a stream was opened now; false when one is already open or
    // the file does not open.
    bool openFileStreamWithMode(const std::string& path, const std::string& mode);
    // Closes the stream; false when the close (the last write) failed.
    bool closeFileStream();

    TransferOutcome sftpDownload();
    TransferOutcome sftpResumeDownload();
    TransferOutcome sftpUpload();
    TransferOutcome sftpResumeUpload();

private:
    TransferOutcome download(bool resume);
    TransferOutcome upload(bool resume);
    // Ends a run that failed or was cancelled: stream and session closed.
    TransferOutcome abandon(TransferOutcome answer);
    void postProgress();
    // The remote file's size from the open handle; false on failure.
    bool remoteFileSize(uint64_t& size);
    bool seekRemote(uint64_t offset);
    // An upload's name is its path below the folders chosen on both sides
    // ("F/sub/b.txt"); false (and a line on stderr) for a name that would
    // leave them or has no local file path.
    bool uploadNamesUsable() const;
    // Makes the folders of the upload's name that are missing below the
    // remote folder (with nameIsFolder the last part too: a folder sent on
    // its own); an existing one is kept. False (and a line on stderr)
    // when one cannot be made.
    bool makeRemoteFolders(const std::string& name, bool nameIsFolder);
    // Whether the path names a folder on the server (links followed).
    bool isRemoteFolder(const std::string& path);

    platform::CFile fileStream_;
};
