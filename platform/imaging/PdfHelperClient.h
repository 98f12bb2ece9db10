#pragma once
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/imaging/Bitmap.h"
#include "platform/imaging/BitmapPool.h"
#include "platform/imaging/Geometry.h"

namespace platform {

// One PDF document opened in a drawing process of its own (the quillmere-pdf
// executable beside the application's): the application never parses a PDF
// itself. The process gets the file as an open descriptor and nothing else of
// the container, confines itself, and is limited in memory and in processor
// time per page; a page it cannot draw in those bounds ends it, and the page
// is answered as failed (the next one starts a new process on the same
// file). The process ends with this object, on close(), or at the
// application's end (endAll), whatever it is drawing. Safe from any thread:
// one message at a time.
class PdfHelperClient {
public:
    // The largest page drawing, as the drawing process bounds it.
    static constexpr int kMaxRenderSide = 2048;
    // The longest wait for an answer, however loaded the machine: the process
    // itself stops after a few seconds of processor time.
    static constexpr int kAnswerTimeoutMs = 60000;

    enum class OpenStatus {
        Opened,      // readable (unlocked when it was encrypted)
        Locked,      // encrypted, and the password does not open it
        Unreadable,  // missing, not a PDF, too damaged to read, or no drawing process
    };

    // A link area of a page: where it lies in the page's points (top-left
    // origin), and where it leads.
    struct Link {
        enum class Kind { Uri, Page };
        Rect area;
        Kind kind = Kind::Uri;
        std::string uri;
        int page = 0;
    };

    // A page as drawn: its picture (none when the drawing failed), its shown
    // size in points, its text and links when asked for.
    struct Page {
        std::shared_ptr<Bitmap> bitmap;
        Size size;
        std::string text;
        std::vector<Link> links;
    };

    // Whether the first 1024 bytes of the file hold "%PDF" before any zero
    // byte (what a PDF reader would try to open); only a regular file is read.
    static bool looksLikePdf(const std::string& path);

    // Handed an opening before its drawing process is asked to open the file,
    // so that another thread can end it (close()) while it opens.
    using Started = std::function<void(const std::shared_ptr<PdfHelperClient>&)>;

    // Opens the file in a new drawing process; `status` says why a null
    // answer came, or whether the file is locked. A locked file is answered
    // too (page count 0), so that a later unlock can open it. A file that
    // could not be opened (not a PDF to the drawing process, or too costly
    // to open within its bounds) is remembered as such until it changes:
    // shared() then answers at once that it is unreadable.
    static std::shared_ptr<PdfHelperClient> open(const std::string& path, const std::optional<std::string>& password,
                                                 OpenStatus* status = nullptr, const Started& started = {});

    // The document's one opening shared by everyone who reads it with the
    // same password (the reader, its pages, its thumbnails), made by open()
    // when there is none yet or the file has been replaced since; it ends
    // with its last holder.
    static std::shared_ptr<PdfHelperClient> shared(const std::string& path, const std::optional<std::string>& password,
                                                   OpenStatus* status = nullptr);
    // shared()'s two halves, for an opening made elsewhere (PdfOpening):
    // the shared opening there is now (or the file known unreadable, with a
    // null answer and `known` set), and the opening made the shared one
    // unless another that still names the file came first (that one is
    // answered then).
    static std::shared_ptr<PdfHelperClient> existingShared(const std::string& path,
                                                           const std::optional<std::string>& password,
                                                           OpenStatus* status, bool* known);
    static std::shared_ptr<PdfHelperClient> share(const std::shared_ptr<PdfHelperClient>& opened);

    ~PdfHelperClient();
    PdfHelperClient(const PdfHelperClient&) = delete;
    PdfHelperClient& operator=(const PdfHelperClient&) = delete;

    const std::string& path() const { return path_; }
    bool isEncrypted() const { return encrypted_; }
    bool isLocked() const { return locked_; }
    // Tries a password on a locked file; answers whether the file is open now.
    bool unlock(const std::string& password);
    // 0 while locked.
    int pageCount() const { return pageCount_; }
    const std::optional<std::string>& pdfId() const { return pdfId_; }

    // Draws the page (1-based) to fit within width x height pixels, on white,
    // with its text and links when asked. A page that failed (outside the
    // range, too costly, or its process ended) has no bitmap; one that ended
    // the process is not tried again.
    // A page listed ahead (below) at the listed size, with its text and
    // links, is answered from the pages kept, or once the drawing ahead has
    // made it; one that left the list at that size is answered empty at once.
    Page drawPage(int page, int width, int height, bool withTextAndLinks);

