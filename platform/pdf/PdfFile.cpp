#include "platform/pdf/PdfFile.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <goo/GooString.h>
#include <Annot.h>
#include <Link.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <splash/SplashBitmap.h>

// Built with AddressSanitizer (GCC says so one way, clang another).
#if defined(__SANITIZE_ADDRESS__)
#define QUILL_PDF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_PDF_ASAN 1
#endif
#endif
#if defined(QUILL_PDF_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

void quietPopplerMessage(const std::string&, void*) {}

// The smallest document poppler reads, kept open for the life of the process.
const char kPinDocument[] =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
    "trailer<</Root 1 0 R>>\n"
    "%%EOF\n";

// poppler's C++ binding makes its global parameters when its first document
// opens and drops them when its last one closes, while poppler's own classes
// (which draw the pages and read their links) use the same globals without
// counting. One small document held open for the whole process keeps them
// alive, so that neither ever sees them replaced or freed under it. Opening
// is serialised by the same lock for the same reason.
std::mutex& popplerOpenMutex() {
    static std::mutex mutex;
    return mutex;
}

void preparePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(quietPopplerMessage, nullptr);
        static poppler::document* const pin =
            poppler::document::load_from_raw_data(kPinDocument, static_cast<int>(sizeof(kPinDocument) - 1));
        (void)pin;
    });
}

// Drawing and reading text look fonts up through fontconfig, which keeps
// some of what a first lookup allocates for the life of the process in a way
// the leak checker cannot see; it is not this program's to free.
#if defined(QUILL_PDF_ASAN)
#define QUILL_FONT_LOOKUP_SCOPE __lsan::ScopedDisabler fontLookup
#else
#define QUILL_FONT_LOOKUP_SCOPE (void)0
#endif

std::string lowerHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace

// The file's bytes, shared by both bindings for the life of the file: a
// read-only mapping of the file, or a copy held in memory.
struct PdfFile::Bytes {
    const char* data = nullptr;
    size_t size = 0;
    std::string copy;
    void* mapping = nullptr;
    ~Bytes() {
        if (mapping) ::munmap(mapping, size);
    }
};

namespace {

// The drawing device, which also hands a text device (when given one) the
// page's text as the page is drawn: one pass over the page's content gives
// the picture and the text. Type 3 glyphs, which this device draws from
// their own content, reach the text device as the characters they are, and
// nothing inside their content does.
class TextTakingOutputDev : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;

    void setText(TextOutputDev* text) {
        text_ = text;
        type3Depth_ = 0;
    }

    bool needCharCount() override { return text_ != nullptr; }
    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        SplashOutputDev::startPage(pageNum, state, xref);
        if (text_) text_->startPage(pageNum, state, xref);
    }
    void endPage() override {
        SplashOutputDev::endPage();
        if (text_) text_->endPage();
    }
    void restoreState(GfxState* state) override {
        SplashOutputDev::restoreState(state);
        if (taking()) text_->restoreState(state);
    }
    void updateFont(GfxState* state) override {
        SplashOutputDev::updateFont(state);
        if (taking()) text_->updateFont(state);
    }
    void beginString(GfxState* state, const GooString* s) override {
        SplashOutputDev::beginString(state, s);
        if (taking()) text_->beginString(state, s);
    }
    void endString(GfxState* state) override {
        SplashOutputDev::endString(state);
        if (taking()) text_->endString(state);
    }
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        if (taking()) text_->drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    }
    void incCharCount(int nChars) override {
        if (taking()) text_->incCharCount(nChars);
    }
    void beginActualText(GfxState* state, const GooString* text) override {
        SplashOutputDev::beginActualText(state, text);
        if (taking()) text_->beginActualText(state, text);
    }
    void endActualText(GfxState* state) override {
        SplashOutputDev::endActualText(state);
        if (taking()) text_->endActualText(state);
    }
    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u,
                        int uLen) override {
        if (taking()) text_->drawChar(state, x, y, dx, dy, 0, 0, code, 1, u, uLen);
        const bool drawnFromCache = SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
        if (!drawnFromCache) ++type3Depth_;
        return drawnFromCache;
    }
    void endType3Char(GfxState* state) override {
        SplashOutputDev::endType3Char(state);
        if (type3Depth_ > 0) --type3Depth_;
    }

private:
    bool taking() const { return text_ && type3Depth_ == 0; }

    TextOutputDev* text_ = nullptr;
    int type3Depth_ = 0;
};

// A text device laid out as the page shows its text.
std::unique_ptr<TextOutputDev> makeTextDevice() {
    return std::make_unique<TextOutputDev>(nullptr, true, 0, false, false);
}

