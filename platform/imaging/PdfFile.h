#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Geometry.h"

namespace poppler {
class document;
}

namespace platform {

// One PDF file opened through poppler: unlocked with a password, its pages
// counted, measured, drawn into bitmaps, their text and link areas read.
// Every call holds the file's own lock, so one thread at a time works on a
// poppler document; different files may be used on different threads.
// poppler's messages about damaged files are silenced.
class PdfFile {
public:
    // The largest bitmap a page is drawn into, whatever size is asked for:
    // 2048 pixels on a side at most (a page box of any size is scaled into
    // it), so a hostile page box never makes a large allocation.
    static constexpr int kMaxRenderSide = 2048;

    enum class OpenStatus {
        Opened,      // readable (unlocked when it was encrypted)
        Locked,      // encrypted, and the password does not open it
        Unreadable,  // missing, not a PDF, or too damaged to read
    };

    // Opens the file; `status` says why a null answer came, or whether the
    // file is locked. A locked file is answered too (page count 0), so that
    // a later unlock can open it.
    static std::shared_ptr<PdfFile> open(const std::string& path, const std::optional<std::string>& password,
                                         OpenStatus* status = nullptr);
    // Whether the first 1024 bytes of the file hold "%PDF" before any zero
    // byte (what a PDF reader would try to open).
    static bool looksLikePdf(const std::string& path);

    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    const std::string& path() const { return path_; }
    // Whether the file is encrypted (whether or not it is unlocked).
    bool isEncrypted() const;
    bool isLocked() const;
    // Tries a password on a locked file; answers whether the file is open now.
    bool unlock(const std::string& password);
    // 0 while locked.
    int pageCount() const;
    // The file's permanent identifier (lower-case hexadecimal), when it has one.
    std::optional<std::string> pdfId() const;

    // The page's shown size in points (its crop box, turned by its rotation);
    // empty for a page outside 1..count.
    Size pageSize(int page) const;
    // Draws the page (1-based) scaled to fit within width x height pixels,
    // keeping its proportions, on white. Null for a page outside the range,
    // a locked file, or a size of 0.
    std::shared_ptr<Bitmap> renderPage(int page, int width, int height) const;
    // The page's text in reading order, UTF-8.
    std::string pageText(int page) const;

    // A link area of a page: where it lies in the page's points (top-left
    // origin, as pageSize), and where it leads.
    struct Link {
        enum class Kind { Uri, Page };
        Rect area;
        Kind kind = Kind::Uri;
        std::string uri;
        int page = 0;
    };
    // The page's links that lead somewhere the reader can go: URIs, and
    // go-to or named destinations inside this file. Launch actions, links to
    // other files and the rest are left out.
    std::vector<Link> pageLinks(int page) const;

private:
    struct LinkSource;
    PdfFile(std::string path, std::unique_ptr<poppler::document> document);
    bool openLinkSourceLocked() const;

    const std::string path_;
    std::unique_ptr<poppler::document> document_;
    std::optional<std::string> password_;
    mutable std::unique_ptr<LinkSource> links_;
    mutable std::mutex mutex_;
};

}  // namespace platform