    // The pages a reader is about to show, in the order it wants them (the
    // page shown first), at the size it shows them: drawPagesAhead draws them
    // with their text and links and keeps them (kMaxPagesAhead at most) for
    // drawPage to answer at once. A later list replaces this one: a page no
    // longer listed is dropped and no longer drawn (its drawing under way is
    // given up, ending the process). stop() empties it.
    static constexpr size_t kMaxPagesAhead = 6;
    void setPagesAhead(std::vector<int> pages, int width, int height);
    // Draws the listed pages not drawn yet, in order, on the calling thread
    // (a worker), until every one is kept or failed; a drawing of a page not
    // listed goes first. Returns at once when another thread is at it.
    void drawPagesAhead();

    // Ends the drawing process now, whatever it is doing (the drawings under
    // way and those waiting for their turn fail); a drawing asked for later
    // starts a new one on the same file.
    void stop();
    // The same, and every later call fails at once.
    void close();

    // Where the drawing process's executable is: the environment's
    // QUILLMERE_PDF_HELPER when set (the tests' build folder), else
    // quillmere-pdf beside the running executable.
    static std::string helperPath();
    // The application's end: every drawing process is ended and no new one
    // starts.
    static void endAll();

    PdfHelperClient(std::string path, int fd, std::optional<std::string> password);

private:
    // Sends the message and reads its answer; false when the process failed
    // (it is then ended and reaped).
    bool exchangeLocked(uint32_t kind, const std::string& payload, std::string& answer);
    bool startLocked();
    // Opens the file in the process; the first time, its facts are kept
    // (a process started again on the same file finds the same).
    bool sendOpenLocked(OpenStatus* status, bool first);
    void endProcessLocked();
    // Draws the page in the running process, started again when it ended
    // (exchangeMutex_ held).
    Page drawLocked(int page, int width, int height, bool withTextAndLinks);
    // How a drawing stands with the pages listed ahead (aheadMutex_ held).
    enum class AheadStanding { NotListed, Listed, LeftTheList };
    AheadStanding standingLocked(int page, int width, int height, bool withTextAndLinks) const;

    // Whether the path still names the file opened, unchanged.
    bool stillNamesTheFile() const;

    const std::string path_;
    const int fd_;
    // The file's device, inode, size and time when opened.
    uint64_t device_ = 0, inode_ = 0;
    int64_t size_ = 0, modifiedSeconds_ = 0, modifiedNanoseconds_ = 0;
    // The password the opening was made with (its key among the shared
    // ones), and the one that opens it now.
    const std::optional<std::string> openedWith_;
    std::optional<std::string> password_;
    // Set by the first opening, before the object is shared; the lock and
    // the page count change with an unlock, read from any thread.
    bool encrypted_ = false;
    std::atomic<bool> locked_{false};
    std::atomic<int> pageCount_{0};
    std::optional<std::string> pdfId_;
    std::set<int> killerPages_;
    // The last page's answer, its room kept for the next when no larger than
    // kKeptAnswerBytes (exchangeMutex_).
    static constexpr size_t kKeptAnswerBytes = 8u << 20;
    std::string answerBuffer_;
    // The pages' bitmaps given back by the reader, reused for the next pages
    // drawn: in the steady paging of a reader one or two are free at a time.
    static constexpr size_t kPooledPages = 3;
    BitmapPool pagePool_{kPooledPages, kKeptAnswerBytes};

    std::mutex exchangeMutex_;  // one message at a time
    std::mutex processMutex_;   // pid_ and socket_, also for close() from another thread
    pid_t pid_ = -1;
    int socket_ = -1;
    std::atomic<bool> closed_{false};
    // Whether the running process was sent its end by stop() (processMutex_),
    // and whether the last exchange failed for that reason rather than by
    // its page (exchangeMutex_).
    bool stopSent_ = false;
    bool lastFailureWasStop_ = false;
    // Whether the last exchange had a drawing process to talk to (exchangeMutex_).
    bool lastExchangeReachedProcess_ = false;
    // Counts stop() calls: a drawing that waited for its turn across one is
    // not made.
    std::atomic<uint64_t> stops_{0};

    // The pages listed ahead, those drawn and kept, those that failed, and
    // whether a thread draws them (aheadMutex_, taken inside exchangeMutex_
    // when both are held). Drawings of pages not listed waiting for their
    // turn: the drawing ahead gives way to them.
    struct Ahead {
        std::vector<int> pages;
        int width = 0, height = 0;
        std::map<int, Page> kept;
        std::set<int> failed;
        bool running = false;
        int drawing = 0;  // the page being drawn ahead
    };
    mutable std::mutex aheadMutex_;
    std::condition_variable aheadTurn_;
    Ahead ahead_;
    int waitingDraws_ = 0;
};

}  // namespace platform
