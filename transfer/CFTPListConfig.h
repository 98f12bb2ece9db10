#pragma once
#include "transfer/CFTPConfig.h"
#include "transfer/ParseListLine.h"

#include <memory>
#include <string>
#include <vector>

class CFileObject;

// Lists one remote folder into file records. The listing's lines are read
// as they arrive (from the data libcurl reports), joined when a line is split
// across two data blocks, and each turned into a record by the listing line
// parser.
class CFTPListConfig : public CFTPConfig {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;
    // Longest listing line kept; a longer line is skipped whole.
    static constexpr size_t kMaxLineLength = 4095;

    const std::string& listPath() const { return listPath_; }
    void setListPath(std::string v) { listPath_ = std::move(v); }
    const std::shared_ptr<FileArray>& fileArray() const { return fileArray_; }
    void setFileArray(std::shared_ptr<FileArray> v) { fileArray_ = std::move(v); }
    bool needListOpt() const { return needListOpt_; }

    // 0 when listed, -1 on failure (the task's code says why).
    int ftpList();
    // Builds a record from one parsed line and appends it, or skips it.
    void addFiles(const parse_handle& handle);
    void setupOpt(char* errorBuffer) override;

protected:
    void readReplyLine(const std::string& code, const char* text, const char* line) override;
    void readDataIn(const char* data, size_t size) override;

private:
    void parseLine(const char* line, size_t length);
    // Parses a last line left without CR LF when the listing ended.
    void flushPendingLine();

    std::string listPath_;
    std::shared_ptr<FileArray> fileArray_;
    bool needListOpt_ = false;
    bool showHidden_ = false;
    // The unfinished end of the last data block, waiting for its CR LF.
    std::string pending_;
    bool pendingOverlong_ = false;
    // More entries came than a listing keeps: the rest is dropped unread and
    // the listing fails.
    bool tooMany_ = false;
};