// The text a text device took from a page drawn width x height (in the
// device's units), UTF-8.
std::string takenText(const TextOutputDev& text, double width, double height) {
    std::unique_ptr<GooString> taken(text.getText(0, 0, width, height));
    return taken ? taken->toStr() : std::string();
}

}  // namespace

// The file opened once more through poppler's own classes, for drawing with
// an output device kept between pages and for reading link areas.
struct PdfFile::Painter {
    std::unique_ptr<PDFDoc> document;
    std::unique_ptr<TextTakingOutputDev> output;
};

PdfFile::PdfFile(std::shared_ptr<const Bytes> bytes, std::unique_ptr<poppler::document> document)
    : bytes_(std::move(bytes)), document_(std::move(document)) {}

PdfFile::~PdfFile() {
    std::lock_guard open(popplerOpenMutex());
    painter_.reset();
    document_.reset();
}

uint32_t PdfFile::Pixels::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool PdfFile::headLooksLikePdf(const char* head, size_t size) {
    const char* end = std::find(head, head + size, '\0');
    static const char kMagic[] = "%PDF";
    return std::search(head, end, kMagic, kMagic + 4) != end;
}

std::shared_ptr<PdfFile> PdfFile::open(const std::string& path, const std::optional<std::string>& password,
                                       OpenStatus* status) {
    if (status) *status = OpenStatus::Unreadable;
    // Non-blocking, so that a pipe named like a PDF never waits for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = openDescriptor(fd, password, status);
    ::close(fd);
    return file;
}

std::shared_ptr<PdfFile> PdfFile::openDescriptor(int fd, const std::optional<std::string>& password,
                                                 OpenStatus* status) {
    if (status) *status = OpenStatus::Unreadable;
    // Only a regular file is read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<uint64_t>(info.st_size) > kMaxFileBytes) {
        return nullptr;
    }
    auto bytes = std::make_shared<Bytes>();
    bytes->size = static_cast<size_t>(info.st_size);
    void* mapping = ::mmap(nullptr, bytes->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED) return nullptr;
    bytes->mapping = mapping;
    bytes->data = static_cast<const char*>(mapping);
    return openMapped(std::move(bytes), password, status);
}

std::shared_ptr<PdfFile> PdfFile::openBytes(std::string data, const std::optional<std::string>& password,
                                            OpenStatus* status) {
    if (status) *status = OpenStatus::Unreadable;
    if (data.empty() || data.size() > kMaxFileBytes) return nullptr;
    auto bytes = std::make_shared<Bytes>();
    bytes->copy = std::move(data);
    bytes->data = bytes->copy.data();
    bytes->size = bytes->copy.size();
    return openMapped(std::move(bytes), password, status);
}

std::shared_ptr<PdfFile> PdfFile::openMapped(std::shared_ptr<const Bytes> bytes,
                                             const std::optional<std::string>& password, OpenStatus* status) {
    if (!headLooksLikePdf(bytes->data, std::min<size_t>(bytes->size, 1024))) return nullptr;
    preparePoppler();
    const std::string secret = password.value_or(std::string());
    std::unique_ptr<poppler::document> document;
    {
        std::lock_guard open(popplerOpenMutex());
        document.reset(
            poppler::document::load_from_raw_data(bytes->data, static_cast<int>(bytes->size), secret, secret));
    }
    if (!document) return nullptr;
    std::shared_ptr<PdfFile> file(new PdfFile(std::move(bytes), std::move(document)));
    if (file->document_->is_locked()) {
        if (status) *status = OpenStatus::Locked;
        return file;
    }
    if (file->document_->pages() <= 0) return nullptr;
    file->password_ = password;
    if (status) *status = OpenStatus::Opened;
    return file;
}

bool PdfFile::isEncrypted() const {
    std::lock_guard lock(mutex_);
    return document_->is_encrypted();
}

bool PdfFile::isLocked() const {
    std::lock_guard lock(mutex_);
    return document_->is_locked();
}

bool PdfFile::unlock(const std::string& password) {
    std::lock_guard lock(mutex_);
    if (!document_->is_locked()) return true;
    if (document_->unlock(password, password)) return false;
    password_ = password;
    painter_.reset();
    return true;
}

int PdfFile::pageCount() const {
    std::lock_guard lock(mutex_);
    if (document_->is_locked()) return 0;
    return std::max(0, document_->pages());
}

