#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace poppler {
class document;
}

namespace platform {

// One PDF file opened through poppler: unlocked with a password, its pages
// counted, measured, drawn into pixels, their text and link areas read.
// Every call holds the file's own lock, so one thread at a time works on a
// poppler document. poppler's messages about damaged files are silenced.
// The application never uses it itself: its drawing process does
// (PdfHelperService), confined and limited, so that a hostile file can
// neither reach the application's files nor take its memory or time.
class PdfFile {
public:
    // The largest picture a page is drawn into, whatever size is asked for:
    // 2048 pixels on a side at most (a page box of any size is scaled into
    // it), so a hostile page box never makes a large allocation.
    static constexpr int kMaxRenderSide = 2048;
    // Files past this size are not read (poppler counts their bytes in an int).
    static constexpr uint64_t kMaxFileBytes = 1ull << 30;

    enum class OpenStatus {
        Opened,      // readable (unlocked when it was encrypted)
        Locked,      // encrypted, and the password does not open it
        Unreadable,  // missing, not a PDF, or too damaged to read
    };

    // A drawn page: RGBA, alpha last and premultiplied (always opaque here),
    // rows top to bottom without padding.
    struct Pixels {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
        // The pixel as 0xRRGGBBAA.
        uint32_t pixel(int x, int y) const;
    };

    // A link area of a page: where it lies in the page's points (top-left
    // origin, as pageSize), and where it leads.
    struct Link {
        enum class Kind : uint32_t { Uri = 0, Page = 1 };
        double x = 0, y = 0, width = 0, height = 0;
        Kind kind = Kind::Uri;
        std::string uri;
        int page = 0;
    };

    struct Size {
        double width = 0;
        double height = 0;
    };

    // Opens the file at the path, or the open file behind the descriptor
    // (read from its start; the descriptor stays the caller's), or a copy of
    // the bytes; `status` says why a null answer came, or whether the file is
    // locked. A locked file is answered too (page count 0), so that a later
    // unlock can open it.
    static std::shared_ptr<PdfFile> open(const std::string& path, const std::optional<std::string>& password,
                                         OpenStatus* status = nullptr);
    static std::shared_ptr<PdfFile> openDescriptor(int fd, const std::optional<std::string>& password,
                                                   OpenStatus* status = nullptr);
    static std::shared_ptr<PdfFile> openBytes(std::string bytes, const std::optional<std::string>& password,
                                              OpenStatus* status = nullptr);
    // Whether the bytes (a file's first 1024) hold "%PDF" before any zero byte.
    static bool headLooksLikePdf(const char* head, size_t size);

    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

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
    // A page drawn: its picture, its shown size, and its text when asked for.
    struct Drawing {
        std::optional<Pixels> pixels;
        Size size;
        std::string text;
    };
    // Draws the page (1-based) scaled to fit within width x height pixels,
    // keeping its proportions, on white, taking its text (when asked) in the
    // same pass over the page. No pixels for a page outside the range, a
    // locked file, or a size of 0.
    Drawing drawPage(int page, int width, int height, bool withText) const;
    std::optional<Pixels> renderPage(int page, int width, int height) const {
        return drawPage(page, width, height, false).pixels;
    }
    // The page's text in reading order, UTF-8.
    std::string pageText(int page) const;
    // The page's links that lead somewhere the reader can go: URIs, and
    // go-to or named destinations inside this file. Launch actions, links to
    // other files and the rest are left out.
    std::vector<Link> pageLinks(int page) const;

private:
    struct Bytes;
    struct Painter;
    static std::shared_ptr<PdfFile> openMapped(std::shared_ptr<const Bytes> bytes,
                                               const std::optional<std::string>& password, OpenStatus* status);
    PdfFile(std::shared_ptr<const Bytes> bytes, std::unique_ptr<poppler::document> document);
    // The file opened through poppler's own classes with its output device,
    // made on first use (mutex_ held).
    bool openPainterLocked() const;

    std::shared_ptr<const Bytes> bytes_;
    std::unique_ptr<poppler::document> document_;
    std::optional<std::string> password_;
    mutable std::unique_ptr<Painter> painter_;
    mutable std::mutex mutex_;
};

}  // namespace platform
