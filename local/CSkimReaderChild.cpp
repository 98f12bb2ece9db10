/*
 * Describes to the viewer hub the kinds of file that the preview pager can show, and builds that
 * pager when one of them is opened. A kind's make function turns the opening's paths into one item
 * per path, or takes items prepared beforehand; both ways end in makeOverItems, which creates the
 * pager, the child that owns it and the link for its reports. From then on the pager's reports of
 * a changed item or a tap pass through the child to the hub.
 */
#include "local/CSkimReaderChild.h"

namespace {
// A kind shown by the preview pager, over the files it can show; the pager
// is polled for the file it shows.
CReaderKind previewKind(int32_t type, std::string name, std::vector<std::string> extensions) {
    // These designated initialisers have to stay in the order in which CReaderKind declares its
    // fields, as C++20 requires.
    return {.type = type,
            .name = std::move(name),
            .extensions = std::move(extensions),
            .needsPreview = true,
            .make = [](const CReaderKind::Hub& hub,
                       const CReaderOpening& opening) { return CSkimReaderChild::make(hub, opening.paths, opening.index); },
            .childController = true,
            .pages = true,
            .toolbarPages = true,
            .pollsShownFile = true};
}
}  // namespace

CReaderKind CSkimReaderChild::documentKind() {
    CReaderKind kind = previewKind(
        CGReaderViewController::kTypeDocument, "document",
        {"dot", "doc", "docx",  "docm", "xls", "xlsx", "ppt", "pptx", "pptm", "pps", "key", "keynote", "numbers",
         "pages", "nmbtemplate", "apxl", "wps", "mm", "c", "h", "m", "cpp", "php", "java", "class", "csh", "php",
         "sh", "me", "man", "out", "rtf", "text", "txt", "323", "bas", "css", "htc", "htt", "js", "json", "rtx",
         "csv"});
    // previewKind leaves printing at the default, so a kind that prints has to say so itself;
    // preparedPictureKind does not.
    kind.prints = true;
    return kind;
}

CReaderKind CSkimReaderChild::otherDocumentKind() {
    CReaderKind kind = previewKind(
        CGReaderViewController::kTypeOtherDocument, "other document",
        {"zip",  "z",     "xwd",   "xpm",    "xlw",    "xlt",    "xlm",  "xlc",     "xla",  "xbm",  "xaf",  "wrz",
         "wri",  "wmf",   "wks",   "wdb",    "wcm",    "vrml",   "vcf",  "ustar",   "uls",  "tsv",  "trm",  "tr",
         "tgz",  "xlw",   "texinfo", "texi", "tex",    "tcl",    "tar",  "t",       "swf",  "sv4crc", "sv4cpio",
         "svg",  "stm",   "stl",   "sst",    "src",    "spl",    "spc",  "snd",     "sit",  "shar", "setreg",
         "setpay", "sct", "scd",   "roff",   "rmi",    "rgb",    "ras",  "ram",     "ra",   "qt",   "ps",   "prf",
         "vppm", "pot",   "pnm",   "pmw",    "pmr",    "pml",    "pmc",  "pma",     "pko",  "pgm",  "pfx",  "pbm",
         "p7s",  "p7r",   "p7m",   "p7c",    "p7b",    "p12",    "p10",  "oda",     "nws",  "mvb",  "ms",   "mpv2",
         "mpp",  "mpg",   "mpe",   "mpa",    "mp2",    "mny",    "mid",  "mdb",     "m3u",  "odt"});
    kind.prints = true;
    return kind;
}

CReaderKind CSkimReaderChild::preparedPictureKind() {
    CReaderKind kind = previewKind(CGReaderViewController::kTypePreparedPicture, "prepared picture", pictureExtensions());
    kind.preparesCopies = true;
    kind.childOnTop = true;
    // Over the items made ahead when there are some (preLoadDataWithCompleteBlock).
    kind.make = [](const CReaderKind::Hub& hub, const CReaderOpening& opening) {
        // The index is used unchanged for whichever list is taken, so it has to count into the
        // prepared items when there are some and into the paths otherwise.
        if (opening.preparedItems.empty()) return CSkimReaderChild::make(hub, opening.paths, opening.index);
        return CSkimReaderChild::makeOverItems(hub, opening.preparedItems, opening.index);
    };
    return kind;
}

const std::vector<std::string>& CSkimReaderChild::pictureExtensions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; previewKind takes its list by value and gets a copy.
    static const std::vector<std::string> extensions{"bmp", "png",  "jpg", "jpeg", "tiff",
                                                     "tif", "gif", "ico", "heic", "webp"};
    return extensions;
}

std::shared_ptr<CReaderChild> CSkimReaderChild::make(const CGReaderViewController::Hub& hub,
                                                     const std::vector<std::string>& paths, int64_t index) {
    std::vector<std::shared_ptr<CSkimItem>> items;
    items.reserve(paths.size());
    // The items keep the order of the paths, so an index into the paths picks the same file among
    // the items.
    for (const auto& path : paths) items.push_back(CSkimItem::initWithItem(path));
    return makeOverItems(hub, std::move(items), index);
}

std::shared_ptr<CReaderChild> CSkimReaderChild::makeOverItems(const CGReaderViewController::Hub& hub,
                                                              std::vector<std::shared_ptr<CSkimItem>> items,
                                                              int64_t index) {
    auto child = std::make_shared<CSkimReaderChild>(hub, SkimPreviewer::initWithFilesCurrentIndex(std::move(items), index));
    // The weak pointer needs a child already owned by a shared pointer, so this link cannot be
    // made in the constructor. The child owns the pager and the pager is handed a weak pointer
    // back, so the two do not keep each other alive.
    child->previewer_->setTouchDelegate(std::weak_ptr<CSkimPreviewerDelegate>(child));
    return child;
}

std::optional<std::string> CSkimReaderChild::currentFile() const {
    auto item = previewer_->currentPreviewSkimItem();
    // No current item is answered with no value rather than an empty path, so the caller can tell
    // the two apart.
    if (!item) return std::nullopt;
    return item->item();
}

void CSkimReaderChild::PreviewItemChanged(SkimPreviewer&) {
    // A report that arrives when the hub can no longer be locked is dropped, here and in the two
    // tap reports below.
    if (auto hub = hub_.lock()) hub->PreviewItemChanged();
}

void CSkimReaderChild::PreviewSingleTapped(SkimPreviewer&) {
    if (auto hub = hub_.lock()) hub->PreviewSingleTapped();
}

void CSkimReaderChild::PreviewDoubleTapped(SkimPreviewer&) {
    if (auto hub = hub_.lock()) hub->PreviewDoubleTapped();
}
