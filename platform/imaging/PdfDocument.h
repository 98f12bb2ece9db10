#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/Date.h"

namespace platform {

class PdfHelperClient;

// The document object of the PDF reader: a PDF file with its password, page
// count, current page (1-based), identifier and last-open date. The page
// and the date are kept per identifier in a small property list under
// Library/, so that reopening a file shows the page it was left on. Used on
// the main thread.
class PdfDocument {
public:
    // The saved states of every document read so far.
    static constexpr const char* kStateFileName = "PdfDocumentState.plist";

    // A document for the file; none for a file that is not a PDF or is too
    // damaged to read. A password that does not open an encrypted file gives
    // a document with no pages.
    static std::shared_ptr<PdfDocument> withDocumentFilePath(const std::string& path,
                                                             const std::optional<std::string>& password);

    const std::string& fileURL() const { return path_; }
    const std::optional<std::string>& password() const { return password_; }
    // The file's PDF identifier, else a digest of its path, size and date.
    const std::string& guid() const { return guid_; }
    // 0 when the pages cannot be read (a wrong password).
    int64_t pageCount() const { return pageCount_; }
    int64_t pageNumber() const { return pageNumber_; }
    // Kept within 1..page count (1 for a document without pages).
    void setPageNumber(int64_t page);
    std::optional<Date> lastOpen() const { return lastOpen_; }
    void setLastOpen(std::optional<Date> date) { lastOpen_ = date; }
    uint64_t fileSize() const { return fileSize_; }
    std::optional<Date> fileDate() const { return fileDate_; }

    // Reads the page count and the file's size and date again.
    void updateProperties();
    // Writes the current page and the last-open date under the identifier.
    bool saveState() const;

    // The file opened in its drawing process (shared with whoever draws its
    // pages, which are all drawn from this one opening); null when the file
    // cannot be read.
    std::shared_ptr<PdfHelperClient> file() const { return file_; }

    static std::string stateFilePath();

    PdfDocument(std::string path, std::optional<std::string> password);

private:
    void readFileFacts();

    std::string path_;
    std::optional<std::string> password_;
    std::string guid_;
    int64_t pageCount_ = 0;
    int64_t pageNumber_ = 1;
    std::optional<Date> lastOpen_;
    uint64_t fileSize_ = 0;
    std::optional<Date> fileDate_;
    std::shared_ptr<PdfHelperClient> file_;
};

}  // namespace platform