std::optional<std::string> PdfFile::pdfId() const {
    std::lock_guard lock(mutex_);
    std::string permanent, update;
    if (!document_->get_pdf_id(&permanent, &update) || permanent.empty()) return std::nullopt;
    const bool hex = std::all_of(permanent.begin(), permanent.end(),
                                 [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!hex) return lowerHex(permanent);
    std::transform(permanent.begin(), permanent.end(), permanent.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return permanent;
}

namespace {
// The page's shown size: its crop box, sides swapped when it is turned by a
// quarter.
PdfFile::Size shownSize(const poppler::page& page) {
    poppler::rectf box = page.page_rect(poppler::crop_box);
    double w = std::fabs(box.width()), h = std::fabs(box.height());
    if (!std::isfinite(w) || !std::isfinite(h)) return PdfFile::Size{};
    const auto o = page.orientation();
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(w, h);
    return PdfFile::Size{w, h};
}

// The same from poppler's own page.
PdfFile::Size shownSize(Page& page) {
    double w = std::fabs(page.getCropWidth()), h = std::fabs(page.getCropHeight());
    if (!std::isfinite(w) || !std::isfinite(h)) return PdfFile::Size{};
    const int rotate = ((page.getRotate() % 360) + 360) % 360;
    if (rotate == 90 || rotate == 270) std::swap(w, h);
    return PdfFile::Size{w, h};
}
}  // namespace

PdfFile::Size PdfFile::pageSize(int page) const {
    std::lock_guard lock(mutex_);
    if (document_->is_locked() || page < 1 || page > document_->pages()) return Size{};
    std::unique_ptr<poppler::page> p(document_->create_page(page - 1));
    return p ? shownSize(*p) : Size{};
}

PdfFile::Drawing PdfFile::drawPage(int page, int width, int height, bool withText) const {
    Drawing drawing;
    if (width <= 0 || height <= 0) return drawing;
    width = std::min(width, kMaxRenderSide);
    height = std::min(height, kMaxRenderSide);
    std::lock_guard lock(mutex_);
    if (document_->is_locked() || page < 1 || page > document_->pages()) return drawing;
    // The output device's start looks fonts up too.
    QUILL_FONT_LOOKUP_SCOPE;
    if (!openPainterLocked() || page > painter_->document->getNumPages()) return drawing;
    Page* p = painter_->document->getPage(page);
    if (!p) return drawing;
    const Size size = shownSize(*p);
    drawing.size = size;
    if (!(size.width > 0.0) || !(size.height > 0.0)) return drawing;
    // The page fits the box: its scale is the smaller of the two sides', so
    // the drawing never exceeds width x height whatever the page box says.
    const double scale = std::min(width / size.width, height / size.height);
    const int w = std::clamp(static_cast<int>(std::floor(size.width * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::floor(size.height * scale)), 1, height);
    const double dpi = 72.0 * scale;
    if (!std::isfinite(dpi) || dpi <= 0.0) return drawing;
    std::unique_ptr<TextOutputDev> text = withText ? makeTextDevice() : nullptr;
    painter_->output->setText(text.get());
    painter_->document->displayPageSlice(painter_->output.get(), page, dpi, dpi, 0, false, true, false, 0, 0, w, h);
    painter_->output->setText(nullptr);
    if (text) drawing.text = takenText(*text, size.width * scale, size.height * scale);
    SplashBitmap* image = painter_->output->getBitmap();
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return drawing;
    const int outW = std::min(image->getWidth(), w), outH = std::min(image->getHeight(), h);
    Pixels bitmap;
    bitmap.width = outW;
    bitmap.height = outH;
    bitmap.rgba.resize(static_cast<size_t>(outW) * static_cast<size_t>(outH) * 4);
    const uint8_t* source = image->getDataPtr();
    for (int y = 0; y < outH; ++y) {
        // Blue, green, red, then a byte left unused: drawn on opaque paper.
        const uint8_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(image->getRowSize());
        uint8_t* out = bitmap.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(outW) * 4;
        for (int x = 0; x < outW; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
    drawing.pixels = std::move(bitmap);
    return drawing;
}

std::string PdfFile::pageText(int page) const {
    std::lock_guard lock(mutex_);
    if (document_->is_locked() || page < 1 || page > document_->pages()) return {};
    QUILL_FONT_LOOKUP_SCOPE;
    if (!openPainterLocked() || page > painter_->document->getNumPages()) return {};
    Page* p = painter_->document->getPage(page);
    if (!p) return {};
    const Size size = shownSize(*p);
    auto text = makeTextDevice();
    painter_->document->displayPage(text.get(), page, 72, 72, 0, false, true, false);
    return takenText(*text, size.width, size.height);
}

bool PdfFile::openPainterLocked() const {
    // One output device for the whole file, as a batch renderer keeps it: the
    // fonts are loaded once, not for every page.
    if (!painter_) {
        painter_ = std::make_unique<Painter>();
        std::optional<GooString> secret;
        if (password_) secret.emplace(password_->c_str());
        {
            std::lock_guard open(popplerOpenMutex());
            painter_->document = std::make_unique<PDFDoc>(
                new MemStream(bytes_->data, 0, static_cast<Goffset>(bytes_->size), Object(objNull)), secret, secret);
        }
        if (painter_->document->isOk()) {
            SplashColor paper = {255, 255, 255, 255};
            painter_->output = std::make_unique<TextTakingOutputDev>(splashModeXBGR8, 4, false, paper, true);
            painter_->output->setFontAntialias(true);
            painter_->output->setVectorAntialias(true);
            painter_->output->startDoc(painter_->document.get());
        }
    }
    return painter_->output != nullptr;
}

namespace {
// The page a link's destination names (1-based), 0 when none of the file's.
int destinationPage(PDFDoc& document, const LinkGoTo& link) {
    std::unique_ptr<LinkDest> named;
    const LinkDest* dest = link.getDest();
    if (!dest && link.getNamedDest()) {
        named = document.findDest(link.getNamedDest());
        dest = named.get();
    }
    if (!dest || !dest->isOk()) return 0;
    return dest->isPageRef() ? document.findPage(dest->getPageRef()) : dest->getPageNum();
}
}  // namespace

// poppler does not export the type information of its link annotations,
// which the undefined-behaviour checker's type check of their calls needs.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
std::vector<PdfFile::Link> PdfFile::pageLinks(int page) const {
    std::lock_guard lock(mutex_);
    std::vector<Link> links;
    if (document_->is_locked() || page < 1 || page > document_->pages()) return links;
    QUILL_FONT_LOOKUP_SCOPE;
    if (!openPainterLocked()) return links;
    PDFDoc& document = *painter_->document;
    const int count = document.getNumPages();
    if (page > count) return links;
    Page* p = document.getPage(page);
    if (!p) return links;
    std::unique_ptr<Links> found = p->getLinks();
    if (!found) return links;
    // The areas are in the file's space (origin at the bottom left of the
    // media box): moved to the crop box, then turned as the page is shown,
    // to a top-left origin.
    const PDFRectangle* crop = p->getCropBox();
    const double cropWidth = crop->x2 - crop->x1, cropHeight = crop->y2 - crop->y1;
    const int rotate = ((p->getRotate() % 360) + 360) % 360;
    for (const AnnotLink* annotation : found->getLinks()) {
        if (!annotation || !annotation->getAction()) continue;
        const LinkAction* action = annotation->getAction();
        Link link;
        if (action->getKind() == actionURI) {
            const auto* uri = static_cast<const LinkURI*>(action);
            if (!uri->isOk() || uri->getURI().empty()) continue;
            link.kind = Link::Kind::Uri;
            link.uri = uri->getURI();
        } else if (action->getKind() == actionGoTo) {
            const int target = destinationPage(document, *static_cast<const LinkGoTo*>(action));
            if (target < 1 || target > count) continue;
            link.kind = Link::Kind::Page;
            link.page = target;
        } else {
            continue;
        }
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
        annotation->getRect(&ax1, &ay1, &ax2, &ay2);
        const double x1 = std::min(ax1, ax2) - crop->x1, x2 = std::max(ax1, ax2) - crop->x1;
        const double y1 = std::min(ay1, ay2) - crop->y1, y2 = std::max(ay1, ay2) - crop->y1;
        switch (rotate) {
            case 90:  // turned clockwise: the file's y runs right, its x down
                link.x = y1;
                link.y = x1;
                link.width = y2 - y1;
                link.height = x2 - x1;
                break;
            case 180:
                link.x = cropWidth - x2;
                link.y = y1;
                link.width = x2 - x1;
                link.height = y2 - y1;
                break;
            case 270:
                link.x = cropHeight - y2;
                link.y = cropWidth - x2;
                link.width = y2 - y1;
                link.height = x2 - x1;
                break;
            default:
                link.x = x1;
                link.y = cropHeight - y2;
                link.width = x2 - x1;
                link.height = y2 - y1;
                break;
        }
        if (!std::isfinite(link.x) || !std::isfinite(link.y) || !std::isfinite(link.width) ||
            !std::isfinite(link.height))
            continue;
        links.push_back(std::move(link));
    }
    return links;
}

}  // namespace platform
