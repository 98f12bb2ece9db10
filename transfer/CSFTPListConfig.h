#pragma once
#include "transfer/CSFTPConfig.h"
#include "transfer/CSFTPWrapperInterface.h"

#include <string_view>

struct parse_handle;

// Lists one remote folder into the caller's array of file records.
class CSFTPListConfig : public CSFTPConfig {
public:
    using FileArray = CSFTPWrapperInterface::FileArray;

    std::string listPath() const;
    void setListPath(std::string v);
    std::shared_ptr<FileArray> fileArray() const;
    void setFileArray(std::shared_ptr<FileArray> v);
    bool needListOpt() const { return needListOpt_; }
    void setNeedListOpt(bool v) { needListOpt_ = v; }

    // Opens the folder and reads every entry. 0: the entries were appended
    // to fileArray. -1: nothing appended, the cause on the task (8 to 13, 7 for
    // a time-out; none when the listing broke off half-way).
    int64_t sftpList();

    // Builds one record from a parsed long entry and keeps it for the array,
    // or skips it (hidden entries unless shown, "." and "..", names that are
    // not UTF-8 or longer than a kept name may be). `serverName` is the
    // entry's real name as the server sent it; when given it names the
    // record, so that a name the long line cannot carry (a line feed in it)
    // never turns into the name of another file.
    void addFiles(const parse_handle& handle, std::string_view serverName = {});
    // Whether hidden entries are listed; read once per listing.
    void setShowHidden(bool v) { showHidden_ = v; }
    // The records gathered so far.
    const FileArray& gatheredFiles() const { return gathered_; }

private:
    mutable std::mutex mutex_;
    std::string listPath_;
    std::shared_ptr<FileArray> fileArray_;
    bool needListOpt_ = false;
    bool showHidden_ = false;
    FileArray gathered_;
};
